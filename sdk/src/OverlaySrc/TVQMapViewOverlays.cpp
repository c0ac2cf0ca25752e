// The overlay list of the public map view and the per-frame pass over it.
#include "OverlaySrc/TVQMapViewOverlays.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "EAGLSrc/TavinMapEAGLView.h"
#include "MapViewSrc/MapView.h"
#include "MapViewSrc/TakeLeaving.h"
#include "MapViewSrc/ModelListWalk.h"
#include "MapViewSrc/TVQMapView.h"
#include "OverlaySrc/TVQGroundOverlay.h"
#include "OverlaySrc/TVQOverlayGLBasicView.h"
#include "OverlaySrc/TVQOverlayView.h"
#include "OverlaySrc/TVQPolylineView.h"

namespace sdk {
namespace {

bool isInSight(const TVQOverlay& overlay, const TVQMapRect& visible) {
    if (const std::optional<bool> touches = overlay.intersectsMapRect(visible)) return *touches;
    return _tavin_framework::MapRectIntersectsRect(overlay.boundingMapRect(), visible);
}

// The overlap of the two; the null rect when they do not meet.
TVQMapRect intersection(const TVQMapRect& a, const TVQMapRect& b) {
    const double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const double width = std::min(a.x + a.width, b.x + b.width) - x;
    const double height = std::min(a.y + a.height, b.y + b.height) - y;
    if (width < 0 || height < 0) return _tavin_framework::NullMapRect();
    return {x, y, width, height};
}

}  // namespace

// The models go as their views do: over the display refreshes after the map view.
TVQMapViewOverlays::~TVQMapViewOverlays() {
    removeAllViews();
    for (auto& overlay : overlays_) letGo_.hold(std::move(overlay));
}

void TVQMapViewOverlays::addOverlay(const std::shared_ptr<TVQOverlay>& overlay) {
    if (!overlay) return;
    overlays_.push_back(overlay);
    ++listChanges_;
    mapView_.refresh();
}

void TVQMapViewOverlays::addOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays) {
    for (const auto& overlay : overlays)
        if (overlay) overlays_.push_back(overlay);
    ++listChanges_;
    mapView_.refresh();
}

void TVQMapViewOverlays::removeOverlay(const std::shared_ptr<TVQOverlay>& overlay) {
    if (!overlay) return;
    removeSingleOverlayForArray(overlay);
    mapView_.refresh();
}

void TVQMapViewOverlays::removeOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays) {
    std::vector<std::shared_ptr<TVQOverlay>> models = takeLeaving(overlays_, overlays);
    ++listChanges_;
    ++listRewrites_;
    for (const auto& overlay : models)
        if (overlay) removeOverlayView(overlay);
    for (auto& model : models) letGo_.hold(std::move(model));
    mapView_.refresh();
}

// Every copy of a model listed more than once goes.
void TVQMapViewOverlays::removeSingleOverlayForArray(const std::shared_ptr<TVQOverlay>& overlay) {
    if (!overlay) return;
    removeOverlayView(overlay);
    std::erase(overlays_, overlay);
    ++listChanges_;
    ++listRewrites_;
    letGo_.hold(overlay);
}

void TVQMapViewOverlays::removeOverlayView(const std::shared_ptr<TVQOverlay>& overlay) {
    const auto it = overlayViews_.find(overlay.get());
    if (it == overlayViews_.end()) return;
    it->second->removeFromSuperview();
    letGo_.hold(std::move(it->second));
    overlayViews_.erase(it);
    if (auto ground = std::dynamic_pointer_cast<TVQGroundOverlay>(overlay)) mapView_.removeGround(ground);
}

void TVQMapViewOverlays::insertOverlay(const std::shared_ptr<TVQOverlay>& overlay, size_t index) {
    if (!overlay) return;
    overlays_.insert(overlays_.begin() + ptrdiff_t(std::min(index, overlays_.size())), overlay);
    ++listChanges_;
    ++listRewrites_;
    mapView_.refresh();
}

