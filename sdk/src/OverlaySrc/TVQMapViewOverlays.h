// The overlay side of the public map view: the ordered overlay list, and the views of the
// overlays in sight, asked of the delegate as they come into sight and dropped as they
// leave it, drawn into the map's GL frame or framed over it each frame.
#pragma once

#include <foundation/SlicedRelease.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "MapViewSrc/ModelViewMap.h"
#include "OverlaySrc/OverlayFrameArrays.h"
#include "OverlaySrc/OverlayLineBatch.h"
#include "OverlaySrc/OverlayLineLayer.h"
#include "OverlaySrc/TVQOverlay.h"

namespace sdk {

class TVQMapView;
class TVQOverlayView;
class TVQPolylineView;

// Owned by its map view; main thread only. Every change of the list asks the map view to
// draw again (TVQMapView::refresh). Views are cached by the model's identity, so two models
// never share a view.
class TVQMapViewOverlays {
public:
    // What leaves the list and the views dropped go to `letGo`.
    TVQMapViewOverlays(TVQMapView& mapView, foundation::SlicedRelease& letGo) : mapView_(mapView), letGo_(letGo) {}
    ~TVQMapViewOverlays();

    // First = drawn first (bottom).
    const std::vector<std::shared_ptr<TVQOverlay>>& overlays() const { return overlays_; }
    void addOverlay(const std::shared_ptr<TVQOverlay>& overlay);
    void addOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays);
    void removeOverlay(const std::shared_ptr<TVQOverlay>& overlay);
    void removeOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays);
    // Past the end: appended.
    void insertOverlay(const std::shared_ptr<TVQOverlay>& overlay, size_t index);
    // A sibling not in the list: nothing is inserted (the map still draws again).
    void insertOverlayAbove(const std::shared_ptr<TVQOverlay>& overlay, const std::shared_ptr<TVQOverlay>& sibling);
    void insertOverlayBelow(const std::shared_ptr<TVQOverlay>& overlay, const std::shared_ptr<TVQOverlay>& sibling);
    // Either index past the end: nothing.
    void exchangeOverlayAtIndex(size_t index1, size_t index2);
    // The view of an overlay in sight; null otherwise.
    std::shared_ptr<TVQOverlayView> viewForOverlay(const std::shared_ptr<TVQOverlay>& overlay) const;

    // Views a pass asks the delegate for at most: the other overlays that came into sight get
    // theirs in the frames after, each asking for the next. A map given a thousand lines between
    // two frames (a footprint map placing its places a slice at a time) made and drew them all in
    // one frame, over 50 ms of a loaded machine's CPU.
    static constexpr size_t kMostViewsMadePerPass = 512;

    // Each frame, after the annotations, the map's GL frame current: views for the overlays
    // that came into sight (kMostViewsMadePerPass of them), none for those that left it; GL
    // views draw, the others are framed over the part of their overlay in sight.
    void checkOverlayViews();
    // The map view goes: every overlay view leaves its superview and the cache, to be freed later.
    void removeAllViews();
    // The arrays the GL overlay views drew from during the last pass.
    OverlayFrameArrays& frameArrays() { return frameArrays_; }
    // Where the pass gathers the lines of plain polyline views.
    OverlayLineBatch& lineBatch() { return lineBatch_; }
    // Where the lines of a still map are kept drawn.
    const OverlayLineLayer& lineLayer() const { return lineLayer_; }

private:
    void removeSingleOverlayForArray(const std::shared_ptr<TVQOverlay>& overlay);
    // Its view leaves; a ground image leaves the ground layer too.
    void removeOverlayView(const std::shared_ptr<TVQOverlay>& overlay);
    void frameOverlayView(TVQOverlayView& view, const TVQMapRect& visible);
    // The plain polyline views met since the pass last drew are drawn, in list order.
    void drawLineRun();

    TVQMapView& mapView_;
    foundation::SlicedRelease& letGo_;
    std::vector<std::shared_ptr<TVQOverlay>> overlays_;
    uint64_t listChanges_ = 0;   // overlays added or taken away, ever
    uint64_t listRewrites_ = 0;  // changes of the list but overlays added at its end, ever
    ModelViewMap<TVQOverlay, TVQOverlayView> overlayViews_;
    OverlayFrameArrays frameArrays_;
    OverlayLineBatch lineBatch_{frameArrays_};
    OverlayLineLayer lineLayer_;
    std::vector<std::shared_ptr<TVQPolylineView>> lineRun_;
    // The overlays first in the list whose lines the layer kept at the end of the last pass,
    // with the list's rewrites and the views' attribute changes as that pass began and ended.
    struct LeadingKept {
        size_t count = 0;
        uint64_t listRewrites = 0, attributeChanges = 0;
    } leadingKept_;
    size_t keptBeforeRun_ = 0;   // lines of the layer that the pass's first run goes on from
    std::optional<uint64_t> firstRunAttributes_;   // the views' attribute changes as it was drawn
};

}  // namespace sdk
