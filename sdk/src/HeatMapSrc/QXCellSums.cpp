#include "HeatMapSrc/QXCellSums.h"

#include <bit>
#include <cmath>

#include "HeatMapSrc/QXGivingUp.h"

namespace sdk {

namespace {

// Whether a cell number (a floored double, or NaN) fits 32 bits.
bool fits(double number) { return number >= INT32_MIN && number <= INT32_MAX; }

// A cell as it is summed: whether nodes lie on its west and north edges too.
struct Summing {
    int32_t column;
    int32_t row;
    double sum = 0;
    bool west = false;
    bool north = false;
};

// The cells met so far, in the order met, found by number through an open-addressed table of
// their places, at most half full. Refuses more than a given count of cells.
class CellsMet {
public:
    explicit CellsMet(size_t most) : most_(most), slots_(std::bit_ceil(2 * most), kEmpty), mask_(slots_.size() - 1) {
        cells_.reserve(std::min(most, size_t(1) << 16));
    }

    // The cell, met now if not before; null when it would be one too many.
    Summing* find(int32_t column, int32_t row) {
        const uint64_t key = uint64_t(uint32_t(column)) << 32 | uint32_t(row);
        for (size_t slot = size_t(key * 0x9E3779B97F4A7C15u >> 32) & mask_;; slot = (slot + 1) & mask_) {
            const uint32_t place = slots_[slot];
            if (place == kEmpty) {
                if (cells_.size() == most_) return nullptr;
                slots_[slot] = uint32_t(cells_.size());
                return &cells_.emplace_back(Summing{column, row});
            }
            Summing& cell = cells_[place];
            if (cell.column == column && cell.row == row) return &cell;
        }
    }
    std::vector<Summing>& cells() { return cells_; }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    size_t most_;
    std::vector<Summing> cells_;
    std::vector<uint32_t> slots_;
    size_t mask_;
};

}  // namespace

std::unique_ptr<const QXCellSums> QXCellSums::make(std::span<const TVQHeatMapNode> nodes, double inverseCell,
                                                   const std::atomic<bool>* obsolete) {
    const size_t mostCells = nodes.size() / 4;
    if (mostCells == 0) return nullptr;  // nothing to save (or a tree not packed yet)
    CellsMet met(mostCells);
    // Nodes near one another in the tree's order often share a cell: the last one is kept at hand.
    Summing* last = nullptr;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (givesUpAt(i, obsolete)) return nullptr;
        const TVQHeatMapNode& node = nodes[i];
        // Exact: inverseCell is a power of two.
        const double x = node.pt.longitude * inverseCell, y = -node.pt.latitude * inverseCell;
        const double column = std::floor(x), row = std::floor(y);
        if (!fits(column) || !fits(row)) continue;
        if (!last || last->column != int32_t(column) || last->row != int32_t(row)) {
            last = met.find(int32_t(column), int32_t(row));
            if (!last) return nullptr;
        }
        last->sum += node.intensity;
        last->west |= x == column;
        last->north |= y == row;
    }
    std::vector<Summing>& cells = met.cells();
    std::sort(cells.begin(), cells.end(), [](const Summing& a, const Summing& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    });
    auto made = std::make_unique<QXCellSums>();
    made->cells_.reserve(cells.size());
    for (const Summing& cell : cells) {
        made->cells_.push_back({cell.column, cell.row, cell.sum});
        if (cell.west || cell.north) made->edgeCells_.push_back({cell.column, cell.row, cell.west, cell.north});
    }
    return made;
}

bool QXCellSums::hasNodesOnEdges(int64_t westColumn, int64_t eastColumn, int64_t northRow, int64_t southRow) const {
    auto cell = std::lower_bound(edgeCells_.begin(), edgeCells_.end(), westColumn,
                                 [](const EdgeCell& edge, int64_t column) { return edge.column < column; });
    for (; cell != edgeCells_.end() && cell->column <= eastColumn; ++cell) {
        const bool onWestOrEast = (cell->column == westColumn || cell->column == eastColumn) && cell->row >= northRow &&
                                  cell->row <= southRow;
        if ((cell->west && onWestOrEast) || (cell->north && (cell->row == northRow || cell->row == southRow)))
            return true;
    }
    return false;
}

const QXCellSums* QXZoomCellSums::forZoom(int zoom, const QXPointQuadTree& packedTree,
                                          const std::atomic<bool>* obsolete) const {
    const int slot = zoom - kFirstZoom;
    if (slot < 0 || slot >= kZoomCount) return nullptr;
    std::call_once(made_[size_t(slot)], [&] {
        // A zoom's cell is 2^(18 - zoom) plane units.
        sums_[size_t(slot)] = QXCellSums::make(packedTree.packedPoints(), std::ldexp(1.0, zoom - 18), obsolete);
    });
    return sums_[size_t(slot)].get();
}

}  // namespace sdk
