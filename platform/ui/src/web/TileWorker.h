// Tiles of pages drawn off the main thread by one worker for the whole program, shared by every
// view that shows a page. Each view asks through a lane of its own, and the worker takes the tile
// due: first the tiles views in front (on the screen on top) show, then those they draw ahead,
// then the same of the views behind; among views alike, the one whose tiles have taken least of
// the worker's time, so each gets its share and a costly page holds up no other view's.
// No tile holds the worker past its budget of the worker's processor time (TileBudget.h): a
// page one of whose tiles runs out of it twice in a row is drawn plainly from then on
// (PagePicture::Form), and a tile that runs out of it plainly too, twice, is left empty.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "ui/Image.h"
#include "web/PageDrawing.h"
#include "web/PageTile.h"

namespace ui::web {

// What the worker made of a tile: drawn whole, drawn plainly, or given up (no image: the view's
// background shows there).
struct DrawnTile {
    ImagePtr image;
    bool plain = false;
};

// A tile asked of the worker. Cancelling it drops the work: a tile not started is never drawn,
// one under way stops at its next paint, and `done` is not run.
class TileJob {
public:
    TileJob(std::shared_ptr<const PageDrawing> drawing, const TileKey& key, std::function<void(DrawnTile)> done);
    ~TileJob();
    TileJob(const TileJob&) = delete;
    TileJob& operator=(const TileJob&) = delete;

    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    friend class TileWorker;
    std::shared_ptr<const PageDrawing> drawing_;   // let go of on the worker
    const TileKey key_;
    std::function<void(DrawnTile)> done_;   // main thread only
    std::atomic<bool> cancelled_{false};
};

// One view's way to the worker. Main thread only; its work goes with it.
class TileLane {
public:
    // In front: the view is on the screen on top of the key window. Behind: it is not (under a
    // screen pushed or presented over it, or out of any window), and gets what those in front
    // leave.
    enum class Standing { Front, Behind };

    TileLane();
    ~TileLane();
    TileLane(const TileLane&) = delete;
    TileLane& operator=(const TileLane&) = delete;

    void setStanding(Standing standing);
    Standing standing() const;
    // Draws the tile `key` of `drawing` (whose generation it is) on the worker, then runs `done`
    // on the main thread with it. `soon`: a tile in sight, drawn before those that are not.
    std::shared_ptr<TileJob> draw(std::shared_ptr<const PageDrawing> drawing, const TileKey& key, bool soon,
                                  std::function<void(DrawnTile)> done);

    struct Queue;   // the lane as the worker sees it

private:
    std::shared_ptr<Queue> queue_;
};

// Tiles handed to the worker that it has not finished or dropped yet.
size_t tilesBeingDrawn();
// Tiles the worker drew, whole or plainly, since the program started.
size_t tilesDrawn();

}  // namespace ui::web
