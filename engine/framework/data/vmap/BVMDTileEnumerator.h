// The vector-map data blocks that cover a view: the level table and the grid walk.
#pragma once

#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

// Cells at each index depth: block sets of the grid, blocks of a block set, parcels of a
// block, data blocks of a parcel (x and y alike in the vector-map table).
struct tagBVGridCounts {
    uint32_t x[4];
    uint32_t y[4];
};

struct tagBVLevelRow {
    int lowestLevel;
    int highestLevel;
    int dataLevel;
    tagBVGridCounts counts;
};

// The world square the vector-map grid covers, [-2^25, 2^25] on both axes.
constexpr int32_t kBVWorldHalf = 1 << 25;

class CBVMDTileEnumerator {
public:
    static constexpr int kRowCount = 12;
    static constexpr int kMaxIDs = 500;

    static const tagBVLevelRow& Row(int row);
    // The row whose levels hold level, or -1.
    static int RowOfLevel(int level);
    static _tavin_vi::CVRect WorldRect();

    // Data blocks covering rect at the display level into outIDs. rowOffset picks a coarser
    // (or finer) row than the level's own; the result row must exist. refuseBase refuses a
    // level that is the lowest of its row when rowOffset is 0. margins (first << 24 | second
    // << 16 | third << 8 | fourth) add data blocks: byte 3 on the left, 1 on the right, 2 at
    // the top, 0 at the bottom. outRect, when given, receives the covered rectangle snapped
    // to data blocks. 1 when outIDs is not empty.
    static int EnumerateTiles(int level, const _tavin_vi::CVRect& rect, _tavin_vi::CVArray<CBVDBID>& outIDs, int rowOffset,
                              int refuseBase, uint32_t margins, _tavin_vi::CVRect* outRect);

    // The walk itself over any grid (a city file has its own). Cells are never taken from
    // outside the grid, and the walk ends once kMaxIDs identifiers are held.
    static int GridWalk(int level, const _tavin_vi::CVRect& rect, int row, int baseLevel, int dataLevel, int levelByte,
                        const _tavin_vi::CVRect& gridRect, const tagBVGridCounts& counts, _tavin_vi::CVArray<CBVDBID>& outIDs,
                        uint32_t margins, _tavin_vi::CVRect* outRect);
};

}  // namespace _tavin_framework
