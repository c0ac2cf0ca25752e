#include "web/TileWorker.h"

#include <foundation/Log.h>
#include <foundation/OperationQueue.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/ImageSurface.h"
#include "web/TileBudget.h"

namespace ui::web {

struct TileLane::Queue {
    std::atomic<Standing> standing{Standing::Front};
    // Under the worker's lock.
    std::deque<std::shared_ptr<TileJob>> soon, later;
    // The worker's processor time its tiles took, in seconds; a lane that comes back after a rest
    // starts level with the least of those waiting, not ahead of them by all it did not use.
    double used = 0;
};

namespace {

std::atomic<size_t> beingDrawn{0};
std::atomic<size_t> drawn{0};

// The tile `key` of `drawing` in `form`; null when `stopped` answered true first.
ImagePtr drawnIn(const PageDrawing& drawing, const TileKey& key, PageDrawing::Form form,
                 const std::function<bool()>& stopped) {
    // Cleared here: the main thread laying the tile does not pay for mapping fresh pixels in.
    cairo_surface_t* surface = newImageSurface(CAIRO_FORMAT_ARGB32, kTilePixels, kTilePixels);
    cairo_t* cr = cairo_create(surface);
    const Rect area = areaOf(key);
    cairo_scale(cr, key.scale, key.scale);
    cairo_translate(cr, -area.x, -area.y);
    const bool whole = drawing.draw(cr, area, stopped, form);
    cairo_destroy(cr);
    if (!whole) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return Image::adopt(surface, key.scale);
}

}  // namespace

TileJob::TileJob(std::shared_ptr<const PageDrawing> drawing, const TileKey& key, std::function<void(DrawnTile)> done)
    : drawing_(std::move(drawing)), key_(key), done_(std::move(done)) {
    ++beingDrawn;
}

TileJob::~TileJob() { --beingDrawn; }

// The one worker and the lanes it takes tiles from.
class TileWorker {
public:
    static TileWorker& shared() {
        static TileWorker worker;
        return worker;
    }

    void add(const std::shared_ptr<TileLane::Queue>& lane, std::shared_ptr<TileJob> job, bool soon) {
        {
            std::lock_guard lock(mutex_);
            (soon ? lane->soon : lane->later).push_back(std::move(job));
            if (std::find(lanes_.begin(), lanes_.end(), lane) == lanes_.end()) {
                if (!lanes_.empty()) {
                    const auto least = std::min_element(lanes_.begin(), lanes_.end(),
                                                        [](const auto& a, const auto& b) { return a->used < b->used; });
                    lane->used = std::max(lane->used, (*least)->used);
                }
                lanes_.push_back(lane);
            }
        }
        // A turn for each tile; a turn draws whichever tile is due then.
        queue_.addOperation(std::make_shared<Turn>(*this));
    }

private:
    class Turn final : public foundation::Operation {
    public:
        explicit Turn(TileWorker& worker) : worker_(worker) {}

    protected:
        void main() override { worker_.takeTurn(*this); }

    private:
        TileWorker& worker_;
    };

    // The tile due: of the lanes that wait, those in front before those behind, in each the tiles
    // in sight before those ahead; among lanes alike, the one whose tiles took least of the
    // worker's time. Tiles cancelled meanwhile go to `dropped`, to be let go of outside the lock.
    std::pair<std::shared_ptr<TileJob>, std::shared_ptr<TileLane::Queue>> next(std::vector<std::shared_ptr<TileJob>>& dropped) {
        std::lock_guard lock(mutex_);
        std::shared_ptr<TileLane::Queue> chosen;
        std::deque<std::shared_ptr<TileJob>>* from = nullptr;
        int chosenRank = 0;
        for (const auto& lane : lanes_) {
            const int behind = lane->standing == TileLane::Standing::Behind ? 2 : 0;
            for (auto [tiles, rank] : {std::pair{&lane->soon, behind}, std::pair{&lane->later, behind + 1}}) {
                while (!tiles->empty() && tiles->front()->isCancelled()) {
                    dropped.push_back(std::move(tiles->front()));
                    tiles->pop_front();
                }
                if (tiles->empty()) continue;
                if (!chosen || rank < chosenRank || (rank == chosenRank && lane->used < chosen->used)) {
                    chosen = lane;
                    from = tiles;
                    chosenRank = rank;
                }
                break;
            }
        }
        std::erase_if(lanes_, [](const auto& lane) { return lane->soon.empty() && lane->later.empty(); });
        if (!chosen) return {};
        auto job = std::move(from->front());
        from->pop_front();
        return {std::move(job), std::move(chosen)};
    }

