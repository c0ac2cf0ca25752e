// What one tile may cost the drawing worker (TileWorker.h), in the worker's processor time: a
// page one of whose tiles runs out of it is drawn plainly, and a tile that runs out of it plainly
// too is left empty.
#pragma once

namespace ui::web {

// Seconds one tile may take in each form (the page indexed first, PageDrawing::index): a tenth
// of a second, ten times what the costliest tile of an ordinary page takes (a large picture
// scaled down, at scale 1), twice that under AddressSanitizer. A tile is judged to run out of it
// only when it does so twice in a row: a loaded machine's stall, which the thread clock of a
// guest beside busy loops counts, seldom falls on both tries.
double tileBudgetSeconds();
// Sets it (tests), returning the one before.
double setTileBudgetSeconds(double seconds);

// The clock a tile's time is read on, in seconds: the drawing worker's processor time.
double tileClockSeconds();
// Stands another clock in (tests: one that stalls), returning the one before.
using TileClock = double (*)();
TileClock setTileClock(TileClock clock);

}  // namespace ui::web
