// An image laid flat on the map: at a coordinate with an anchor and a reference level (it
// shows at its own size at that level and scales with the map), or stretched over a
// latitude/longitude rectangle.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "MapViewSrc/TVQMapValues.h"
#include "OverlaySrc/TVQOverlay.h"
#include "OverlaySrc/TVQShape.h"
#include "framework/map/sdkutil/SDKMapGeometry.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

namespace sdk {

// Posted on the SDK's centre when an overlay's icon is replaced by another; the sender is
// the overlay (its address, compared only).
inline constexpr const char* kTVQGroundOverlayUpdate = "TVQGroundOverlayUpdate";

struct TVQCoordinateBounds {
    CLLocationCoordinate2D northEast{0, 0};
    CLLocationCoordinate2D southWest{0, 0};
};

// Main thread only. Added to the map view like any overlay: the map view lays it on the ground
// once its delegate gives it a view.
class TVQGroundOverlay : public TVQMultiPoint, public TVQOverlay {
public:
    // anchor: fractions of the image's width and height, x from the left, y from the top.
    static std::shared_ptr<TVQGroundOverlay> groundOverlayWithPosition(CLLocationCoordinate2D position,
                                                                       double zoomLevel, ui::Point anchor,
                                                                       ui::ImagePtr icon);
    static std::shared_ptr<TVQGroundOverlay> groundOverlayWithBounds(const TVQCoordinateBounds& bounds,
                                                                     ui::ImagePtr icon);
    TVQGroundOverlay();
    // The coordinates as the overlay's map points.
    TVQGroundOverlay(const std::vector<CLLocationCoordinate2D>& coordinates);

    // Unique among the overlays of the process: the ground layer finds the overlay by it.
    int groundId() const { return groundId_; }

    float zoomLevel = 0;
    bool isCenterPt = false;
    int iconID = 0;
    // The plane position the map view placed it at, and its size in pixels.
    int left = 0;
    int bottom = 0;
    int width = 0;
    int height = 0;

    CLLocationCoordinate2D pt() const { return pt_; }
    void setPt(CLLocationCoordinate2D pt) { pt_ = pt; }
    const TVQCoordinateBounds& bound() const { return bound_; }
    void setBound(const TVQCoordinateBounds& bound) { bound_ = bound; }
    ui::Point anchor() const { return anchor_; }
    void setAnchor(ui::Point anchor) { anchor_ = anchor; }
    const ui::ImagePtr& icon() const { return icon_; }
    // A different image than before posts kTVQGroundOverlayUpdate; the first one and the
    // same one again post nothing.
    void setIcon(ui::ImagePtr icon);

    // The box of the points, worked out once; the null rect without points.
    TVQMapRect boundingMapRect() const override;
    // Always in sight: the ground layer keeps it on the plane wherever the map looks.
    std::optional<bool> intersectsMapRect(const TVQMapRect&) const override { return true; }

private:
    int groundId_;
    CLLocationCoordinate2D pt_{0, 0};
    TVQCoordinateBounds bound_;
    ui::Point anchor_;
    ui::ImagePtr icon_;
    mutable TVQMapRect boundingMapRect_ = _tavin_framework::NullMapRect();
};

}  // namespace sdk
