// Making heat-map tiles: the zoom table, maximum intensities, the Gaussian kernel, and one
// 256-pixel tile as a grid of summed intensities, blurred by a separable Gaussian,
// normalised and coloured. Pure functions over an immutable snapshot of one heat map, so
// tiles can be made on a worker while the main thread goes on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "HeatMapSrc/QXCellSums.h"
#include "HeatMapSrc/QXPointQuadTree.h"
#include "HeatMapSrc/QXTile.h"
#include "HeatMapSrc/TVQHeatMap.h"

namespace sdk {

constexpr int kHeatMapTileSize = 256;
// Maximum intensity per zoom, read at index zoom - 1.
constexpr int kMaxIntensityCount = 19;

// Tile width in plane units: 2^(26 - zoom) for zoom 3..19 (256 at zoom 18), 0 for others.
int64_t tileWidthForZoom(int zoom);

// What tile jobs read of one heat map. The service fills it on the main thread, the
// build job adds the quad tree and maxima, and from then on it is only read (the cell sums
// are made once each, under their own flags); a job keeps it alive while it runs, so
// removing the heat map never frees data under a job.
struct QXHeatMapData {
    int radius = 0;
    QXBounds bounds;  // of all nodes
    std::vector<double> kernel;
    std::shared_ptr<const QXColorMap> colorMap;
    std::unique_ptr<QXPointQuadTree> quadTree;
    std::array<double, kMaxIntensityCount> maxIntensities{};
    // The nodes' sums by cell of each zoom, made by the zoom's first tile.
    QXZoomCellSums cellSums;
    // Raised when the heat map is removed or replaced: jobs not yet started make nothing.
    std::atomic<bool> obsolete{false};
};

// The nodes' extent; all zero for no nodes.
QXBounds getBounds(const std::vector<TVQHeatMapNode>& nodes);
// The largest sum of intensities in one bucket of 2 x radius screen pixels when the
// nodes' extent spans screenDim pixels; 0 for no nodes. Nodes with no extent (one node,
// or all at one spot) share one bucket. Anything, soon, once `obsolete` is raised (QXGivingUp.h).
double getMaxValue(const std::vector<TVQHeatMapNode>& nodes, const QXBounds& bounds, int radius, int screenDim,
                   const std::atomic<bool>* obsolete = nullptr);
// getMaxValue at zoom 5..10, spread over the 19 zoom slots (5 below, 10 above).
std::array<double, kMaxIntensityCount> getMaxIntensities(const std::vector<TVQHeatMapNode>& nodes,
                                                         const QXBounds& bounds, int radius,
                                                         const std::atomic<bool>* obsolete = nullptr);
// 2r + 1 weights exp(-i^2 / (2 sd^2)) for i = -r..r; the middle one is 1.
std::vector<double> generateNewKernelWithRadius(int radius, double sd);

// The quad tree and maxima of the nodes: the work of the build job. Left unfinished, soon, once
// the data is obsolete.
void buildHeatMapData(QXHeatMapData& data, const std::vector<TVQHeatMapNode>& nodes);

// Where a tile's grid lies: the tile grown by `radius` pixels on every side, in cells of
// one pixel; gridSize = 256 + 2 x radius.
struct QXTileGeometry {
    QXBounds padded;
    double pad = 0;
    double cell = 0;  // 2^(18 - zoom): a power of two, so 1 / cell is exact
    double inverseCell = 0;
    int gridSize = 0;
};
// Nothing for a zoom outside 3..19 or a radius below 1.
std::optional<QXTileGeometry> tileGeometry(int x, int y, int zoom, int radius);
// The grid cell (column from the west, row from the north) of a point inside the padded
// bounds; a point on the east or south edge goes to the last column or row.
std::pair<int, int> gridCellOf(const QXTileGeometry& geometry, double x, double y);

// Adds the intensity of every node in a tile's padded bounds (the geometry of a tile of the
// zoom; the quad tree built) to its cell of the grid (gridSize x gridSize, cell [i][j] at i x gridSize + j, i the
// column), in the order the quad tree's query visits the nodes; false when there is none.
// Where the zoom's cell sums serve the tile, its cells take their sums instead: each holds
// the same double either way.
bool gatherNodes(const QXHeatMapData& data, int zoom, const QXTileGeometry& geometry, std::vector<double>& grid);

// Colour-map entries of the 256 x 256 result, rows from the north: 999 at the maximum and
// above, 0 for nothing (and everywhere when the maximum is not above 0).
std::vector<uint16_t> colorize(const std::vector<double>& result, double maxIntensity);

// Makes tiles one at a time, keeping its working storage from one tile to the next (fresh
// blocks of this size cost more in page faults than the blur itself). Use one per thread.
class QXTileMaker {
public:
    // The tile, or null when nothing is to be drawn there: a negative index, a zoom
    // outside 3..19, no quad tree yet, or no node near enough to colour it.
    std::shared_ptr<QXTile> makeTileWithX(const QXHeatMapData& data, int x, int y, int zoom);

    // The separable blur of a gridSize x gridSize grid (cell [i][j] at i x gridSize + j,
    // i the column) with a kernel of 2r + 1 weights, gridSize = 256 + 2r: the 256 x 256
    // inner result, value of column u and row v at u x 256 + v, valid until the next call.
    // Skips empty cells; sums in the same order whichever way it goes, so results do not
    // depend on the grid's density.
    const std::vector<double>& convolve(const std::vector<double>& grid, const std::vector<double>& kernel);

private:
    std::vector<double> grid_;
    std::vector<double> buffer_;
    std::vector<double> result_;
    std::vector<int> filled_;
};

}  // namespace sdk
