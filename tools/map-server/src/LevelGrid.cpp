/*
 * Maps zoom levels to rows of a fixed table and locates data blocks on a square world of side
 * 2*kWorldHalf. Each row splits the world through four nested grids, with counts[d] cells per side
 * at depth d. A data block is a cell at depth 3 named by four indices, each equal to column +
 * row*count within its parent, with rows counted up from the world's bottom. Unit keys write these
 * indices as a decimal string, and decodeUnitKey validates them through dataBlockRect.
 */
#include "map_server/LevelGrid.h"

#include <algorithm>
#include <cstdio>

namespace map_server {
namespace {

const LevelRow kRows[kRowCount] = {
    {16, 22, 18, {128, 8, 8, 8}}, {13, 15, 15, {16, 8, 8, 8}}, {12, 12, 12, {8, 8, 8, 8}}, {11, 11, 11, {4, 8, 8, 8}},
    {10, 10, 10, {2, 8, 8, 8}},   {9, 9, 9, {2, 4, 8, 8}},     {8, 8, 8, {2, 2, 8, 8}},    {7, 7, 7, {2, 1, 8, 8}},
    {6, 6, 6, {2, 1, 4, 8}},      {5, 5, 5, {2, 1, 2, 8}},     {4, 4, 4, {2, 1, 1, 8}},    {3, 3, 3, {2, 1, 1, 4}},
};

// Cell widths at the four depths of a row.
std::array<int64_t, 4> cellWidths(int row) {
    std::array<int64_t, 4> w{};
    int64_t parent = 2 * kWorldHalf;
    // Each depth divides the previous width with integer division. With hypothetical counts {4, 2,
    // 2, 8}, the widths are W/4, W/8, W/16 and W/128, where W is the world width.
    for (int d = 0; d < 4; ++d) parent = w[size_t(d)] = parent / kRows[row].counts[size_t(d)];
    return w;
}

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

const LevelRow& levelRow(int row) { return kRows[row]; }

int rowOfLevel(int level) {
    // The first row whose level range contains the level wins; -1 means none does.
    for (int row = 0; row < kRowCount; ++row)
        if (level >= kRows[row].lowestLevel && level <= kRows[row].highestLevel) return row;
    return -1;
}

int64_t dataBlockWidth(int row) { return cellWidths(row)[3]; }
// The unit is a power of two, e.g. a dataLevel of 16 gives 4.
int64_t localUnit(int row) { return int64_t(1) << (18 - kRows[row].dataLevel); }
int64_t localExtent(int row) { return dataBlockWidth(row) / localUnit(row); }

std::optional<UnitKey> decodeUnitKey(const std::string& key) {
    // "1" + level(2) + block set(>= 4) + 3 x 2 digits
    if (key.size() < 13 || key.size() > 16 || !allDigits(key) || key[0] != '1') return std::nullopt;
    UnitKey out;
    out.level = std::stoi(key.substr(1, 2));
    const int row = rowOfLevel(out.level);
    if (row < 0) return std::nullopt;
    out.block.row = row;
    const size_t n = key.size();
    out.block.index[3] = uint32_t(std::stoul(key.substr(n - 2, 2)));
    out.block.index[2] = uint32_t(std::stoul(key.substr(n - 4, 2)));
    out.block.index[1] = uint32_t(std::stoul(key.substr(n - 6, 2)));
    // The first index takes whatever lies between the level and the last six digits. For example,
    // "1120012030405" gives level 12 and indices 12, 3, 4, 5.
    out.block.index[0] = uint32_t(std::stoul(key.substr(3, n - 9)));
    if (!dataBlockRect(out.block)) return std::nullopt;
    return out;
}

std::string encodeUnitKey(int level, const DataBlock& block) {
    char text[64];
    // Levels above 20 are written as 20. index0 is padded to at least four digits, and the decoder
    // reads the last three fields as exactly two digits each.
    std::snprintf(text, sizeof text, "1%02d%04u%02u%02u%02u", level < 20 ? level : 20, block.index[0], block.index[1],
                  block.index[2], block.index[3]);
    return text;
}

std::optional<Rect> dataBlockRect(const DataBlock& block) {
    if (block.row < 0 || block.row >= kRowCount) return std::nullopt;
    const LevelRow& r = kRows[block.row];
    const auto w = cellWidths(block.row);
    // Starts at the world's bottom-left corner. At each depth the index adds column index%n and
    // row index/n, times that depth's width.
    int64_t x = -kWorldHalf, y = -kWorldHalf;
    for (size_t d = 0; d < 4; ++d) {
        const uint32_t n = r.counts[d];
        if (block.index[d] >= uint64_t(n) * n) return std::nullopt;
        x += int64_t(block.index[d] % n) * w[d];
        y += int64_t(block.index[d] / n) * w[d];
    }
    // The rect reaches one data-block width right and up from (x, y).
    return Rect{x, y + w[3], x + w[3], y};
}

std::vector<DataBlock> dataBlocksCovering(int row, const Rect& area) {
    std::vector<DataBlock> out;
    const LevelRow& r = kRows[row];
    const auto w = cellWidths(row);
    auto cellOf = [&](int64_t v) { return (v + kWorldHalf) / w[3]; };
    const int64_t cells = 2 * kWorldHalf / w[3];
    // Right and top are exclusive, hence the -1, and the range is clamped to the world's cells.
    const int64_t x0 = std::max<int64_t>(0, cellOf(area.left)), x1 = std::min(cells - 1, cellOf(area.right - 1));
    const int64_t y0 = std::max<int64_t>(0, cellOf(area.bottom)), y1 = std::min(cells - 1, cellOf(area.top - 1));
    for (int64_t cy = y0; cy <= y1; ++cy) {
        for (int64_t cx = x0; cx <= x1; ++cx) {
            DataBlock block{row, {}};
            int64_t rx = cx * w[3], ry = cy * w[3];  // from the world's left and bottom
            for (size_t d = 0; d < 4; ++d) {
                // Each depth takes the cell's offset divided by its width, and the remainder
                // passes down to the next, finer depth.
                block.index[d] = uint32_t(rx / w[d] + ry / w[d] * r.counts[d]);
                rx %= w[d];
                ry %= w[d];
            }
            out.push_back(block);
        }
    }
    return out;
}

}  // namespace map_server
