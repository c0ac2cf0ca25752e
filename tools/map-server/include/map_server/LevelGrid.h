// The vector-map level table as the server sees it: rows, data-block rectangles and the unit
// keys clients send in "c" lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace map_server {

// World rectangle, y growing upwards: top > bottom.
struct Rect {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
    bool intersects(const Rect& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
};

struct LevelRow {
    int lowestLevel;
    int highestLevel;
    int dataLevel;
    std::array<uint32_t, 4> counts;  // block sets, blocks, parcels, data blocks per axis
};

constexpr int64_t kWorldHalf = int64_t(1) << 25;
constexpr int kRowCount = 12;

const LevelRow& levelRow(int row);
// The row showing a display level, or -1.
int rowOfLevel(int level);
// Width of a data block of the row in world units; one local unit is 2^(18 - data level).
int64_t dataBlockWidth(int row);
int64_t localUnit(int row);
// Highest local coordinate across a data block: 1024 for rows 0 and 1, 256 for the others.
int64_t localExtent(int row);

// A data block: its row and its four index numbers (block set, block, parcel, data block).
struct DataBlock {
    int row = 0;
    std::array<uint32_t, 4> index{};
    bool operator==(const DataBlock&) const = default;
};

// A unit key of a "c" list: "1", the level (two digits, at most 20), the block set (four or
// more digits), then block, parcel and data block (two digits each), read from the right.
struct UnitKey {
    int level = 0;
    DataBlock block;
};
std::optional<UnitKey> decodeUnitKey(const std::string& key);
std::string encodeUnitKey(int level, const DataBlock& block);

// The block's world rectangle; empty for index numbers outside the row's grid.
std::optional<Rect> dataBlockRect(const DataBlock& block);
// The data blocks of a row that meet a rectangle, row by row from the bottom.
std::vector<DataBlock> dataBlocksCovering(int row, const Rect& area);

}  // namespace map_server
