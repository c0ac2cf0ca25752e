// World rectangle of the data engine: four signed 32-bit edges, y growing upwards, so a
// rectangle's top is its larger y and its bottom the smaller.
#pragma once

#include <cstdint>

namespace _tavin_framework {

struct CBVDBRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    CBVDBRect() = default;
    CBVDBRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    void SetRectEmpty() { left = top = right = bottom = 0; }
    bool IsRectEmpty() const { return left == right || top == bottom; }
    // Widths in 64 bits: a rectangle may span the whole world and more.
    int64_t Width() const { return int64_t(right) - left; }
    int64_t Height() const { return int64_t(top) - bottom; }
    bool operator==(const CBVDBRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CBVDBRect& o) const { return !(*this == o); }
    // Grows to cover other as well.
    void Union(const CBVDBRect& other) {
        if (other.left < left) left = other.left;
        if (other.right > right) right = other.right;
        if (other.bottom < bottom) bottom = other.bottom;
        if (other.top > top) top = other.top;
    }
};

}  // namespace _tavin_framework
