// The overlay side of the public map view: the ordered overlay list and the views of the
// overlays in sight, made and dropped by the per-frame pass.
#pragma once

#include <memory>
#include <vector>

namespace sdk {

class TVQMapView;
class TVQOverlay;
class TVQOverlayView;

// Owned by its map view; main thread only.
class TVQMapViewOverlays {
public:
    explicit TVQMapViewOverlays(TVQMapView& mapView) : mapView_(mapView) {}

    const std::vector<std::shared_ptr<TVQOverlay>>& overlays() const { return overlays_; }
    void addOverlay(const std::shared_ptr<TVQOverlay>& overlay);
    void addOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays);
    void removeOverlay(const std::shared_ptr<TVQOverlay>& overlay);
    void removeOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays);
    void insertOverlay(const std::shared_ptr<TVQOverlay>& overlay, size_t index);
    void insertOverlayAbove(const std::shared_ptr<TVQOverlay>& overlay, const std::shared_ptr<TVQOverlay>& sibling);
    void insertOverlayBelow(const std::shared_ptr<TVQOverlay>& overlay, const std::shared_ptr<TVQOverlay>& sibling);
    void exchangeOverlayAtIndex(size_t index1, size_t index2);
    std::shared_ptr<TVQOverlayView> viewForOverlay(const std::shared_ptr<TVQOverlay>& overlay) const;
    // Each frame, after the annotations: views for overlays in sight, GL ones drawn.
    void checkOverlayViews();
    // The map view goes: every overlay view leaves its superview.
    void removeAllViews();

private:
    TVQMapView& mapView_;
    std::vector<std::shared_ptr<TVQOverlay>> overlays_;
};

}  // namespace sdk
