// The overlay list only, for now: views of overlays are not made yet.
#include "OverlaySrc/TVQMapViewOverlays.h"

#include <algorithm>

#include "MapViewSrc/TVQMapView.h"

namespace sdk {

void TVQMapViewOverlays::addOverlay(const std::shared_ptr<TVQOverlay>& overlay) {
    if (!overlay) return;
    overlays_.push_back(overlay);
    mapView_.refresh();
}

void TVQMapViewOverlays::addOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays) {
    overlays_.insert(overlays_.end(), overlays.begin(), overlays.end());
    mapView_.refresh();
}

void TVQMapViewOverlays::removeOverlay(const std::shared_ptr<TVQOverlay>& overlay) {
    if (!overlay) return;
    std::erase(overlays_, overlay);
    mapView_.refresh();
}

void TVQMapViewOverlays::removeOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays) {
    for (const auto& overlay : overlays) std::erase(overlays_, overlay);
    mapView_.refresh();
}

void TVQMapViewOverlays::insertOverlay(const std::shared_ptr<TVQOverlay>& overlay, size_t index) {
    if (!overlay) return;
    overlays_.insert(overlays_.begin() + std::min(index, overlays_.size()), overlay);
    mapView_.refresh();
}

void TVQMapViewOverlays::insertOverlayAbove(const std::shared_ptr<TVQOverlay>& overlay,
                                            const std::shared_ptr<TVQOverlay>& sibling) {
    if (!overlay || !sibling) return;
    const auto it = std::find(overlays_.begin(), overlays_.end(), sibling);
    if (it != overlays_.end()) overlays_.insert(it + 1, overlay);
    mapView_.refresh();
}

void TVQMapViewOverlays::insertOverlayBelow(const std::shared_ptr<TVQOverlay>& overlay,
                                            const std::shared_ptr<TVQOverlay>& sibling) {
    if (!overlay || !sibling) return;
    const auto it = std::find(overlays_.begin(), overlays_.end(), sibling);
    if (it != overlays_.end()) overlays_.insert(it, overlay);
    mapView_.refresh();
}

void TVQMapViewOverlays::exchangeOverlayAtIndex(size_t index1, size_t index2) {
    if (index1 >= overlays_.size() || index2 >= overlays_.size()) return;
    std::swap(overlays_[index1], overlays_[index2]);
    mapView_.refresh();
}

std::shared_ptr<TVQOverlayView> TVQMapViewOverlays::viewForOverlay(const std::shared_ptr<TVQOverlay>&) const {
    return nullptr;
}

void TVQMapViewOverlays::checkOverlayViews() {}

void TVQMapViewOverlays::removeAllViews() {}

}  // namespace sdk
