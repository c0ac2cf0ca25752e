#include "web/TileWorker.h"

#include <foundation/OperationQueue.h>
#include <foundation/RunLoop.h>

#include <atomic>
#include <cstring>

namespace ui::web {
namespace {

// One thread: a page's picture is drawn by one thread at a time (it indexes itself at its first
// draw), and one tile at a time bounds what drawing holds.
foundation::OperationQueue& tileWorker() {
    static foundation::OperationQueue queue(1);
    return queue;
}

std::atomic<size_t> beingDrawn{0};
std::atomic<size_t> drawn{0};

class TileOperation final : public foundation::Operation {
public:
    TileOperation(std::shared_ptr<const PageDrawing> drawing, const TileKey& key, std::function<void(ImagePtr)> done)
        : drawing_(std::move(drawing)), key_(key), done_(std::move(done)) {
        ++beingDrawn;
    }
    ~TileOperation() override { --beingDrawn; }

protected:
    void main() override {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTilePixels, kTilePixels);
        // Fresh pixels are memory not touched yet: written here, the main thread laying the tile
        // does not pay for mapping it in.
        cairo_surface_flush(surface);
        std::memset(cairo_image_surface_get_data(surface), 0, size_t(cairo_image_surface_get_stride(surface)) * kTilePixels);
        cairo_surface_mark_dirty(surface);
        cairo_t* cr = cairo_create(surface);
        const Rect area = areaOf(key_);
        cairo_scale(cr, key_.scale, key_.scale);
        cairo_translate(cr, -area.x, -area.y);
        const bool whole = drawing_->draw(cr, area, [this] { return isCancelled(); });
        cairo_destroy(cr);
        // The page goes with the work: a page let go of is freed here, not on the main thread.
        drawing_.reset();
        if (!whole) {
            cairo_surface_destroy(surface);
            return;
        }
        cairo_surface_flush(surface);
        ++drawn;
        ImagePtr tile = Image::adopt(surface, key_.scale);
        foundation::runOnMainThread([self = shared_from_this(), tile = std::move(tile)]() mutable {
            auto& op = static_cast<TileOperation&>(*self);
            if (!op.isCancelled() && op.done_) op.done_(std::move(tile));
            op.done_ = nullptr;
        });
    }

private:
    std::shared_ptr<const PageDrawing> drawing_;
    const TileKey key_;
    std::function<void(ImagePtr)> done_;   // main thread only
};

}  // namespace

std::shared_ptr<foundation::Operation> drawTileOnWorker(std::shared_ptr<const PageDrawing> drawing, const TileKey& key,
                                                        bool soon, std::function<void(ImagePtr)> done) {
    auto op = std::make_shared<TileOperation>(std::move(drawing), key, std::move(done));
    op->setQueuePriority(soon ? foundation::QueuePriority::High : foundation::QueuePriority::Low);
    tileWorker().addOperation(op);
    return op;
}

size_t tilesBeingDrawn() { return beingDrawn; }

size_t tilesDrawn() { return drawn; }

}  // namespace ui::web
