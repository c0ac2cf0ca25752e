#include "MapViewSrc/QXGeometry.h"

#include <algorithm>
#include <cmath>

namespace sdk {

namespace {

// A corner coordinate as the 64-bit integer the rect keeps; one that is not a number
// counts as 0 and one beyond the range is held at its end.
int64_t Trunc64(double v) {
    if (std::isnan(v)) return 0;
    return int64_t(std::clamp(std::trunc(v), -9.2e18, 9.2e18));
}

}  // namespace

QXRect QXRectFromQuadrangle(const QXQuadrangle& q) {
    const QXPoint corners[] = {q.lb, q.lt, q.rt, q.rb};
    QXRect r{Trunc64(q.lb.x), Trunc64(q.lb.x), Trunc64(q.lb.y), Trunc64(q.lb.y)};
    for (const QXPoint& c : corners) {
        r.left = std::min(r.left, Trunc64(c.x));
        r.right = std::max(r.right, Trunc64(c.x));
        r.top = std::max(r.top, Trunc64(c.y));
        r.bottom = std::min(r.bottom, Trunc64(c.y));
    }
    return r;
}

}  // namespace sdk