    void takeTurn(const foundation::Operation& turn) {
        std::shared_ptr<TileJob> job;
        std::shared_ptr<TileLane::Queue> lane;
        {
            std::vector<std::shared_ptr<TileJob>> dropped;
            std::tie(job, lane) = next(dropped);
        }
        if (!job) return;
        const auto stopped = [&] { return job->isCancelled() || turn.isCancelled(); };
        const double start = tileClockSeconds();
        DrawnTile tile = draw(*job, stopped);
        // The page goes with the work: a page let go of is freed here, not on the main thread.
        job->drawing_.reset();
        {
            std::lock_guard lock(mutex_);
            lane->used += tileClockSeconds() - start;
        }
        if (stopped()) return;
        if (tile.image) ++drawn;
        foundation::runOnMainThread([job = std::move(job), tile = std::move(tile)]() mutable {
            if (!job->isCancelled() && job->done_) job->done_(std::move(tile));
            job->done_ = nullptr;
        });
    }

    // The tile as its page is drawn: whole within the budget, else plainly (and the page plainly
    // from then on), else nothing. Nothing, too, when `stopped` answered true. A form is given up
    // only when the tile runs out of its time in it twice in a row (TileBudget.h).
    DrawnTile draw(const TileJob& job, const std::function<bool()>& stopped) {
        const PageDrawing& drawing = *job.drawing_;
        // What the page's length costs is not what a tile holds: a long chapter is indexed first.
        drawing.index();
        const double seconds = tileBudgetSeconds();
        for (const auto form : {PageDrawing::Form::Whole, PageDrawing::Form::Plain}) {
            if (form == PageDrawing::Form::Whole && drawing.isPlain()) continue;
            for (int attempt = 0; attempt < kAttempts; ++attempt) {
                const double deadline = tileClockSeconds() + seconds;
                bool late = false;
                ImagePtr image =
                    drawnIn(drawing, job.key_, form, [&] { return stopped() || (late = tileClockSeconds() > deadline); });
                if (image) return {std::move(image), form == PageDrawing::Form::Plain};
                if (!late) return {};
                if (form == PageDrawing::Form::Whole && attempt + 1 < kAttempts)
                    foundation::log::info("web view: a tile of a page cost more than ", seconds, " s to draw: drawn once more");
            }
            if (form == PageDrawing::Form::Whole && drawing.drawPlainly())
                foundation::log::info("web view: a tile of a page cost more than ", seconds,
                                      " s to draw, twice: the page is drawn plainly, its text alone");
        }
        if (drawing.generation() != leftEmpty_) {
            leftEmpty_ = drawing.generation();
            foundation::log::info("web view: a tile of a page cost more than ", seconds,
                                  " s to draw even plainly, twice: it is left empty");
        }
        return {nullptr, true};
    }

    static constexpr int kAttempts = 2;   // of a tile in one form, before it is given up

    std::mutex mutex_;
    std::vector<std::shared_ptr<TileLane::Queue>> lanes_;   // those with tiles waiting
    uint64_t leftEmpty_ = 0;   // the drawing a tile was left empty of last (worker only)
    // One thread: a page's picture is drawn by one thread at a time (it indexes itself at its
    // first draw), and one tile at a time bounds what drawing holds. Last, so it is gone (its
    // turns cancelled, its thread joined) before what its turns use.
    foundation::OperationQueue queue_{1};
};

TileLane::TileLane() : queue_(std::make_shared<Queue>()) {}

// Its tiles, cancelled by their askers, are let go of by the worker's turns.
TileLane::~TileLane() = default;

void TileLane::setStanding(Standing standing) { queue_->standing = standing; }

TileLane::Standing TileLane::standing() const { return queue_->standing; }

std::shared_ptr<TileJob> TileLane::draw(std::shared_ptr<const PageDrawing> drawing, const TileKey& key, bool soon,
                                        std::function<void(DrawnTile)> done) {
    auto job = std::make_shared<TileJob>(std::move(drawing), key, std::move(done));
    TileWorker::shared().add(queue_, job, soon);
    return job;
}

size_t tilesBeingDrawn() { return beingDrawn; }

size_t tilesDrawn() { return drawn; }

}  // namespace ui::web
