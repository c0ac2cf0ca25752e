// A line through SDK map points drawn over the map (its view: TVQPolylineView).
#pragma once

#include <memory>

#include "OverlaySrc/TVQShape.h"

namespace sdk {

// Main thread only. The bounding rect is worked out once, on first demand.
class TVQPolyline : public TVQMultiPoint, public TVQOverlay {
public:
    // Copies `count` points; null or 0 makes an empty polyline.
    static std::shared_ptr<TVQPolyline> polylineWithPoints(const TVQMapPoint* points, size_t count);
    // Each (latitude, longitude) becomes its SDK map point; null or 0: empty.
    static std::shared_ptr<TVQPolyline> polylineWithCoordinates(const CLLocationCoordinate2D* coordinates,
                                                                size_t count);
    explicit TVQPolyline(std::vector<TVQMapPoint> points) : TVQMultiPoint(std::move(points)) {}

    // The smallest rect holding every point; the null rect for an empty polyline.
    TVQMapRect boundingMapRect() const override;
    // A line lying along one axis has a bounding rect of no area: it touches a rect when
    // its run, taken in whole units, meets the rect's span on that axis.
    std::optional<bool> intersectsMapRect(const TVQMapRect& rect) const override;
    // The coordinate of the bounding rect's centre; (0, 0) when empty.
    CLLocationCoordinate2D coordinate() const override;

private:
    mutable TVQMapRect bounds_ = _tavin_framework::NullMapRect();
};

}  // namespace sdk
