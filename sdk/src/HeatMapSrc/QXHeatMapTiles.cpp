#include "HeatMapSrc/QXHeatMapTiles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "HeatMapSrc/QXGivingUp.h"
#include "foundation/Sanitizers.h"

namespace sdk {

namespace {

constexpr int kMinZoom = 3;
constexpr int kMaxZoom = 19;
constexpr int kTile = kHeatMapTileSize;
constexpr int kLastEntry = TVQGradient::kColorMapSize - 1;

// The blur passes are built for wider vector units too and chosen when the program starts
// (the sums keep their order: no fused multiply-add, see CMakeLists.txt). Not under
// ThreadSanitizer, whose instrumented choosers would run before its runtime is up.
#if defined(__x86_64__) && !defined(MIRAVEL_THREAD_CHECKED)
#define MIRAVEL_WIDE_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define MIRAVEL_WIDE_VECTORS
#endif

// out[t] += weight x in[t]: the one loop both blur passes spend their time in.
inline __attribute__((always_inline)) void addScaled(double* __restrict out, const double* __restrict in,
                                                     double weight, int count) {
    for (int t = 0; t < count; ++t) out[t] += in[t] * weight;
}

// Where each grid column's filled cells lie (QXColumnCells), thin columns' rows listed in cells.
void findFilledCells(const std::vector<double>& grid, int n, std::vector<QXColumnCells>& columns,
                     std::vector<int>& cells) {
    columns.assign(size_t(n), QXColumnCells{});
    cells.clear();
    for (int i = 0; i < n; ++i) {
        const double* column = grid.data() + size_t(i) * size_t(n);
        const auto count = int(n - std::count(column, column + n, 0.0));
        if (count == 0) continue;
        QXColumnCells& c = columns[size_t(i)];
        c.count = count;
        int last = n - 1;
        while (column[c.first] == 0) ++c.first;  // the column's filled cells stop both
        while (column[last] == 0) --last;
        c.span = last - c.first + 1;
        if (count * 4 >= c.span) continue;
        c.list = int(cells.size());
        for (int j = c.first; j <= last; ++j)
            if (column[j] != 0) cells.push_back(j);
    }
}

// The blur, one tile row at a time. First every grid column i within r of row m spreads
// into the row's buffer (m = r .. r + 255, as the tile lies in the grid), each buffer cell
// gathering its terms in increasing i. Then every filled buffer cell j spreads along the row
// into the result cells within r of it that belong to the tile, each result cell gathering
// its terms in increasing j: a thin row cell by cell, a full one tap by tap, each tap (offset
// d = j - u) one run over the whole result row, which keeps the order in j and adds 0 for
// empty cells. The row's buffer stays in the first-level cache between the two.
MIRAVEL_WIDE_VECTORS void blurTileRows(const std::vector<double>& grid, const std::vector<double>& kernel, int r,
                                       int n, const std::vector<QXColumnCells>& columns, const std::vector<int>& cells,
                                       std::vector<double>& row, std::vector<double>& result) {
    row.resize(size_t(n));
    for (int m = r; m < r + kTile; ++m) {
        std::fill(row.begin(), row.end(), 0.0);
        for (int i = m - r; i <= m + r; ++i) {
            const QXColumnCells& c = columns[size_t(i)];
            if (c.count == 0) continue;
            const double* column = grid.data() + size_t(i) * size_t(n);
            const double weight = kernel[size_t(m - i + r)];
            if (c.list < 0) {
                addScaled(row.data() + c.first, column + c.first, weight, c.span);
                continue;
            }
            const int* list = cells.data() + c.list;
            for (int f = 0; f < c.count; ++f) row[size_t(list[f])] += column[list[f]] * weight;
        }

        double* out = result.data() + size_t(m - r) * kTile;
        const auto filled = size_t(n - std::count(row.begin(), row.end(), 0.0));
        if (filled == 0) continue;
        if (filled * 4 >= kTile) {
            for (int d = -r; d <= r; ++d) addScaled(out, row.data() + r + d, kernel[size_t(r - d)], kTile);
            continue;
        }
        for (int j = 0; j < n; ++j) {
            if (row[size_t(j)] == 0) continue;
            const int from = std::max(j - r, r);
            const int to = std::min(j + r, r + kTile - 1);
            addScaled(out + (from - r), kernel.data() + (from - j + r), row[size_t(j)], to - from + 1);
        }
    }
}

// The colour-map entries of one column of the result (see colorize), built for the wider
// vector units as the blur is: floor has no instruction of its own below SSE 4.1.
MIRAVEL_WIDE_VECTORS void colorizeColumn(const double* values, double maxIntensity, uint16_t* column) {
    const double factor = kLastEntry / maxIntensity;
    for (int v = 0; v < kTile; ++v) {
        // The maximum itself takes the last entry even where factor x value rounds
        // below it (999 / 13 x 13 < 999); NaN and non-positive values stay 0. Choices
        // between doubles, so the loop needs no branch.
        const double floored = std::floor(factor * values[v]);
        const double scaled = values[v] >= maxIntensity ? double(kLastEntry) : floored;
        column[v] = uint16_t(scaled > 0 ? std::min<double>(scaled, kLastEntry) : 0.0);
    }
}

// Whether a tile's grid cells are cells of the zoom's sums. A node's grid column is
// floor((x - minX) / cell) and its row floor((maxY - y) / cell), which are its cell numbers
// less those of the grid's first column and row when both differences are exact for every
// node of the padded tile; Sterbenz' lemma promises that when the padded tile's far edges lie
// at most twice as far from 0 as its near ones (every tile from the third column and row on).
// The cell numbers must fit 32 bits as well.
bool cellsAreSumCells(const QXTileGeometry& g) {
    const QXBounds& p = g.padded;
    const double limit = double(INT32_MAX) - g.gridSize;
    return p.minX() > 0 && p.maxX() <= 2 * p.minX() && p.minY() > 0 && p.maxY() <= 2 * p.minY() &&
           p.maxX() * g.inverseCell < limit && p.maxY() * g.inverseCell < limit;
}

}  // namespace

int64_t tileWidthForZoom(int zoom) {
    if (zoom < kMinZoom || zoom > kMaxZoom) return 0;
    return int64_t(1) << (26 - zoom);
}

QXBounds getBounds(const std::vector<TVQHeatMapNode>& nodes) {
    if (nodes.empty()) return {};
    QXBounds b{nodes[0].pt, nodes[0].pt};
    for (const TVQHeatMapNode& node : nodes) {
        b.southWest.latitude = std::min(b.southWest.latitude, node.pt.latitude);
        b.southWest.longitude = std::min(b.southWest.longitude, node.pt.longitude);
        b.northEast.latitude = std::max(b.northEast.latitude, node.pt.latitude);
        b.northEast.longitude = std::max(b.northEast.longitude, node.pt.longitude);
    }
    return b;
}

double getMaxValue(const std::vector<TVQHeatMapNode>& nodes, const QXBounds& bounds, int radius, int screenDim,
                   const std::atomic<bool>* obsolete) {
    if (nodes.empty() || radius < 1) return 0;
    const int buckets = screenDim / (2 * radius);
    const double extent = std::max(bounds.maxX() - bounds.minX(), bounds.maxY() - bounds.minY());
    const double scale = extent > 0 ? buckets / extent : 0;

    std::unordered_map<uint64_t, double> sums;
    sums.reserve(std::min(nodes.size(), size_t(1) << 20));
    double max = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (givesUpAt(i, obsolete)) return max;
        const TVQHeatMapNode& node = nodes[i];
        const auto column = uint32_t(int(scale * (node.pt.longitude - bounds.minX())));
        const auto row = uint32_t(int(scale * (node.pt.latitude - bounds.minY())));
        double& sum = sums[uint64_t(column) << 32 | row];
        sum += node.intensity;
        max = std::max(max, sum);
    }
    return max;
}

