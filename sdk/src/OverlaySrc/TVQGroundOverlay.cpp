/*
 * Builds ground overlays either from a position, anchor and reference level, or from bounds turned
 * into four corner map points. Each overlay takes a process-wide id when constructed. Replacing
 * its icon posts an update, and its bounding rect is worked out on first use and cached.
 */
#include "OverlaySrc/TVQGroundOverlay.h"

#include <atomic>
#include <cmath>

#include "ManagerSrc/TVQNotificationCenter.h"

namespace sdk {

namespace {

int nextGroundId() {
    // Ids start at 1: the ground layer keeps no image under 0.
    static std::atomic<int> last{0};
    return ++last;
}

}  // namespace

TVQGroundOverlay::TVQGroundOverlay() : groundId_(nextGroundId()) {}

// Delegating to the default constructor gives this overlay its own ground id before the points are
// converted.
TVQGroundOverlay::TVQGroundOverlay(const std::vector<CLLocationCoordinate2D>& coordinates) : TVQGroundOverlay() {
    points_.reserve(coordinates.size());
    for (const auto& coordinate : coordinates) points_.push_back(_tavin_framework::CoordinateToMapPoint(coordinate));
}

std::shared_ptr<TVQGroundOverlay> TVQGroundOverlay::groundOverlayWithPosition(CLLocationCoordinate2D position,
                                                                              double zoomLevel, ui::Point anchor,
                                                                              ui::ImagePtr icon) {
    auto overlay = std::make_shared<TVQGroundOverlay>();
    overlay->zoomLevel = float(zoomLevel);
    overlay->pt_ = position;
    overlay->anchor_ = anchor;
    overlay->icon_ = std::move(icon);
    overlay->isCenterPt = true;
    return overlay;
}

std::shared_ptr<TVQGroundOverlay> TVQGroundOverlay::groundOverlayWithBounds(const TVQCoordinateBounds& bounds,
                                                                            ui::ImagePtr icon) {
    const double north = bounds.northEast.latitude, east = bounds.northEast.longitude;
    const double south = bounds.southWest.latitude, west = bounds.southWest.longitude;
    auto overlay = std::make_shared<TVQGroundOverlay>(
        std::vector<CLLocationCoordinate2D>{{north, west}, {south, west}, {south, east}, {north, east}});
    overlay->bound_ = bounds;
    overlay->isCenterPt = false;
    overlay->icon_ = std::move(icon);
    return overlay;
}

void TVQGroundOverlay::setIcon(ui::ImagePtr icon) {
    if (icon == icon_) return;
    // This is read before the move, since afterwards icon_ already holds the new image.
    const bool replaced = icon_ != nullptr;
    icon_ = std::move(icon);
    if (replaced) TVQNotificationCenter::sharedInstance().defaultCenter().post(kTVQGroundOverlayUpdate, this);
}

TVQMapRect TVQGroundOverlay::boundingMapRect() const {
    // Once the cached box has a finite origin it is returned as is; without points the stored rect
    // comes back unchanged.
    if (std::isfinite(boundingMapRect_.x) && std::isfinite(boundingMapRect_.y)) return boundingMapRect_;
    if (points_.empty()) return boundingMapRect_;
    // Starts as a zero-size rect at the first point and grows by union with each point; the first
    // point adds nothing again.
    TVQMapRect box{points_[0].x, points_[0].y, 0, 0};
    for (const auto& point : points_) box = _tavin_framework::MapRectUnion(box, point);
    boundingMapRect_ = box;
    return box;
}

}  // namespace sdk