void TVQMapViewOverlays::insertOverlayAbove(const std::shared_ptr<TVQOverlay>& overlay,
                                            const std::shared_ptr<TVQOverlay>& sibling) {
    if (!overlay || !sibling) return;
    const auto it = std::find(overlays_.begin(), overlays_.end(), sibling);
    if (it != overlays_.end()) overlays_.insert(it + 1, overlay);
    ++listChanges_;
    ++listRewrites_;
    mapView_.refresh();
}

void TVQMapViewOverlays::insertOverlayBelow(const std::shared_ptr<TVQOverlay>& overlay,
                                            const std::shared_ptr<TVQOverlay>& sibling) {
    if (!overlay || !sibling) return;
    const auto it = std::find(overlays_.begin(), overlays_.end(), sibling);
    if (it != overlays_.end()) overlays_.insert(it, overlay);
    ++listChanges_;
    ++listRewrites_;
    mapView_.refresh();
}

void TVQMapViewOverlays::exchangeOverlayAtIndex(size_t index1, size_t index2) {
    if (index1 >= overlays_.size() || index2 >= overlays_.size()) return;
    std::swap(overlays_[index1], overlays_[index2]);
    ++listRewrites_;
    mapView_.refresh();
}

std::shared_ptr<TVQOverlayView> TVQMapViewOverlays::viewForOverlay(const std::shared_ptr<TVQOverlay>& overlay) const {
    if (!overlay) return nullptr;
    const auto it = overlayViews_.find(overlay.get());
    return it == overlayViews_.end() ? nullptr : it->second;
}

