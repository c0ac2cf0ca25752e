// What one tile may cost the drawing worker (TileWorker.h), in the worker's processor time: a
// page one of whose tiles runs out of it is drawn plainly, and a tile that runs out of it plainly
// too is left empty.
#pragma once

namespace ui::web {

// Seconds one tile may take in each form (the page indexed first, PageDrawing::index): a tenth
// of a second, ten times what the costliest tile of an ordinary page takes (a large picture
// scaled down, at scale 1), twice that under AddressSanitizer.
double tileBudgetSeconds();
// Sets it (tests), returning the one before.
double setTileBudgetSeconds(double seconds);

}  // namespace ui::web
