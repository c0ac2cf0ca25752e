// Bounds and intersection of a polyline.
#include "OverlaySrc/TVQPolyline.h"

#include <cmath>

namespace sdk {

using namespace _tavin_framework;

std::shared_ptr<TVQPolyline> TVQPolyline::polylineWithPoints(const TVQMapPoint* points, size_t count) {
    // Both a null pointer and a zero count give a polyline with no points, whose bounding rect is
    // the null rect.
    if (!points || count == 0) return std::make_shared<TVQPolyline>(std::vector<TVQMapPoint>{});
    return std::make_shared<TVQPolyline>(std::vector<TVQMapPoint>(points, points + count));
}

std::shared_ptr<TVQPolyline> TVQPolyline::polylineWithCoordinates(const CLLocationCoordinate2D* coordinates,
                                                                  size_t count) {
    std::vector<TVQMapPoint> points;
    // With null coordinates the count is ignored; a non-null pointer must hold at least count
    // entries.
    if (coordinates) {
        points.reserve(count);
        for (size_t i = 0; i < count; ++i) points.push_back(CoordinateToMapPoint(coordinates[i]));
    }
    return std::make_shared<TVQPolyline>(std::move(points));
}

TVQMapRect TVQPolyline::boundingMapRect() const {
    // Only a rect with finite x and y is served from the cache; anything else is worked out again
    // from the points.
    if (std::isfinite(bounds_.x) && std::isfinite(bounds_.y)) return bounds_;
    // An empty polyline is never cached, so each call returns NullMapRect() afresh.
    if (points_.empty()) return NullMapRect();
    // Starts as a zero-size rect at the first point and grows by union; points (2,5) and (6,1)
    // give x 2, y 1, width 4, height 4.
    TVQMapRect rect{points_[0].x, points_[0].y, 0, 0};
    for (const TVQMapPoint& point : points_) rect = MapRectUnion(rect, point);
    bounds_ = rect;
    return rect;
}

std::optional<bool> TVQPolyline::intersectsMapRect(const TVQMapRect& r) const {
    const TVQMapRect b = boundingMapRect();
    if (b.width != 0 && b.height != 0) return MapRectIntersectsRect(b, r);
    // A horizontal line must lie within r's vertical span, and its x run, with ends truncated,
    // must meet r's x span: b {2.7, 5, 3.6, 0} against r {6, 0, 4, 10} gives trunc(6.3) = 6 ≥ 6
    // and 2 ≤ 10, so true.
    if (b.height == 0 && b.width != 0) {
        if (b.y < r.y || b.y > r.y + r.height || std::trunc(b.x + b.width) < r.x) return false;
        return std::trunc(b.x) <= r.x + r.width;
    }
    // Width 0 here: a vertical line, or a single point, is tested the same way along y.
    if (b.x < r.x || b.x > r.x + r.width || std::trunc(b.y + b.height) < r.y) return false;
    return std::trunc(b.y) <= r.y + r.height;
}

CLLocationCoordinate2D TVQPolyline::coordinate() const {
    const TVQMapRect b = boundingMapRect();
    if (!std::isfinite(b.x) || !std::isfinite(b.y)) return {0, 0};
    return MapPointToCoordinate({b.x + b.width / 2, b.y + b.height / 2});
}

}  // namespace sdk
