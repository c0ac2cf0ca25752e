/*
 * Converts SDK map points to plane points, then to float vertices relative to the status's centre,
 * the form drawWith hands to GL.
 */
#include "OverlaySrc/OverlayFrame.h"

#include "framework/map/sdkutil/SDKProjection.h"

namespace sdk {

std::vector<QXPoint> OverlayFrame::planePointsOf(const TVQMapPoint* points, uint64_t count) {
    std::vector<QXPoint> plane;
    plane.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const auto coordinate = _tavin_framework::MapPointToCoordinate(points[i]);
        const auto p = _tavin_framework::GeoToPlane(coordinate.longitude, coordinate.latitude);
        plane.push_back({p.x, p.y});
    }
    return plane;
}

void OverlayFrame::relativeVertices(const std::vector<QXPoint>& plane, std::vector<_VPointF3>& vertices) const {
    vertices.clear();
    vertices.reserve(plane.size());
    // The difference from the centre is taken before the cast to float, so only the offset is
    // narrowed; z is always 0.
    for (const QXPoint& p : plane) vertices.push_back({float(p.x - status_.ptCenter.x), float(p.y - status_.ptCenter.y), 0});
}

}  // namespace sdk
