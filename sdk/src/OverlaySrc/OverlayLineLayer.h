// The lines of the plain polyline views a pass draws first, kept drawn in a texture the size of
// the map's frame while the map holds still: a pass that brings more lines draws only those into
// it, and each frame lays it over the base map. Thousands of lines on a still map then cost a
// frame what the new lines cost, not all of them again (a footprint map placing forty thousand
// places a slice at a time).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "MapViewSrc/QXMapStatus.h"
#include "ui/Color.h"

namespace gpu {
class GlesContext;
class TextureFramebuffer;
}  // namespace gpu

namespace sdk {

class OverlayLineBatch;
class TVQPolylineView;

// What a frame's texture is made for: the map view's GL context and its framebuffer's size.
struct OverlayLineSurface {
    std::shared_ptr<gpu::GlesContext> context;
    int width = 0, height = 0;
};

// One per map view, beside its line batch; main thread, inside the map's frame (its GL
// context current). Lines kept are known by their views, which the map view's cache holds:
// whenever that cache lets a view go or replaces one, what was kept is drawn anew.
class OverlayLineLayer {
public:
    OverlayLineLayer();
    ~OverlayLineLayer();

    // A pass begins at `status`; `viewChanges` counts the views the map view's cache has
    // replaced or let go of, ever.
    void beginPass(const QXMapStatus& status, uint64_t viewChanges);
    // Draws a run of plain polyline views (in list order) through `batch`. The pass's first
    // run, when the map held still since the last pass, goes into the layer (only the views
    // after those it keeps already, or all of them when those are not where the run begins)
    // up to its first translucent line, and the layer is laid over the frame; from that line on,
    // the rest is drawn straight over it. Any other run is drawn straight into the frame, and the layer keeps
    // nothing then. A first run may go on from the `keptBefore` lines the layer keeps, whose
    // views the walk passed over (see keeps()).
    void drawRun(const std::vector<std::shared_ptr<TVQPolylineView>>& run, size_t keptBefore, OverlayLineBatch& batch,
                 const OverlayLineSurface& surface);
    // The pass has ended, its cache at `viewChanges`.
    void endPass(uint64_t viewChanges);
    // Whether, in this pass, the layer holds the lines of `count` views as they are drawn now.
    bool keeps(size_t count) const { return still_ && count > 0 && kept_.size() == count; }

    // The views whose lines the layer holds, and how many lines the last pass drew (into the
    // frame or the layer).
    size_t keptLines() const { return kept_.size(); }
    size_t linesDrawnLastPass() const { return drawnLastPass_; }

private:
    // A line as it was drawn: its view, and the colour and width it had.
    struct Kept {
        const TVQPolylineView* view;
        std::optional<ui::Color> colour;
        double width;
        bool operator==(const Kept&) const = default;
    };
    static Kept keptOf(const TVQPolylineView& view);
    // Where the run goes on from what is kept: its length when it begins with what is kept,
    // else nothing (all of it is drawn anew).
    std::optional<size_t> keptRunLength(const std::vector<std::shared_ptr<TVQPolylineView>>& run) const;
    bool hasTextureFor(const OverlayLineSurface& surface);
    // The run's views from `from` up to `to`, through the batch.
    void draw(const std::vector<std::shared_ptr<TVQPolylineView>>& run, size_t from, size_t to, OverlayLineBatch& batch);
    void forget() { kept_.clear(); }

    std::optional<QXMapStatus> lastStatus_;
    bool still_ = false;
    bool drewRun_ = false;        // the pass's first run is drawn
    uint64_t changesAtPass_ = 0;  // the cache's count as the pass began
    uint64_t keptAtChanges_ = 0;  // and as the pass that drew what is kept ended
    std::vector<Kept> kept_;
    size_t drawnThisPass_ = 0, drawnLastPass_ = 0;
    std::unique_ptr<gpu::TextureFramebuffer> texture_;
};

}  // namespace sdk
