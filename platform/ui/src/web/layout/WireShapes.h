// litehtml's boxes, colours and corners on the wire (Wire.h), as the layout process sends them.
// Read back, every length and place stays within 2^28 pixels either way, so that what painting
// adds up of them (a box's right edge less its border) stays within an int.
#pragma once

#include <litehtml/litehtml.h>

#include <algorithm>
#include <cstdint>

#include "web/layout/Wire.h"

namespace ui::web {

inline constexpr int32_t kMostCoordinate = 1 << 28;

// Written, a length stops at kMostCoordinate, and a box's edges at half of it either way (so
// that its size stays within it too): a layout whose sums ran past it (sizes a page made to
// saturate) is still a page, all that lies within reach drawn where it was laid out.
inline void putCoordinate(WireWriter& out, int64_t value, int64_t most = kMostCoordinate) {
    out.put(int32_t(std::clamp<int64_t>(value, -most, most)));
}
inline int64_t boxEdge(int64_t at) { return std::clamp<int64_t>(at, -kMostCoordinate / 2, kMostCoordinate / 2); }
inline void put(WireWriter& out, const litehtml::position& p) {
    const int64_t left = boxEdge(p.x), top = boxEdge(p.y);
    putCoordinate(out, left), putCoordinate(out, top);
    putCoordinate(out, boxEdge(int64_t(p.x) + p.width) - left);
    putCoordinate(out, boxEdge(int64_t(p.y) + p.height) - top);
}
inline void put(WireWriter& out, const litehtml::web_color& c) {
    out.put(c.red), out.put(c.green), out.put(c.blue), out.put(c.alpha);
}
inline void put(WireWriter& out, const litehtml::border_radiuses& r) {
    for (int value : {r.top_left_x, r.top_left_y, r.top_right_x, r.top_right_y, r.bottom_right_x, r.bottom_right_y,
                      r.bottom_left_x, r.bottom_left_y})
        putCoordinate(out, value);
}

// A length or place of a box; one past kMostCoordinate fails the read.
inline int32_t getCoordinate(WireReader& in) {
    const auto value = in.get<int32_t>();
    if (value > kMostCoordinate || value < -kMostCoordinate) in.fail();
    return value;
}

inline void get(WireReader& in, litehtml::position& p) {
    p.x = getCoordinate(in), p.y = getCoordinate(in), p.width = getCoordinate(in), p.height = getCoordinate(in);
}
inline void get(WireReader& in, litehtml::web_color& c) {
    c.red = in.get<uint8_t>(), c.green = in.get<uint8_t>(), c.blue = in.get<uint8_t>(), c.alpha = in.get<uint8_t>();
}
inline void get(WireReader& in, litehtml::border_radiuses& r) {
    for (int* value : {&r.top_left_x, &r.top_left_y, &r.top_right_x, &r.top_right_y, &r.bottom_right_x,
                       &r.bottom_right_y, &r.bottom_left_x, &r.bottom_left_y})
        *value = getCoordinate(in);
}

}  // namespace ui::web