void TVQMapViewOverlays::checkOverlayViews() {
    frameArrays_.startFrame();
    const QXMapStatus status = mapView_.getIntenalMapStatus();
    lineBatch_.beginPass(status);
    lineLayer_.beginPass(status, overlayViews_.changes());
    // On a still map whose list has only grown since the last pass, with no view drawn
    // otherwise since, the first overlays' lines are in the layer as they would be drawn now:
    // the walk begins after them.
    const bool unchanged = listRewrites_ == leadingKept_.listRewrites &&
                           TVQOverlayGLBasicView::attributeChanges() == leadingKept_.attributeChanges;
    keptBeforeRun_ = unchanged && lineLayer_.keeps(leadingKept_.count) ? leadingKept_.count : 0;
    firstRunAttributes_.reset();
    const uint64_t rewritesAtPass = listRewrites_;
    const auto delegate = mapView_.delegate();
    const TVQMapRect visible = mapView_.visibleMapRect();
    std::vector<std::shared_ptr<TVQOverlayView>> added;
    ModelListWalk<TVQOverlay> overlays(overlays_, listChanges_);
    overlayViews_.beginPass(keptBeforeRun_);
    // The overlays from the first on whose lines go into the pass's first run.
    size_t leading = keptBeforeRun_;
    size_t asked = 0;
    bool viewsLeftToMake = false;
    for (size_t index = keptBeforeRun_; index < overlays.size(); ++index) {
        const std::shared_ptr<TVQOverlay>* overlay = &overlays[index];
        if (!overlays.stillListed(overlay->get())) continue;
        const std::shared_ptr<TVQOverlayView>* cached = overlayViews_.inOrder(index, overlay->get()).slot;
        if (!isInSight(**overlay, visible)) {
            if (cached) removeOverlayView(*overlay);
            continue;
        }
        // The engine's ground layer draws a ground image; its view only tells that it is wanted.
        const bool ground = dynamic_cast<const TVQGroundOverlay*>(overlay->get()) != nullptr;
        std::shared_ptr<TVQOverlayView> view = cached ? *cached : nullptr;
        if (!view) {
            // One left without its view here ends the first run's lines that the layer may keep
            // for the next pass, which then walks on from it.
            if (asked == kMostViewsMadePerPass) {
                viewsLeftToMake = true;
                continue;
            }
            ++asked;
            overlays.holdList(index);
            overlay = &overlays[index];
            view = delegate ? delegate->viewForOverlay(mapView_, *overlay) : nullptr;
            // A delegate that took the overlay off the map meanwhile gets no view placed for it.
            if (!view || !overlays.stillListed(overlay->get())) continue;
            added.push_back(view);
            view->setGeometryDelegate(mapView_);
            overlayViews_[overlay->get()] = view;
            if (ground)
                mapView_.addGround(std::static_pointer_cast<TVQGroundOverlay>(*overlay));
            else if (!view->drawsWithGL())
                mapView_.viewContainer()->insertSubview(view, index);
        }
        if (ground) continue;
        // A plain polyline view draws its line and nothing else: consecutive ones are drawn
        // together. Any other view draws after what came before it; it may be the application's
        // own, whose drawing may change the list, so the walk holds the list first.
        if (view->drawsWithGL()) {
            const auto& drawn = *view;   // typeid(*view) warns: the dereference is a call
            if (typeid(drawn) == typeid(TVQPolylineView)) {
                lineRun_.push_back(std::static_pointer_cast<TVQPolylineView>(std::move(view)));
                if (leading == index) ++leading;
                continue;
            }
            drawLineRun();
            overlays.holdList(index);
            view->glRender();
            continue;
        }
        const TVQMapRect shown = intersection(visible, (*overlay)->boundingMapRect());
        overlays.holdList(index);
        frameOverlayView(*view, shown);
    }
    drawLineRun();
    overlayViews_.endPass();
    lineLayer_.endPass(overlayViews_.changes());
    // The layer keeps the first run's lines up to its first translucent one: while those are
    // all the first overlays' own, the next pass may walk on from after them.
    const size_t kept = lineLayer_.keptLines();
    const bool leadingKept = kept <= leading && firstRunAttributes_;
    leadingKept_ = {leadingKept ? kept : 0, rewritesAtPass, firstRunAttributes_.value_or(0)};
    if (delegate && !added.empty()) delegate->didAddOverlayViews(mapView_, added);
    if (viewsLeftToMake) mapView_.refresh();
}

void TVQMapViewOverlays::drawLineRun() {
    if (lineRun_.empty() && keptBeforeRun_ == 0) return;
    OverlayLineSurface surface;
    if (const auto& glView = mapView_.glMapView(); glView && glView->eaglMapView()) {
        const TavinMapEAGLView& eagl = *glView->eaglMapView();
        surface = {eagl.glcontext(), eagl.framebufferWidth(), eagl.framebufferHeight()};
    }
    // The first run's lines drawn as their views are now: a colour or width set from here on
    // may be one of theirs.
    if (!firstRunAttributes_) firstRunAttributes_ = TVQOverlayGLBasicView::attributeChanges();
    lineLayer_.drawRun(lineRun_, keptBeforeRun_, lineBatch_, surface);
    lineRun_.clear();
    keptBeforeRun_ = 0;
}

void TVQMapViewOverlays::frameOverlayView(TVQOverlayView& view, const TVQMapRect& shown) {
    if (const auto& glView = mapView_.glMapView()) view.setFrame(glView->convertRectFrom(view.rectForMapRect(shown), &view));
    const int level = int(mapView_.zoomLevel());
    if (auto* geometry = view.delegate()) geometry->setZoomLevel(level);
    const float zoomScale = float(1 / std::exp2(18 - level));
    if (view.canDrawMapRect(shown, zoomScale)) view.setNeedsDisplayInMapRect(shown);
}

void TVQMapViewOverlays::removeAllViews() {
    for (auto& [overlay, view] : overlayViews_) {
        view->removeFromSuperview();
        letGo_.hold(std::move(view));
    }
    overlayViews_.clear();
}

}  // namespace sdk
