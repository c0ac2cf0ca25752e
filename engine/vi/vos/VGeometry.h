// Integer points, rectangles and quadrangles of the screen and the engine plane: the map
// status carries them, and the data engine enumerates its units over them.
#pragma once

#include <cstdint>

namespace _tavin_vi {

// A screen pixel or an integer plane point. Plain value.
class CVPoint {
public:
    CVPoint() = default;
    CVPoint(int px, int py) : x(px), y(py) {}
    // The packed 16-bit pair of gesture messages: x in the low half, y in the high half,
    // both signed.
    explicit CVPoint(uint32_t packed) : x(int16_t(packed & 0xFFFF)), y(int16_t(packed >> 16)) {}

    bool operator==(const CVPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const CVPoint& other) const { return !(*this == other); }
    CVPoint operator-(const CVPoint& other) const { return {x - other.x, y - other.y}; }

    int x = 0;
    int y = 0;
};

// Four integer edges. On the plane top is above bottom (top > bottom), on the screen
// top < bottom; only IsIntersect and PtInRect read the edges as a screen rectangle
// (top < bottom), the rest assume neither.
class CVRect {
public:
    CVRect() = default;
    CVRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    CVRect(const CVPoint& topLeft, const CVPoint& bottomRight)
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y) {}

    int Width() const;
    int Height() const;
    CVPoint TopLeft() const { return {left, top}; }
    CVPoint BottomRight() const { return {right, bottom}; }
    // Halves are taken toward zero: the centre of (-3, 0, 0, 0) is (-1, 0).
    CVPoint CenterPoint() const;
    bool IsRectEmpty() const { return left == right || top == bottom; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    // left <= x < right and top <= y < bottom: the right and bottom edges lie outside.
    bool PtInRect(const CVPoint& p) const { return PtInRect(p.x, p.y); }
    bool PtInRect(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
    void InflateRect(int dx, int dy);

    // Rectangles that only touch along an edge do not intersect. False for a null one.
    static bool IsIntersect(const CVRect* a, const CVRect* b);
    // This becomes the overlap of a and b; false (this unchanged) when either is null or
    // they do not intersect.
    bool IntersectRect(const CVRect* a, const CVRect* b);

    bool operator==(const CVRect& other) const;
    bool operator!=(const CVRect& other) const { return !(*this == other); }

    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Four corners. In a map status they are the plane points under the screen's lower-left,
// upper-left, lower-right and upper-right corners, in that order.
struct tagQuadrangle {
    CVPoint p0;
    CVPoint p1;
    CVPoint p2;
    CVPoint p3;

    // (min x, max y, max x, min y): a plane rectangle with top above bottom.
    CVRect GetBoundRect() const;
    bool operator==(const tagQuadrangle& other) const {
        return p0 == other.p0 && p1 == other.p1 && p2 == other.p2 && p3 == other.p3;
    }
};

}  // namespace _tavin_vi
