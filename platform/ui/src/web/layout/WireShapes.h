// litehtml's boxes, colours and corners on the wire (Wire.h), as the layout process sends them.
#pragma once

#include <litehtml/litehtml.h>

#include "web/layout/Wire.h"

namespace ui::web {

inline void put(WireWriter& out, const litehtml::position& p) {
    out.put(int32_t(p.x)), out.put(int32_t(p.y)), out.put(int32_t(p.width)), out.put(int32_t(p.height));
}
inline void put(WireWriter& out, const litehtml::web_color& c) {
    out.put(c.red), out.put(c.green), out.put(c.blue), out.put(c.alpha);
}
inline void put(WireWriter& out, const litehtml::border_radiuses& r) {
    for (int value : {r.top_left_x, r.top_left_y, r.top_right_x, r.top_right_y, r.bottom_right_x, r.bottom_right_y,
                      r.bottom_left_x, r.bottom_left_y})
        out.put(int32_t(value));
}

inline void get(WireReader& in, litehtml::position& p) {
    p.x = in.get<int32_t>(), p.y = in.get<int32_t>(), p.width = in.get<int32_t>(), p.height = in.get<int32_t>();
}
inline void get(WireReader& in, litehtml::web_color& c) {
    c.red = in.get<uint8_t>(), c.green = in.get<uint8_t>(), c.blue = in.get<uint8_t>(), c.alpha = in.get<uint8_t>();
}
inline void get(WireReader& in, litehtml::border_radiuses& r) {
    for (int* value : {&r.top_left_x, &r.top_left_y, &r.top_right_x, &r.top_right_y, &r.bottom_right_x,
                       &r.bottom_right_y, &r.bottom_left_x, &r.bottom_left_y})
        *value = in.get<int32_t>();
}

}  // namespace ui::web
