/*
 * Lists the tiles of a level table that cover a rectangle. RowOf picks the row; GetTileIDs clips
 * the rectangle to the world square, snaps its corner down to that row's tile boundaries and walks
 * the grid.
 */
#include "framework/data/satellite/BVDDTileGrid.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVRect;

namespace _tavin_framework {

int CBVDDTileGrid::RowOf(int level) const {
    // When display ranges overlap, the first row whose range holds level wins.
    for (int r = 0; r < rowCount_; ++r)
        if (level >= rows_[r].lowestDisplayLevel && level <= rows_[r].highestDisplayLevel) return r;
    return -1;
}

int CBVDDTileGrid::GetTileIDs(int level, const CVRect* rect, CVArray<CBVDBID>& out, int step) const {
    if (!rect || rect->IsRectEmpty()) return 0;
    const int found = RowOf(level);
    if (found < 0 || step < 0 || found + step >= rowCount_) return 0;
    const int index = found + step;
    const tagBVDDTileRow& row = rows_[index];
    const CVRect world = World();
    const int64_t left = rect->left, right = rect->right, bottom = rect->bottom, top = rect->top;
    // y grows upward (top lies above bottom), and a rectangle that only touches the world's edge
    // still passes.
    if (left > world.right || right < world.left || bottom > world.top || top < world.bottom) return 0;
    out.SetSize(0, kMaxTiles);
    const int64_t clipLeft = left > world.left ? left : world.left;
    const int64_t clipRight = right < world.right ? right : world.right;
    const int64_t clipBottom = bottom > world.bottom ? bottom : world.bottom;
    const int64_t clipTop = top < world.top ? top : world.top;
    const int64_t width = row.tileWidth, height = row.tileHeight;
    // Snapped to tile boundaries counted from the world's bottom-left. For example, width 1048576
    // and clipLeft = world.left + 1500000 give remainder 451424, so x0 = world.left + 1048576 =
    // -32505856 and tile x is -31.
    const int64_t y0 = clipBottom - (clipBottom - world.bottom) % height;
    const int64_t x0 = clipLeft - (clipLeft - world.left) % width;
    for (int64_t y = y0; y < clipTop; y += height) {
        for (int64_t x = x0; x < clipRight; x += width) {
            // At 500 tiles the walk stops and returns the partial list as success.
            if (out.GetSize() >= kMaxTiles) return 1;
            CBVDBID id;
            id.dataType = dataType_;
            id.dataLevel = int8_t(index);
            id.baseLevel = int8_t(row.lowestDisplayLevel);
            id.coordLevel = int8_t(row.level);
            id.level = int8_t(step == 0 ? level : row.highestDisplayLevel);
            id.flag = uint8_t(level);
            id.tileX = uint32_t(int32_t(x / width));
            id.tileY = uint32_t(int32_t(y / height));
            // CVRect takes left, top, right, bottom, so the tile spans y up to y + height.
            id.bound = CVRect(int32_t(x), int32_t(y + height), int32_t(x + width), int32_t(y));
            out.Add(id);
        }
    }
    return out.GetSize() > 0 ? 1 : 0;
}

}  // namespace _tavin_framework
