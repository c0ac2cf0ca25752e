// Conversions of the overlay views through their map view, and their view-layer drawing.
#include "OverlaySrc/TVQOverlayView.h"

#include <atomic>
#include <cmath>

#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "MapViewSrc/TVQMapView.h"
#include "OverlaySrc/TVQMapViewOverlays.h"

namespace sdk {
namespace {

// Shared by every view and set again by each new one from the device's scale; it reads 1 until the
// first view is made.
std::atomic<int> screenScale_{1};

}  // namespace

// The model's bounding rect is read once here, so boundingMapRect() does not follow later changes
// to the model; a view without a model gets the null rect.
TVQOverlayView::TVQOverlayView(std::shared_ptr<TVQOverlay> overlay)
    : ui::View(ui::Rect{0, 0, 0, 0}), overlay_(std::move(overlay)),
      boundingMapRect_(overlay_ ? overlay_->boundingMapRect() : _tavin_framework::NullMapRect()) {
    setBackgroundColor(ui::Color::clearColor());
    screenScale_.store(int(QXSDKDeviceInfo::retinaScreenScale()));
}

int TVQOverlayView::screenScale() { return screenScale_.load(); }

void TVQOverlayView::setGeometryDelegate(TVQMapView& mapView) {
    // The link is made once and then reused, so a second call only points it at the new map view,
    // which is held weakly.
    if (!geometry_) geometry_ = std::make_unique<TVQOverlayViewInternal>();
    // shared_from_this requires the map view to be owned by a std::shared_ptr.
    geometry_->setMapView(std::static_pointer_cast<TVQMapView>(mapView.shared_from_this()));
}

ui::Point TVQOverlayView::pointForMapPoint(TVQMapPoint point) const {
    const auto mapView = geometry_ ? geometry_->mapView() : nullptr;
    if (!mapView) return {point.x, point.y};
    return mapView->convertCoordinateToPoint(_tavin_framework::MapPointToCoordinate(point), this);
}

TVQMapPoint TVQOverlayView::mapPointForPoint(ui::Point point) const {
    const auto mapView = geometry_ ? geometry_->mapView() : nullptr;
    if (!mapView) return {point.x, point.y};
    return _tavin_framework::CoordinateToMapPoint(mapView->convertPointToCoordinate(point, this));
}

ui::Rect TVQOverlayView::rectForMapRect(const TVQMapRect& rect) const {
    const auto mapView = geometry_ ? geometry_->mapView() : nullptr;
    if (!mapView) return {rect.x, rect.y, rect.width, rect.height};
    ui::Rect converted = mapView->convertMapRectToRect(rect, this);
    // Only a rect with a finite origin gets the minimum, so a converted width of 0 becomes 1; a
    // non-finite one keeps its zero size.
    if (std::isfinite(rect.x) && std::isfinite(rect.y)) {
        if (converted.width == 0) converted.width = 1;
        if (converted.height == 0) converted.height = 1;
    }
    return converted;
}

TVQMapRect TVQOverlayView::mapRectForRect(const ui::Rect& rect) const {
    const auto mapView = geometry_ ? geometry_->mapView() : nullptr;
    if (!mapView) return {rect.x, rect.y, rect.width, rect.height};
    return mapView->convertRectToMapRect(rect, this);
}

QXMapStatus TVQOverlayView::mapStatus() const {
    const auto mapView = geometry_ ? geometry_->mapView() : nullptr;
    return mapView ? mapView->getIntenalMapStatus() : QXMapStatus{};
}

OverlayFrameArrays& TVQOverlayView::frameArraysOr(OverlayFrameArrays& scratch) const {
    const auto mapView = geometry_ ? geometry_->mapView() : nullptr;
    // Once the map view is gone, the caller's scratch holds the arrays instead.
    return mapView ? mapView->overlayViews().frameArrays() : scratch;
}

OverlayLineBatch* TVQOverlayView::gatheringLineBatch() const {
    const auto mapView = geometry_ ? geometry_->mapView() : nullptr;
    if (!mapView) return nullptr;
    OverlayLineBatch& batch = mapView->overlayViews().lineBatch();
    // Only while the pass gathers does a view hand its lines to the batch; otherwise
    // renderLinesThroughPlanePoints draws them at once.
    return batch.isGathering() ? &batch : nullptr;
}

bool TVQOverlayView::canDrawMapRect(const TVQMapRect&, float) const { return true; }

void TVQOverlayView::drawMapRect(const TVQMapRect&, float, ui::Context&) {}

void TVQOverlayView::setNeedsDisplayInMapRect(const TVQMapRect&) {
    // The view layer redraws whole views: the rect only names the part that changed.
    setNeedsDisplay();
}

void TVQOverlayView::draw(ui::Context& context, const ui::Rect& rect) {
    // The level is cut to a whole number (15.7 gives 15); without a map view it reads 0.
    const int level = int(mapStatus().fLevel);
    // Same scale as the GL pass frames with: level 18 gives 1, level 16 gives 1/4, level 0 gives
    // 2^-18.
    drawMapRect(mapRectForRect(rect), float(1 / std::exp2(18 - level)), context);
}

}  // namespace sdk
