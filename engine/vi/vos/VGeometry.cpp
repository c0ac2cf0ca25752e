/*
 * Implements the rectangle and quadrangle operations. Width, height and the centre do not depend
 * on which vertical edge is larger, so they serve plane and screen rectangles alike. The
 * intersection tests read the edges as a screen rectangle.
 */
#include "vi/vos/VGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace _tavin_vi {

// abs lets either edge order give a positive size: a plane rectangle with top 10 and bottom 2 has
// height 8.
int CVRect::Width() const { return std::abs(right - left); }
int CVRect::Height() const { return std::abs(bottom - top); }

CVPoint CVRect::CenterPoint() const {
    // Sums in 64 bits: two plane edges near the int limits must not overflow.
    return {int((int64_t(left) + right) / 2), int((int64_t(top) + bottom) / 2)};
}

// Grows outward only for a screen rectangle; on a plane rectangle a positive dy moves top 10 and
// bottom 2 to 9 and 3.
void CVRect::InflateRect(int dx, int dy) {
    left -= dx;
    top -= dy;
    right += dx;
    bottom += dy;
}

bool CVRect::IsIntersect(const CVRect* a, const CVRect* b) {
    if (!a || !b) return false;
    // The comparisons are strict, so (0,0,5,5) and (5,0,9,5) fail at a->right 5 > b->left 5.
    return a->right > b->left && a->left < b->right && a->top < b->bottom && a->bottom > b->top;
}

bool CVRect::IntersectRect(const CVRect* a, const CVRect* b) {
    if (!IsIntersect(a, b)) return false;
    // Runs only after the test has passed, which is why this rectangle stays unchanged on failure.
    left = std::max(a->left, b->left);
    top = std::max(a->top, b->top);
    right = std::min(a->right, b->right);
    bottom = std::min(a->bottom, b->bottom);
    return true;
}

bool CVRect::operator==(const CVRect& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
}

CVRect tagQuadrangle::GetBoundRect() const {
    const CVPoint corners[] = {p1, p2, p3};
    int minX = p0.x, maxX = p0.x, minY = p0.y, maxY = p0.y;
    for (const CVPoint& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    // The corners (0,0), (4,1), (-2,3) and (1,-5) give (-2, 3, 4, -5).
    return {minX, maxY, maxX, minY};
}

}  // namespace _tavin_vi
