// Tiles of pages drawn off the main thread: one worker for the whole program draws them, one at a
// time, the tiles a screen shows before those drawn ahead of it.
#pragma once

#include <foundation/Operation.h>

#include <functional>
#include <memory>

#include "ui/Image.h"
#include "web/PageDrawing.h"
#include "web/PageTile.h"

namespace ui::web {

// Main thread only. Draws the tile `key` of `drawing` (whose generation it is) on the worker,
// then runs `done` on the main thread with it. Cancelling the operation drops the work: a tile
// not started is never drawn, one under way stops at its next paint, and `done` is not run.
// `soon`: a tile in sight, drawn before those that are not.
std::shared_ptr<foundation::Operation> drawTileOnWorker(std::shared_ptr<const PageDrawing> drawing, const TileKey& key,
                                                        bool soon, std::function<void(ImagePtr)> done);
// Tiles handed to the worker that it has not finished or dropped yet.
size_t tilesBeingDrawn();
// Tiles the worker drew whole, since the program started.
size_t tilesDrawn();

}  // namespace ui::web
