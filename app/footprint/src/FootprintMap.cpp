// The footprint map's places on the map view: clearing, building, the region that shows them,
// the pins, the open callout and its bubble.
#include <algorithm>
#include <cmath>

#include "AnnotationSrc/TVQPinAnnotationView.h"
#include "MapViewSrc/MapView.h"
#include "MapViewSrc/QXMapViewManager.h"
#include "OverlaySrc/TVQPolyline.h"
#include "OverlaySrc/TVQPolylineView.h"
#include "footprint/SliceTime.h"
#include "footprint/TridimensionalMapViewController.h"
#include "ui/Screen.h"

namespace footprint {
namespace {

constexpr const char* kPinIdentifier = "customAnnotation";
// How far the map zooms in on a selected place. A region of 2.3e-5 degrees asks for the deepest
// level, where the view holds less than the inside of one block and the streets around the
// callout are out of sight: the map goes in no deeper than a level that shows them, and keeps a
// deeper one the user chose.
constexpr float kSelectedLevel = 17;
// Free points between a pin and the map's edge in the overview.
constexpr double kPinMargin = 4;
// How many display refreshes a slice waits at most for the map's frame of the slice before: a
// map whose engine draws nothing new (paused, in the background) holds the slices no longer.
constexpr int kMostRefreshesAwaitingAFrame = 4;

sdk::TVQCoordinateRegion regionOf(const PlaceRegion& region) {
    return {{region.center.latitude, region.center.longitude}, {region.latitudeDelta, region.longitudeDelta}};
}

bool sameCoordinate(sdk::CLLocationCoordinate2D a, sdk::CLLocationCoordinate2D b) {
    return a.latitude == b.latitude && a.longitude == b.longitude;
}

}  // namespace

void TridimensionalMapViewController::removePinTaggedViews() {
    const int pins = mymapview_ ? int(mymapview_->annotations().size()) : 0;
    for (const auto& child : std::vector(view().subviews()))
        if (child->tag() >= kPinViewTagBase && child->tag() < kPinViewTagBase + pins) child->removeFromSuperview();
}

void TridimensionalMapViewController::readPlaces(foundation::Value reply, bool keepsMapWhenEmpty) {
    placing_.cancel();
    if (reading_) leftovers_.add(std::move(*reading_));   // a reply half read is not read on
    reading_.emplace(std::move(reply));
    readingKeepsMapWhenEmpty_ = keepsMapWhenEmpty;
    awaitedFrame_.reset();   // a reply's first slice comes in its own step
    workOnPlaces();
}

void TridimensionalMapViewController::leaveMap() {
    removePinTaggedViews();
    // The callout goes with the annotations: a new pin at its place must open its own.
    calloutMapAnnotation_.reset();
    leftovers_.emptyMap(mymapview_);
}

void TridimensionalMapViewController::workOnPlaces() {
    if (!awaitsTheMapsFrame()) {
        const SliceTime slice(sliceClock_);
        sliceChangedMap_ = false;
        while (hasWorkOnPlacesLeft()) {
            workOnABatch();
            if (slice.isSpent()) break;
        }
        if (!hasWorkOnPlacesLeft()) return;
        // A map off screen draws no frame, nor one that has drawn none yet (its engine is not there).
        const sdk::MapView* drawing = mymapview_->window() ? mymapview_->glMapView().get() : nullptr;
        if (sliceChangedMap_ && drawing && drawing->framesDrawn() > 0)
            awaitedFrame_ = AwaitedFrame{drawing->framesDrawn()};
    }
    std::weak_ptr<TridimensionalMapViewController> weak = self<TridimensionalMapViewController>();
    placing_ = foundation::RunLoop::main().postDelayed(sdk::QXMapViewManager::kDisplayRefreshSeconds, [weak] {
        if (auto screen = weak.lock()) screen->workOnPlaces();
    });
}

bool TridimensionalMapViewController::hasWorkOnPlacesLeft() const {
    return reading_ || !leftovers_.empty() || nextPlace_ < sourceArray_.size();
}

void TridimensionalMapViewController::workOnABatch() {
    if (reading_) {
        reading_->read(kItemsPerBatch);
        if (reading_->done()) showPlacesRead();
    } else if (leftovers_.emptyingMap()) {
        leftovers_.letGoOf(kItemsPerBatch);
        sliceChangedMap_ = true;
        // A pin selected until its batch left opened a callout that went with it.
        if (!leftovers_.emptyingMap()) calloutMapAnnotation_.reset();
    } else if (nextPlace_ < sourceArray_.size()) {
        addNextPlaces(kItemsPerBatch / kPlacingCost);
        sliceChangedMap_ = true;
    } else {
        leftovers_.letGoOf(kItemsPerBatch);   // the places before, once the new ones are on the map
    }
}

bool TridimensionalMapViewController::awaitsTheMapsFrame() {
    if (!awaitedFrame_) return false;
    AwaitedFrame& awaited = *awaitedFrame_;
    // Found drawn at the refresh before: this one's pass holds no more of it.
    if (awaited.drawn || ++awaited.refreshes > kMostRefreshesAwaitingAFrame) {
        awaitedFrame_.reset();
        return false;
    }
    awaited.drawn = mymapview_->glMapView()->framesDrawn() > awaited.framesBefore;
    return true;
}

void TridimensionalMapViewController::showPlacesRead() {
    std::vector<SharedPlace> places = reading_->takePlaces();
    const PlaceRegion box = reading_->box();
    leftovers_.add(std::move(*reading_));   // what it still holds of the reply
    reading_.reset();
    if (places.empty()) {
        // Nothing that can stand on the map: the map keeps what it showed.
        if (readingKeepsMapWhenEmpty_) showNotice("暂无数据!");
        return;
    }
    leaveMap();
    leftovers_.add(std::exchange(sourceArray_, std::move(places)));
    nextPlace_ = 0;
    lastPlaced_.reset();
    currentRegeon_ = regionWithRoomForPins(box);
    mymapview_->setRegion(regionOf(currentRegeon_), true);
}

size_t TridimensionalMapViewController::addNextPlaces(size_t count) {
    const size_t first = nextPlace_, end = std::min(sourceArray_.size(), nextPlace_ + count);
    for (; nextPlace_ < end; ++nextPlace_) {
        const SharedPlace& place = sourceArray_[nextPlace_];
        const std::optional<PlaceCoordinate> at = coordinateOf(*place);
        if (!at) continue;   // the places are checked when they come: never here
        const sdk::CLLocationCoordinate2D here{at->latitude, at->longitude};
        mymapview_->addAnnotation(std::make_shared<CustomPointAnnotation>(here, place));
        // From each place to the next, in the reply's order; never back to the first.
        if (lastPlaced_) {
            const sdk::CLLocationCoordinate2D line[] = {*lastPlaced_, here};
            mymapview_->addOverlay(sdk::TVQPolyline::polylineWithCoordinates(line, 2));
        }
        lastPlaced_ = here;
    }
    return nextPlace_ - first;
}

// The places' box with room around it for whole pins: a pin stands its height above its place and
// half its width on each side. The map rect that fits is centred on the box, so the room asked for
// at the top is asked for at the bottom too. A single place keeps its zero span (the map only
// centres on it). The map's x follows longitude evenly, so the room is worked out on the box
// moved to longitude 0: a box across the antimeridian is cut by the world's edge nowhere there.
PlaceRegion TridimensionalMapViewController::regionWithRoomForPins(const PlaceRegion& box) const {
    if (box.latitudeDelta <= 0 && box.longitudeDelta <= 0) return box;
    const ui::Size pin = sdk::TVQPinAnnotationView(nullptr, kPinIdentifier).frame().size();
    const double above = pin.height + kPinMargin, beside = pin.width / 2 + kPinMargin;
    PlaceRegion atPrimeMeridian = box;
    atPrimeMeridian.center.longitude = 0;
    const sdk::TVQMapRect fitted = mymapview_->mapRectThatFits(
        _tavin_framework::MapRectForRegion(regionOf(atPrimeMeridian)), {above, beside, above, beside});
    const sdk::TVQCoordinateRegion region = _tavin_framework::RegionForMapRect(fitted);
    return {{region.center.latitude, box.center.longitude}, region.span.latitudeDelta, region.span.longitudeDelta};
}

std::shared_ptr<sdk::TVQAnnotationView> TridimensionalMapViewController::viewForAnnotation(
    sdk::TVQMapView& map, const std::shared_ptr<sdk::TVQAnnotation>& annotation) {
    if (std::dynamic_pointer_cast<CustomPointAnnotation>(annotation)) {
        auto pin = std::dynamic_pointer_cast<sdk::TVQPinAnnotationView>(map.dequeueReusableAnnotationViewWithIdentifier(kPinIdentifier));
        if (!pin) pin = std::make_shared<sdk::TVQPinAnnotationView>(annotation, kPinIdentifier);
        pin->setAnnotation(annotation);
        pin->setAnimatesDrop(true);
        pin->setCanShowCallout(false);
        if (isPadIdiom()) {
            const ui::Rect frame = pin->frame();
            pin->setFrame({frame.x, frame.y - 60, 112, 82});
        }
        return pin;
    }
    auto callout = std::dynamic_pointer_cast<CalloutMapAnnotation>(annotation);
    if (!callout) return nullptr;
    auto bubble = std::dynamic_pointer_cast<CalloutAnnotationView>(
        map.dequeueReusableAnnotationViewWithIdentifier(CalloutAnnotationView::kReuseIdentifier));
    if (!bubble) {
        bubble = std::make_shared<CalloutAnnotationView>(annotation, CalloutAnnotationView::kReuseIdentifier);
        // As large as the bubble: buttons outside a view's bounds never get a touch.
        const BubbleMetrics metrics = BubbleMetrics::forMainScreen();
        auto cell = std::make_shared<HeadInfoCell>(ui::Rect{0, 0, metrics.width, metrics.height});
        cell->setBackgroundColor(ui::Color::clearColor());
        bubble->contentView().addSubview(cell);
        bubble->setHeadInfoView(cell);
    }
    bubble->setAnnotation(annotation);
    std::weak_ptr<TridimensionalMapViewController> weak = self<TridimensionalMapViewController>();
    bubble->headInfoView()->showCallout(
        callout->locationInfo(), resourcesOf(callout->totalDicInfo()).size(),
        [weak] { if (auto s = weak.lock()) s->showSourceList(); },
        [weak] { if (auto s = weak.lock()) s->relatedBtnPressed(); });
    return bubble;
}

std::shared_ptr<sdk::TVQOverlayView> TridimensionalMapViewController::viewForOverlay(
    sdk::TVQMapView&, const std::shared_ptr<sdk::TVQOverlay>& overlay) {
    auto line = sdk::TVQPolylineView::make(overlay);
    if (!line) return nullptr;
    line->setStrokeColor(ui::Color::withRGB(1, 0, 0));
    line->setLineWidth(isPadIdiom() ? 8.0 : 4.0);
    return line;
}

void TridimensionalMapViewController::didSelectAnnotationView(sdk::TVQMapView& map, sdk::TVQAnnotationView& view) {
    const std::shared_ptr<sdk::TVQAnnotation> annotation = view.annotation();
    if (!annotation) return;
    if (auto pin = std::dynamic_pointer_cast<CustomPointAnnotation>(annotation)) {
        if (calloutMapAnnotation_ && sameCoordinate(calloutMapAnnotation_->coordinate(), pin->coordinate())) return;
        const sdk::CLLocationCoordinate2D at = pin->coordinate();
        calloutMapAnnotation_ = std::make_shared<CalloutMapAnnotation>(at.latitude, at.longitude);
        calloutMapAnnotation_->setLocationInfo(pin->pointCalloutInfo());
        calloutMapAnnotation_->setTotalDicInfo(pin->childDic());
        map.addAnnotation(calloutMapAnnotation_);
        map.setCenterCoordinate(at, true);
    }
    sdk::TVQMapStatus status;
    status.targetGeoPt = annotation->coordinate();
    status.fLevel = std::max(map.zoomLevel(), kSelectedLevel);
    map.setMapStatus(status, true);
}

void TridimensionalMapViewController::didDeselectAnnotationView(sdk::TVQMapView& map, sdk::TVQAnnotationView& view) {
    map.setRegion(regionOf(currentRegeon_), true);
    if (!calloutMapAnnotation_ || dynamic_cast<CalloutAnnotationView*>(&view) || !view.annotation()) return;
    if (!sameCoordinate(calloutMapAnnotation_->coordinate(), view.annotation()->coordinate())) return;
    map.removeAnnotation(calloutMapAnnotation_);
    calloutMapAnnotation_.reset();
}

bool TridimensionalMapViewController::closeTopOverlay() {
    if (view().viewWithTag(kSearchPanelTag)) {
        closeSearch();
        return true;
    }
    const std::shared_ptr<CalloutMapAnnotation> callout = calloutMapAnnotation_;
    if (!callout) return false;
    // Deselecting its pin takes the callout away (didDeselectAnnotationView).
    for (const auto& annotation : mymapview_->annotations())
        if (std::dynamic_pointer_cast<CustomPointAnnotation>(annotation) &&
            sameCoordinate(annotation->coordinate(), callout->coordinate()))
            mymapview_->deselectAnnotation(annotation, true);
    return calloutMapAnnotation_ != callout;
}

void TridimensionalMapViewController::addDeleteBtn(CalloutAnnotationView& bubble) {
    HeadInfoCell* cell = bubble.headInfoView();
    if (!cell) return;
    openResource(cell->titleStr(), cell->couseId(), foundation::Value(cell->typeStr()).intValue(), cell->resourceUrl());
}

void TridimensionalMapViewController::relatedBtnPressed() {
    if (!calloutMapAnnotation_) return;
    const foundation::Value& record = calloutMapAnnotation_->locationInfo();
    openRelated(textOf(record["title"]), textOf(record["courseId"]));
}

}  // namespace footprint
