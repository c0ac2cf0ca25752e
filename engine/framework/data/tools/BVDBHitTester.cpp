/*
 * Tells whether a point or a rectangle touches a polygon. The rectangle test is built from
 * repeated point tests plus a vertex-in-rectangle check, so both share the same edge rules.
 */
#include "framework/data/tools/BVDBHitTester.h"

#include <cstdint>

using _tavin_vi::_VPoint;

namespace _tavin_framework {

int CBVDBHitTester::PointInPolygon(const _VPoint* point, const _VPoint* polygon, int count) const {
    if (!point || !polygon || count < 1) return 0;
    const int64_t px = point->x, py = point->y;
    bool inside = false;
    for (int i = 0; i < count; ++i) {
        const _VPoint& a = polygon[i];
        const _VPoint& b = polygon[i + 1 == count ? 0 : i + 1];
        // Horizontal edges cannot cross a horizontal ray, and skipping them avoids the division by
        // zero below.
        if (a.y == b.y) continue;
        const int64_t low = a.y < b.y ? a.y : b.y, high = a.y < b.y ? b.y : a.y;
        // The lower end is in and the upper end is out, so a ray through a vertex the boundary
        // passes through counts it once.
        if (py < low || py >= high) continue;
        // This is the x where the edge meets y = py, computed from 64-bit differences; for edge
        // (0,0)-(4,8) and py 2 it is 1.
        const double crossing = double(py - a.y) * double(int64_t(b.x) - a.x) / double(int64_t(b.y) - a.y) + a.x;
        if (crossing > double(px)) inside = !inside;
    }
    return inside ? 1 : 0;
}

int CBVDBHitTester::RectIntersectsPolygon(const _tavin_vi::CVRect* rect, const _VPoint* polygon, int count) const {
    if (!rect || !polygon) return 0;
    const int64_t left = rect->left, right = rect->right, top = rect->top, bottom = rect->bottom;
    auto inside = [&](int64_t x, int64_t y) {
        const _VPoint p{int(x), int(y)};
        return PointInPolygon(&p, polygon, count) == 1;
    };
    // Here y grows from bottom to top, as the vertex check below also requires bottom <= y <= top.
    if (inside(left, bottom) || inside(left, top) || inside(right, top) || inside(right, bottom)) return 1;
    for (int i = 0; i < count; ++i)
        if (left <= polygon[i].x && polygon[i].x <= right && bottom <= polygon[i].y && polygon[i].y <= top) return 1;

    const int64_t w = right - left, h = top - bottom;
    // Example: a 16 by 16 rectangle at (0,0) probes (8,8) with dx 2, so also (6,6), (6,10),
    // (10,10) and (10,6).
    const int64_t dx = w >> 3, dy = h >> 3;
    const int64_t centres[5][2] = {{left + (w >> 1), bottom + (h >> 1)},
                                   {left + (w >> 2), bottom + (h >> 2)},
                                   {left + (w >> 2), top - (h >> 2)},
                                   {right - (w >> 2), top - (h >> 2)},
                                   {right - (w >> 2), bottom + (h >> 2)}};
    for (const auto& c : centres) {
        const int64_t cx = c[0], cy = c[1];
        if (inside(cx, cy) || inside(cx - dx, cy - dy) || inside(cx - dx, cy + dy) || inside(cx + dx, cy + dy) ||
            inside(cx + dx, cy - dy))
            return 1;
    }
    return 0;
}

}  // namespace _tavin_framework