std::array<double, kMaxIntensityCount> getMaxIntensities(const std::vector<TVQHeatMapNode>& nodes,
                                                         const QXBounds& bounds, int radius,
                                                         const std::atomic<bool>* obsolete) {
    std::array<double, kMaxIntensityCount> maxima{};
    for (int zoom = 5; zoom <= 10; ++zoom) {
        const double value = getMaxValue(nodes, bounds, radius, int(std::pow(2.0, zoom - 3) * 1280), obsolete);
        if (zoom == 5) std::fill(maxima.begin(), maxima.begin() + 6, value);
        if (zoom > 5) maxima[size_t(zoom)] = value;
        if (zoom == 10) std::fill(maxima.begin() + 11, maxima.end(), value);
    }
    return maxima;
}

std::vector<double> generateNewKernelWithRadius(int radius, double sd) {
    if (radius < 0) return {};
    std::vector<double> kernel(size_t(2 * radius + 1));
    for (int i = -radius; i <= radius; ++i) kernel[size_t(i + radius)] = std::exp(-double(i * i) / (2 * sd * sd));
    return kernel;
}

void buildHeatMapData(QXHeatMapData& data, const std::vector<TVQHeatMapNode>& nodes) {
    data.quadTree = std::make_unique<QXPointQuadTree>(data.bounds);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (givesUpAt(i, &data.obsolete)) return;
        data.quadTree->insert(nodes[i]);
    }
    data.quadTree->pack();
    data.maxIntensities = getMaxIntensities(nodes, data.bounds, data.radius, &data.obsolete);
}

std::optional<QXTileGeometry> tileGeometry(int x, int y, int zoom, int radius) {
    const int64_t width = tileWidthForZoom(zoom);
    if (width == 0 || radius < 1) return std::nullopt;
    const double t = double(width);
    QXTileGeometry g;
    g.pad = t * radius / kTile;
    g.padded.southWest = {y * t - g.pad, x * t - g.pad};
    g.padded.northEast = {(y + 1.0) * t + g.pad, (x + 1.0) * t + g.pad};
    g.gridSize = kTile + 2 * radius;
    g.cell = (t + 2 * g.pad) / g.gridSize;
    g.inverseCell = 1 / g.cell;
    return g;
}

