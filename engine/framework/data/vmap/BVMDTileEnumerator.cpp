/*
 * Turns a display level and a view rectangle into vector-map data-block identifiers.
 * EnumerateTiles maps the level to a row of the level table, picks the row to use from rowOffset,
 * and hands the world square and that row's counts to GridWalk. GridWalk clips the view to the
 * grid, divides the grid through four depths of cells, and emits one identifier per data block,
 * with its index at each depth and its bound.
 */
#include "framework/data/vmap/BVMDTileEnumerator.h"

namespace _tavin_framework {
namespace {

#define BV_COUNTS(a, b, c, d) {{a, b, c, d}, {a, b, c, d}}
// Each row gives its lowest display level, highest display level, data level and per-depth cell
// counts; x and y counts are the same here.
const tagBVLevelRow kRows[CBVMDTileEnumerator::kRowCount] = {
    {16, 22, 18, BV_COUNTS(128, 8, 8, 8)}, {13, 15, 15, BV_COUNTS(16, 8, 8, 8)}, {12, 12, 12, BV_COUNTS(8, 8, 8, 8)},
    {11, 11, 11, BV_COUNTS(4, 8, 8, 8)},   {10, 10, 10, BV_COUNTS(2, 8, 8, 8)},  {9, 9, 9, BV_COUNTS(2, 4, 8, 8)},
    {8, 8, 8, BV_COUNTS(2, 2, 8, 8)},      {7, 7, 7, BV_COUNTS(2, 1, 8, 8)},     {6, 6, 6, BV_COUNTS(2, 1, 4, 8)},
    {5, 5, 5, BV_COUNTS(2, 1, 2, 8)},      {4, 4, 4, BV_COUNTS(2, 1, 1, 8)},     {3, 3, 3, BV_COUNTS(2, 1, 1, 4)},
};
#undef BV_COUNTS

// Rounds toward negative infinity for a positive b, unlike plain division: FloorDiv(-3, 2) gives
// -2, FloorDiv(3, 2) gives 1.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

const tagBVLevelRow& CBVMDTileEnumerator::Row(int row) { return kRows[row]; }

int CBVMDTileEnumerator::RowOfLevel(int level) {
    // Rows are searched in order, so the first row whose level range holds the level wins; for
    // example, level 14 falls in row 1 (13 to 15).
    for (int row = 0; row < kRowCount; ++row)
        if (level >= kRows[row].lowestLevel && level <= kRows[row].highestLevel) return row;
    return -1;
}

_tavin_vi::CVRect CBVMDTileEnumerator::WorldRect() { return {-kBVWorldHalf, kBVWorldHalf, kBVWorldHalf, -kBVWorldHalf}; }

int CBVMDTileEnumerator::EnumerateTiles(int level, const _tavin_vi::CVRect& rect, _tavin_vi::CVArray<CBVDBID>& outIDs,
                                        int rowOffset, int refuseBase, uint32_t margins, _tavin_vi::CVRect* outRect) {
    // Every early return leaves outIDs as the caller passed it.
    if (rect.IsRectEmpty()) return 0;
    const int matched = RowOfLevel(level);
    if (matched < 0) return 0;
    // The row must exist; a wider test on the low bits alone would let far rows index past
    // the table.
    const int row = matched + rowOffset;
    if (row < 0 || row >= kRowCount) return 0;
    // Refusal applies only to the level's own row.
    if (refuseBase && rowOffset == 0 && level == kRows[matched].lowestLevel) return 0;
    const tagBVLevelRow& r = kRows[row];
    // The identifiers carry the asked level, or the row's highest for another row; the flag
    // byte keeps the asked level either way.
    const int unitLevel = rowOffset != 0 ? r.highestLevel : level;
    return GridWalk(unitLevel, rect, row, r.lowestLevel, r.dataLevel, level, WorldRect(), r.counts, outIDs, margins,
                    outRect);
}

int CBVMDTileEnumerator::GridWalk(int level, const _tavin_vi::CVRect& rect, int row, int baseLevel, int dataLevel,
                                  int levelByte, const _tavin_vi::CVRect& grid, const tagBVGridCounts& counts,
                                  _tavin_vi::CVArray<CBVDBID>& outIDs, uint32_t margins, _tavin_vi::CVRect* outRect) {
    if (rect.IsRectEmpty() || grid.IsRectEmpty()) return 0;
    const int64_t left = rect.left > grid.left ? rect.left : grid.left;
    const int64_t right = rect.right < grid.right ? rect.right : grid.right;
    const int64_t bottom = rect.bottom > grid.bottom ? rect.bottom : grid.bottom;
    const int64_t top = rect.top < grid.top ? rect.top : grid.top;
    if (left >= right || bottom >= top) return 0;
    // The output is emptied only once the clipped view is known to overlap the grid.
    outIDs.SetSize(0, kMaxIDs);

    // Cell sizes at each depth, from the grid down.
    int64_t w[4], h[4];
    // Signed 64-bit spans: a city file's grid may reach the int limits.
    int64_t pw = int64_t(grid.right) - grid.left, ph = int64_t(grid.top) - grid.bottom;
    // Each depth divides the previous cell size; over the world square with row 0, widths go 2^26
    // / 128 = 2^19, then 2^16, 2^13 and 2^10, so a data block is 1024 units wide.
    for (int d = 0; d < 4; ++d) {
        if (counts.x[d] == 0 || counts.y[d] == 0) return 0;
        w[d] = pw / counts.x[d];
        h[d] = ph / counts.y[d];
        pw = w[d];
        ph = h[d];
    }
    const int64_t blockW = w[3], blockH = h[3];
    if (blockW <= 0 || blockH <= 0) return 0;

    // The clipped left and bottom are moved down to the nearest data-block edge, measured from the
    // grid's corner, so every cell walked is aligned to the grid.
    const int64_t snappedLeft = grid.left + FloorDiv(left - grid.left, blockW) * blockW;
    const int64_t snappedBottom = grid.bottom + FloorDiv(bottom - grid.bottom, blockH) * blockH;
    if (outRect) {
        // The right and top are moved up to a block edge, so the rectangle covers every block the
        // view touches.
        const int64_t snappedRight = grid.right - FloorDiv(grid.right - right, blockW) * blockW;
        const int64_t snappedTop = grid.top - FloorDiv(grid.top - top, blockH) * blockH;
        *outRect = {int32_t(snappedLeft), int32_t(snappedTop), int32_t(snappedRight), int32_t(snappedBottom)};
    }
    // Margins widen the walk, but only over cells of the grid.
    int64_t startX = snappedLeft - int64_t(margins >> 24 & 0xFF) * blockW;
    int64_t endX = right + int64_t(margins >> 8 & 0xFF) * blockW;
    int64_t startY = snappedBottom - int64_t(margins & 0xFF) * blockH;
    int64_t endY = top + int64_t(margins >> 16 & 0xFF) * blockH;
    while (startX < grid.left) startX += blockW;
    while (startY < grid.bottom) startY += blockH;
    if (endX > grid.right) endX = grid.right;
    if (endY > grid.top) endY = grid.top;

    CBVDBID id;
    id.dataType = kBVDataTypeVectorMap;
    id.indexKind = 4;
    // The row index goes into dataLevel and the row's data level into coordLevel.
    id.dataLevel = int8_t(row);
    id.baseLevel = int8_t(baseLevel);
    id.coordLevel = int8_t(dataLevel);
    id.level = int8_t(level);
    id.flag = uint8_t(levelByte);
    for (int64_t y = startY; y < endY && outIDs.GetSize() < kMaxIDs; y += blockH) {
        for (int64_t x = startX; x < endX && outIDs.GetSize() < kMaxIDs; x += blockW) {
            int64_t dx = x - grid.left, dy = y - grid.bottom;
            for (int d = 0; d < 4; ++d) {
                // Each depth takes the cell index row-major within its parent and passes the
                // remainder down; with the widths above, dx = 5000 gives 0, 0, 0 and then 4 at the
                // last depth.
                const uint32_t cx = uint32_t(dx / w[d]), cy = uint32_t(dy / h[d]);
                id.index[d] = cx + cy * counts.x[d];
                dx %= w[d];
                dy %= h[d];
            }
            // The rectangle is given as left, top, right, bottom, with top the larger y.
            id.bound = {int32_t(x), int32_t(y + blockH), int32_t(x + blockW), int32_t(y)};
            outIDs.Add(id);
        }
    }
    return outIDs.GetSize() > 0 ? 1 : 0;
}

}  // namespace _tavin_framework
