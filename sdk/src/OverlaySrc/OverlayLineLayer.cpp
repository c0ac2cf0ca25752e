#include "OverlaySrc/OverlayLineLayer.h"

#include <algorithm>

#include "OverlaySrc/OverlayLineBatch.h"
#include "OverlaySrc/TVQPolylineView.h"
#include "gpu/TextureFramebuffer.h"

namespace sdk {
namespace {

// A translucent line blends with what is under it in the frame: kept apart, it would blend with
// the lines under it and then once more with the frame.
bool isOpaque(const TVQPolylineView& view) { return !view.strokeColor() || view.strokeColor()->alpha() >= 1; }

}  // namespace

OverlayLineLayer::OverlayLineLayer() = default;
OverlayLineLayer::~OverlayLineLayer() = default;

void OverlayLineLayer::beginPass(const QXMapStatus& status, uint64_t viewChanges) {
    still_ = lastStatus_ == status;
    lastStatus_ = status;
    drewRun_ = false;
    drawnThisPass_ = 0;
    // Drawn for another frame, or a view it knows may be gone.
    if (!still_ || viewChanges != keptAtChanges_) forget();
    changesAtPass_ = viewChanges;
}

void OverlayLineLayer::endPass(uint64_t viewChanges) {
    // A view let go during the pass may be one whose line was kept.
    if (!drewRun_ || viewChanges != changesAtPass_) forget();
    keptAtChanges_ = viewChanges;
    drawnLastPass_ = drawnThisPass_;
}

OverlayLineLayer::Kept OverlayLineLayer::keptOf(const TVQPolylineView& view) {
    return {&view, view.strokeColor(), view.lineWidth() * TVQOverlayView::screenScale()};
}

std::optional<size_t> OverlayLineLayer::keptRunLength(const std::vector<std::shared_ptr<TVQPolylineView>>& run) const {
    if (kept_.empty() || kept_.size() > run.size()) return std::nullopt;
    for (size_t i = 0; i < kept_.size(); ++i)
        if (!(kept_[i] == keptOf(*run[i]))) return std::nullopt;
    return kept_.size();
}

bool OverlayLineLayer::hasTextureFor(const OverlayLineSurface& surface) {
    if (!surface.context || surface.width <= 0 || surface.height <= 0) return false;
    if (texture_ && texture_->context() == surface.context && texture_->width() == surface.width &&
        texture_->height() == surface.height)
        return true;
    forget();
    texture_.reset();
    texture_ = gpu::TextureFramebuffer::create(surface.context, surface.width, surface.height);
    return texture_ != nullptr;
}

void OverlayLineLayer::draw(const std::vector<std::shared_ptr<TVQPolylineView>>& run, size_t from, size_t to,
                            OverlayLineBatch& batch) {
    if (from >= to) return;
    batch.startGathering();
    for (size_t i = from; i < to; ++i) run[i]->glRender();
    batch.stopGathering();
    drawnThisPass_ += to - from;
}

void OverlayLineLayer::drawRun(const std::vector<std::shared_ptr<TVQPolylineView>>& run, size_t keptBefore,
                               OverlayLineBatch& batch, const OverlayLineSurface& surface) {
    const bool first = !drewRun_;
    drewRun_ = true;
    if (!first || (keptBefore == 0 && (!still_ || !hasTextureFor(surface)))) {
        if (first) forget();
        draw(run, 0, run.size(), batch);
        return;
    }
    // The views of the run whose lines the layer holds already: those the walk passed over, or
    // the run's first ones.
    const std::optional<size_t> kept = keptBefore > 0 ? std::optional<size_t>(0) : keptRunLength(run);
    const size_t from = kept.value_or(0);
    // The lines up to the first translucent one go into the layer; from it on they are drawn
    // straight over it, every pass.
    const size_t translucent = size_t(
        std::find_if(run.begin() + ptrdiff_t(from), run.end(), [](const auto& view) { return !isOpaque(*view); }) -
        run.begin());
    if (!kept && translucent == 0) {   // nothing to keep
        forget();
        draw(run, 0, run.size(), batch);
        return;
    }
    if (!kept || from < translucent) {
        const gpu::TextureFramebuffer::Drawing drawing = texture_->drawInto();
        if (!kept) {
            drawing.clear();
            forget();
        }
        draw(run, from, translucent, batch);
    }
    for (size_t i = from; i < translucent; ++i) kept_.push_back(keptOf(*run[i]));
    texture_->drawOver();
    draw(run, translucent, run.size(), batch);
}

}  // namespace sdk