std::pair<int, int> gridCellOf(const QXTileGeometry& g, double x, double y) {
    const int last = g.gridSize - 1;
    // Multiplying by the exact inverse gives the quotient bit for bit, without a division
    // per node.
    const int column = std::min(int((x - g.padded.minX()) * g.inverseCell), last);
    const int row = std::min(int((g.padded.maxY() - y) * g.inverseCell), last);
    return {column, row};
}

bool gatherNodes(const QXHeatMapData& data, int zoom, const QXTileGeometry& g, std::vector<double>& grid) {
    const auto n = size_t(g.gridSize);
    bool any = false;
    if (cellsAreSumCells(g)) {
        // The plane's numbers of the grid's first column and of its first row's north edge: a
        // cell's grid column is its column less the first, its grid row its row plus the edge's.
        const auto firstColumn = int64_t(g.padded.minX() * g.inverseCell);
        const auto northEdge = int64_t(g.padded.maxY() * g.inverseCell);
        const int64_t last = g.gridSize - 1;
        const QXCellSums* sums = data.cellSums.forZoom(zoom, *data.quadTree, &data.obsolete);
        // A node on an edge of the padded tile may be left out by the query or not, as the
        // quad tree's quarters fall: such tiles go node by node.
        if (sums && !sums->hasNodesOnEdges(firstColumn, firstColumn + last + 1, -northEdge, last + 1 - northEdge)) {
            const auto addColumn = [&](int64_t column, std::span<const QXCellSums::Cell> cells) {
                const int64_t rowZero = (column - firstColumn) * int64_t(n) + northEdge;
                for (const QXCellSums::Cell& cell : cells) grid[size_t(rowZero + cell.row)] += cell.sum;
                any = true;
            };
            sums->forEachColumnIn(firstColumn, firstColumn + last, -northEdge, last - northEdge, addColumn);
            return any;
        }
    }
    data.quadTree->forEachPointInBound(g.padded, [&](const TVQHeatMapNode& node) {
        const auto [column, row] = gridCellOf(g, node.pt.longitude, node.pt.latitude);
        grid[size_t(column) * n + size_t(row)] += node.intensity;
        any = true;
    });
    return any;
}

std::vector<uint16_t> colorize(const std::vector<double>& result, double maxIntensity) {
    std::vector<uint16_t> entries(size_t(kTile) * kTile, 0);
    // No maximum to scale by (no nodes, or a broken one): nothing is coloured.
    if (!(maxIntensity > 0) || result.size() != entries.size()) return entries;
    // Column by column, as the result lies, then into the tile's rows, eight columns at a time
    // (a run of 16 bytes in each row).
    constexpr int kColumns = 8;
    std::array<std::array<uint16_t, kTile>, kColumns> columns;
    for (int u = 0; u < kTile; u += kColumns) {
        for (int k = 0; k < kColumns; ++k)
            colorizeColumn(result.data() + size_t(u + k) * kTile, maxIntensity, columns[size_t(k)].data());
        for (int v = 0; v < kTile; ++v) {
            uint16_t* row = entries.data() + size_t(v) * kTile + size_t(u);
            for (int k = 0; k < kColumns; ++k) row[k] = columns[size_t(k)][size_t(v)];
        }
    }
    return entries;
}

std::shared_ptr<QXTile> QXTileMaker::makeTileWithX(const QXHeatMapData& data, int x, int y, int zoom) {
    if (x < 0 || y < 0 || !data.quadTree || !data.colorMap) return nullptr;
    const std::optional<QXTileGeometry> geometry = tileGeometry(x, y, zoom, data.radius);
    if (!geometry || data.kernel.size() != size_t(geometry->gridSize - kTile + 1)) return nullptr;
    const QXTileGeometry& g = *geometry;

    QXBounds reach = data.bounds;
    reach.southWest.latitude -= g.pad;
    reach.southWest.longitude -= g.pad;
    reach.northEast.latitude += g.pad;
    reach.northEast.longitude += g.pad;
    if (!QXPointQuadTree::isBounds(g.padded, reach)) return nullptr;

    grid_.assign(size_t(g.gridSize) * size_t(g.gridSize), 0.0);
    if (!gatherNodes(data, zoom, g, grid_)) return nullptr;

    const std::vector<double>& result = convolve(grid_, data.kernel);
    return std::make_shared<QXTile>(kTile, kTile, data.colorMap,
                                    colorize(result, data.maxIntensities[size_t(zoom - 1)]));
}

const std::vector<double>& QXTileMaker::convolve(const std::vector<double>& grid, const std::vector<double>& kernel) {
    const int r = int(kernel.size() / 2);
    const int n = kTile + 2 * r;
    result_.assign(size_t(kTile) * kTile, 0.0);
    if (kernel.size() % 2 == 0 || grid.size() != size_t(n) * size_t(n)) return result_;
    findFilledCells(grid, n, columns_, cells_);
    blurTileRows(grid, kernel, r, n, columns_, cells_, row_, result_);
    return result_;
}

}  // namespace sdk
