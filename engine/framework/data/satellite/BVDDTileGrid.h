// The square image tiles of the satellite and heat-map servers: a level table whose rows
// name a tile size, and the walk that lists the tiles covering a rectangle.
#pragma once

#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

// One row of a tile level table; widths in world units.
struct tagBVDDTileRow {
    int32_t level;
    int32_t lowestDisplayLevel;
    int32_t highestDisplayLevel;
    int32_t tileWidth;
    int32_t tileHeight;
};

// A level table and the data type of its tiles. Tiles are counted on the world square
// -2^25 .. 2^25 on both axes; a tile of a row is 2^(26 - level) units wide.
class CBVDDTileGrid {
public:
    static constexpr int kMaxTiles = 500;
    static constexpr int32_t kWorldHalf = 33554432;

    constexpr CBVDDTileGrid(const tagBVDDTileRow* rows, int rowCount, uint32_t dataType)
        : rows_(rows), rowCount_(rowCount), dataType_(dataType) {}

    // The tiles of the row whose display levels hold level, moved step rows coarser,
    // covering rect: rows from the bottom up, each from left to right, at most 500. The
    // tiles carry the row index as data level, the row's lowest display level as base
    // level, its level as coordinate level, the asked level in the flag byte and as level
    // (the row's highest display level for step > 0). 1 when out holds any (out is emptied
    // first); 0 for a null or empty rect, a level no row shows or a step past the table.
    int GetTileIDs(int level, const _tavin_vi::CVRect* rect, _tavin_vi::CVArray<CBVDBID>& out, int step) const;

    // The row index showing level, or -1.
    int RowOf(int level) const;
    const tagBVDDTileRow& Row(int index) const { return rows_[index]; }
    int RowCount() const { return rowCount_; }
    uint32_t DataType() const { return dataType_; }
    static _tavin_vi::CVRect World() { return {-kWorldHalf, kWorldHalf, kWorldHalf, -kWorldHalf}; }

private:
    const tagBVDDTileRow* rows_;
    int rowCount_;
    uint32_t dataType_;
};

}  // namespace _tavin_framework
