// Sums of heat-map node intensities by grid cell of one zoom, so a tile whose nodes crowd
// its cells adds one sum a cell instead of one intensity a node.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "HeatMapSrc/QXPointQuadTree.h"
#include "HeatMapSrc/TVQHeatMap.h"

namespace sdk {

// The cells of one zoom's grid, numbered over the whole plane: column floor(x / cell), row
// floor(-y / cell), rows from the north as in a tile's grid; a cell holds its west and north
// edges. Each cell's sum starts at 0 and adds its nodes' intensities in the order the quad
// tree's queries visit them, so it is the double a tile's grid cell gets from adding the
// same nodes one by one. Never changes once made.
class QXCellSums {
public:
    struct Cell {
        int32_t column;
        int32_t row;
        double sum;
    };

    // The sums of nodes (in the packed tree's order) in cells of 1 / inverseCell plane
    // units. Null when they would save little: no nodes, or more than one cell for four; and
    // when `obsolete` was raised while they were made (QXGivingUp.h). Nodes whose cell numbers
    // do not fit 32 bits are left out.
    static std::unique_ptr<const QXCellSums> make(std::span<const TVQHeatMapNode> nodes, double inverseCell,
                                                  const std::atomic<bool>* obsolete = nullptr);

    // Hands visit(column, cells), for each column from firstColumn to lastColumn with cells
    // of rows firstRow..lastRow that hold nodes, those cells from the first row on.
    template <class Visit>
    void forEachColumnIn(int64_t firstColumn, int64_t lastColumn, int64_t firstRow, int64_t lastRow,
                         Visit&& visit) const;

    // Whether a node lies on the west edge of a cell of the west or east column with a row
    // from northRow to southRow, or on the north edge of a cell of the north or south row with
    // a column from westColumn to eastColumn: on the lines x = westColumn x cell, x =
    // eastColumn x cell, y = -northRow x cell or y = -southRow x cell between those cells.
    bool hasNodesOnEdges(int64_t westColumn, int64_t eastColumn, int64_t northRow, int64_t southRow) const;

private:
    // A cell with a node on its west edge, its north edge or both.
    struct EdgeCell {
        int32_t column;
        int32_t row;
        bool west;
        bool north;
    };

    std::vector<Cell> cells_;          // by column, then row
    std::vector<EdgeCell> edgeCells_;  // likewise
};

// The cell sums of every zoom 3..19 of one heat map, each made on its first use (by the first
// tile of its zoom) and kept while the heat map lives. Safe to use from any thread.
class QXZoomCellSums {
public:
    // Null where the sums would save little, or where they were given up (see QXCellSums::make):
    // the zoom then has none.
    const QXCellSums* forZoom(int zoom, const QXPointQuadTree& packedTree,
                              const std::atomic<bool>* obsolete = nullptr) const;

private:
    static constexpr int kFirstZoom = 3;
    static constexpr int kZoomCount = 17;
    mutable std::array<std::once_flag, kZoomCount> made_;
    mutable std::array<std::unique_ptr<const QXCellSums>, kZoomCount> sums_;
};

template <class Visit>
void QXCellSums::forEachColumnIn(int64_t firstColumn, int64_t lastColumn, int64_t firstRow, int64_t lastRow,
                                 Visit&& visit) const {
    const auto before = [](const Cell& cell, std::pair<int64_t, int64_t> place) {
        return cell.column != place.first ? cell.column < place.first : cell.row < place.second;
    };
    for (int64_t column = firstColumn; column <= lastColumn; ++column) {
        const auto first = std::lower_bound(cells_.begin(), cells_.end(), std::pair(column, firstRow), before);
        const auto end = std::lower_bound(first, cells_.end(), std::pair(column, lastRow + 1), before);
        if (first != end) visit(column, std::span<const Cell>(first, end));
    }
}

}  // namespace sdk
