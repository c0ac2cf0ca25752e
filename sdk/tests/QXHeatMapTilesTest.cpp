// Tile making without threads: the quad tree, the zoom table and maxima, the grid's
// cells, the blur against a plain rendering of its two passes, colouring, and the tile
// handed over as premultiplied bytes.
#include "HeatMapSrc/QXHeatMapTiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "HeatMapTestSupport.h"
#include "vi/vos/VMem.h"

using namespace sdk;

namespace {

QXBounds boundsOf(double minX, double minY, double maxX, double maxY) { return {{maxY, maxX}, {minY, minX}}; }

TVQHeatMapNode nodeAt(double x, double y, double intensity = 1) { return {{y, x}, intensity}; }

std::vector<std::tuple<double, double, double>> sortedPoints(const std::vector<TVQHeatMapNode>& nodes) {
    std::vector<std::tuple<double, double, double>> out;
    for (const auto& n : nodes) out.emplace_back(n.pt.longitude, n.pt.latitude, n.intensity);
    std::sort(out.begin(), out.end());
    return out;
}

// A heat map's snapshot as the service completes it.
std::shared_ptr<QXHeatMapData> dataOf(const std::vector<TVQHeatMapNode>& nodes, int radius, double opacity = 0.6) {
    auto data = std::make_shared<QXHeatMapData>();
    data->radius = radius;
    data->bounds = getBounds(nodes);
    data->kernel = generateNewKernelWithRadius(radius, radius / 3.0);
    auto colorMap = std::make_shared<QXColorMap>();
    TVQGradient().generateColorMap(opacity, colorMap.get());
    data->colorMap = colorMap;
    buildHeatMapData(*data, nodes);
    return data;
}

// The two passes exactly as written: cell by cell, skipping empty cells.
std::vector<double> plainConvolve(const std::vector<double>& g, const std::vector<double>& k) {
    const int r = int(k.size() / 2);
    const int n = 256 + 2 * r;
    std::vector<double> b(size_t(n) * n, 0.0), result(256 * 256, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double v = g[size_t(i) * n + j];
            if (v == 0) continue;
            for (int m = std::max(i - r, r); m <= std::min(i + r, r + 255); ++m) b[size_t(m) * n + j] += v * k[m - i + r];
        }
    for (int m = r; m <= r + 255; ++m)
        for (int j = 0; j < n; ++j) {
            const double v = b[size_t(m) * n + j];
            if (v == 0) continue;
            for (int c = std::max(j - r, r); c <= std::min(j + r, r + 255); ++c)
                result[size_t(m - r) * 256 + (c - r)] += v * k[c - j + r];
        }
    return result;
}

// A tile's grid made node by node, in the order the quad tree's query hands them over.
std::vector<double> gridNodeByNode(const QXHeatMapData& data, const QXTileGeometry& g) {
    const auto n = size_t(g.gridSize);
    std::vector<double> grid(n * n, 0.0);
    data.quadTree->forEachPointInBound(g.padded, [&](const TVQHeatMapNode& node) {
        const auto [column, row] = gridCellOf(g, node.pt.longitude, node.pt.latitude);
        grid[size_t(column) * n + size_t(row)] += node.intensity;
    });
    return grid;
}

// gatherNodes gives every tile of the zoom from (firstX, firstY) to (lastX, lastY) the grid
// made node by node, exactly.
void expectGridsNodeByNode(const QXHeatMapData& data, int zoom, int firstX, int lastX, int firstY, int lastY) {
    for (int x = firstX; x <= lastX; ++x) {
        for (int y = firstY; y <= lastY; ++y) {
            SCOPED_TRACE(::testing::Message() << "r " << data.radius << ", tile " << x << " " << y << " " << zoom);
            const QXTileGeometry g = *tileGeometry(x, y, zoom, data.radius);
            const std::vector<double> want = gridNodeByNode(data, g);
            std::vector<double> grid(want.size(), 0.0);
            const bool any = std::count(want.begin(), want.end(), 0.0) < ptrdiff_t(want.size());
            EXPECT_EQ(gatherNodes(data, zoom, g, grid), any);
            ASSERT_EQ(grid, want);
        }
    }
}

}  // namespace

TEST(QXPointQuadTree, FindsExactlyTheNodesInsideAQuery) {
    const QXBounds world = boundsOf(0, 0, 1000, 1000);
    QXPointQuadTree tree(world);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(0, 1000);
    std::vector<TVQHeatMapNode> all;
    for (int i = 0; i < 3000; ++i) {
        all.push_back(nodeAt(coordinate(random), coordinate(random), i));  // intensities tell nodes apart
        ASSERT_TRUE(tree.insert(all.back()));
    }
    all.push_back(nodeAt(1000, 0, -1));  // on the edge: inside
    ASSERT_TRUE(tree.insert(all.back()));
    EXPECT_FALSE(tree.insert(nodeAt(1000.5, 10)));
    EXPECT_FALSE(tree.insert(nodeAt(10, -0.5)));
    ASSERT_NE(tree.northEast(), nullptr);
    EXPECT_EQ(tree.points().size(), QXPointQuadTree::kNodeCapacity);

    std::vector<QXBounds> queries;
    std::vector<std::vector<TVQHeatMapNode>> answers;
    for (int q = 0; q < 200; ++q) {
        double x1 = coordinate(random), x2 = coordinate(random), y1 = coordinate(random), y2 = coordinate(random);
        queries.push_back(boundsOf(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
        std::vector<TVQHeatMapNode> expected;
        for (const auto& n : all)
            if (queries.back().containsPoint(n.pt.longitude, n.pt.latitude)) expected.push_back(n);
        answers.push_back(tree.pointsInBound(queries.back()));
        EXPECT_EQ(sortedPoints(answers.back()), sortedPoints(expected));
    }
    queries.push_back(boundsOf(-10, -10, 2000, 2000));
    answers.push_back(tree.pointsInBound(queries.back()));
    EXPECT_EQ(answers.back().size(), all.size());
    EXPECT_TRUE(tree.pointsInBound(boundsOf(1001, 0, 2000, 1000)).empty());

    // Packed, the tree answers the same nodes in the same order, and takes no more.
    tree.pack();
    for (size_t q = 0; q < queries.size(); ++q) {
        const auto packed = tree.pointsInBound(queries[q]);
        ASSERT_EQ(packed.size(), answers[q].size());
        for (size_t i = 0; i < packed.size(); ++i) ASSERT_EQ(packed[i].intensity, answers[q][i].intensity) << q;
    }
    EXPECT_EQ(tree.points().size(), QXPointQuadTree::kNodeCapacity);
    EXPECT_FALSE(tree.insert(nodeAt(500, 500)));
}

TEST(QXPointQuadTree, QuartersAndStrictOverlap) {
    QXPointQuadTree tree(boundsOf(0, 0, 100, 40));
    tree.subdivide();
    const auto expectBounds = [](const QXPointQuadTree* child, double minX, double minY, double maxX, double maxY) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->bound().minX(), minX);
        EXPECT_EQ(child->bound().minY(), minY);
        EXPECT_EQ(child->bound().maxX(), maxX);
        EXPECT_EQ(child->bound().maxY(), maxY);
    };
    expectBounds(tree.northWest(), 0, 20, 50, 40);
    expectBounds(tree.northEast(), 50, 20, 100, 40);
    expectBounds(tree.southWest(), 0, 0, 50, 20);
    expectBounds(tree.southEast(), 50, 0, 100, 20);

    EXPECT_TRUE(QXPointQuadTree::isBounds(boundsOf(0, 0, 10, 10), boundsOf(9, 9, 20, 20)));
    EXPECT_FALSE(QXPointQuadTree::isBounds(boundsOf(0, 0, 10, 10), boundsOf(10, 0, 20, 10)));  // edges touch
    EXPECT_FALSE(QXPointQuadTree::isBounds(boundsOf(0, 0, 10, 10), boundsOf(0, 10, 10, 20)));
}

TEST(QXPointQuadTree, ManyNodesAtOneSpotFit) {
    // Splitting cannot separate them; the deepest node keeps them all.
    QXPointQuadTree tree(boundsOf(5, 5, 5, 5));
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(tree.insert(nodeAt(5, 5)));
    EXPECT_EQ(tree.pointsInBound(boundsOf(0, 0, 10, 10)).size(), 500u);
}

TEST(QXHeatMapTiles, ZoomTableKernelAndMaxima) {
    EXPECT_EQ(tileWidthForZoom(3), 8388608);
    EXPECT_EQ(tileWidthForZoom(10), 65536);
    EXPECT_EQ(tileWidthForZoom(18), 256);
    EXPECT_EQ(tileWidthForZoom(19), 128);
    EXPECT_EQ(tileWidthForZoom(2), 0);
    EXPECT_EQ(tileWidthForZoom(20), 0);

    const std::vector<double> kernel = generateNewKernelWithRadius(10, 10 / 3.0);
    ASSERT_EQ(kernel.size(), 21u);
    EXPECT_EQ(kernel[10], 1.0);
    EXPECT_NEAR(kernel[0], std::exp(-4.5), 1e-15);
    EXPECT_DOUBLE_EQ(kernel[20], kernel[0]);

    // One node, or several at one spot: no extent to divide by; every zoom has its sum.
    for (const auto& nodes : {std::vector<TVQHeatMapNode>{nodeAt(12e6, 4e6, 3)},
                              std::vector<TVQHeatMapNode>{nodeAt(12e6, 4e6, 2), nodeAt(12e6, 4e6, 5)}}) {
        const auto maxima = getMaxIntensities(nodes, getBounds(nodes), 10);
        for (double m : maxima) EXPECT_EQ(m, nodes.size() == 1 ? 3 : 7);
    }
    // Collinear nodes have an extent in one direction only.
    const std::vector<TVQHeatMapNode> line{nodeAt(0, 0, 2), nodeAt(1, 0, 3), nodeAt(1000, 0, 1)};
    EXPECT_EQ(getMaxValue(line, getBounds(line), 10, 5120), 5);  // 256 buckets: the first two share one
    EXPECT_EQ(getMaxValue({}, QXBounds{}, 10, 5120), 0);

    // Zoom z reads slot z - 1: m(5) up to zoom 6, m(10) from zoom 11.
    std::vector<TVQHeatMapNode> spread;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(0, 1e5);
    for (int i = 0; i < 4000; ++i) spread.push_back(nodeAt(coordinate(random), coordinate(random)));
    const QXBounds b = getBounds(spread);
    const auto maxima = getMaxIntensities(spread, b, 10);
    for (int slot = 0; slot < kMaxIntensityCount; ++slot) {
        const int zoom = std::clamp(slot, 5, 10);
        EXPECT_EQ(maxima[size_t(slot)], getMaxValue(spread, b, 10, int(std::pow(2, zoom - 3) * 1280))) << slot;
    }
    EXPECT_GT(maxima[5], maxima[10]);
}

TEST(QXHeatMapTiles, GridCellsOfATileAtZoom18) {
    const auto g = tileGeometry(3, 2, 18, 10);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->pad, 10);
    EXPECT_EQ(g->gridSize, 276);
    EXPECT_EQ(g->cell, 1);
    EXPECT_EQ(g->padded.minX(), 3 * 256 - 10);
    EXPECT_EQ(g->padded.maxY(), 3 * 256 + 10);

    EXPECT_EQ(gridCellOf(*g, g->padded.minX(), g->padded.maxY()), std::make_pair(0, 0));  // top edge: row 0
    EXPECT_EQ(gridCellOf(*g, g->padded.maxX(), g->padded.minY()), std::make_pair(275, 275));  // 276 lowered
    EXPECT_EQ(gridCellOf(*g, 3 * 256 + 100.5, 2 * 256 + 50.5), std::make_pair(110, 215));

    EXPECT_EQ(tileGeometry(1, 1, 19, 11)->pad, 5.5);
    // A cell is one pixel, a power of two in plane units, so cells are found by multiplying.
    for (int zoom = 3; zoom <= 19; ++zoom)
        for (int r = 10; r <= 50; ++r) {
            const auto z = tileGeometry(7, 9, zoom, r);
            ASSERT_EQ(z->cell, std::ldexp(1.0, 18 - zoom)) << zoom << " " << r;
            ASSERT_EQ(z->cell * z->inverseCell, 1.0);
        }
    EXPECT_FALSE(tileGeometry(0, 0, 20, 10));
}

TEST(QXHeatMapTiles, CellSumsGiveTheGridNodeByNodeGives) {
    // Nodes crowd a patch around a corner of tiles of zoom 13 (cells of 32 plane units, 8192 a
    // tile), with intensities of many bits, so sums taken in another order would differ: at
    // random places; on cell edges away from the tiles' edges; a pile at one place on the west
    // edge of a padded tile, deeper than the quad tree splits; and some on the east and south
    // edges of padded tiles, whose nodes a tile lowers into its last column or row. Every tile
    // of zooms 12 to 14 over the patch is gathered both ways; zoom 14 has too many cells for
    // sums, and tiles whose edges meet nodes go node by node.
    const double cornerX = 500 * 8192.0, cornerY = 200 * 8192.0, half = 1200;
    std::mt19937 random(29);
    std::uniform_real_distribution<double> offset(-half, half), weight(1, 3);
    std::vector<TVQHeatMapNode> nodes;
    for (int i = 0; i < 30000; ++i)
        nodes.push_back(nodeAt(cornerX + offset(random), cornerY + offset(random), weight(random)));
    std::uniform_int_distribution<int> step(0, 9);
    for (int i = 0; i < 3000; ++i)
        nodes.push_back(nodeAt(cornerX - 1184 + 32 * step(random), cornerY + 416 + 32 * step(random), weight(random)));
    for (int radius : {12, 50}) {
        std::vector<TVQHeatMapNode> all = nodes;
        const double pad = radius * 32.0;
        for (int i = 0; i < 100; ++i) all.push_back(nodeAt(cornerX - pad, cornerY - 1000.25, weight(random)));
        for (int i = 0; i < 20; ++i) {
            // On the east edge of tile (499, 199) and the south edge of tile (499, 200).
            all.push_back(nodeAt(cornerX + pad, cornerY - 3 - offset(random) / 2, weight(random)));
            all.push_back(nodeAt(cornerX - 5 - offset(random) / 2, cornerY - pad, weight(random)));
        }
        const auto data = dataOf(all, radius);
        ASSERT_NE(data->cellSums.forZoom(13, *data->quadTree), nullptr);
        ASSERT_EQ(data->cellSums.forZoom(14, *data->quadTree), nullptr);
        for (int zoom = 12; zoom <= 14; ++zoom) {
            const double width = double(tileWidthForZoom(zoom));
            expectGridsNodeByNode(*data, zoom, int((cornerX - 2 * half) / width), int((cornerX + 2 * half) / width),
                                  int((cornerY - 2 * half) / width), int((cornerY + 2 * half) / width));
        }
    }
    // Near the plane's origin the first tiles' padded edges lie below 0, where x - minX and
    // maxY - y round: a node just short of a cell edge lands a column or row further than
    // its cell's number says.
    const double justBelowOne = std::nextafter(1.0, 0.0);
    std::vector<TVQHeatMapNode> nearOrigin;
    for (int i = 0; i < 50; ++i) {
        nearOrigin.push_back(nodeAt(justBelowOne, 300.5, 1 + i % 3));
        nearOrigin.push_back(nodeAt(300.5, justBelowOne, 1 + i % 3));
        nearOrigin.push_back(nodeAt(justBelowOne, justBelowOne, 1 + i % 3));
    }
    const auto data = dataOf(nearOrigin, 10);
    ASSERT_NE(data->cellSums.forZoom(18, *data->quadTree), nullptr);
    expectGridsNodeByNode(*data, 18, 0, 2, 0, 2);
}

// Work for a heat map that was removed or replaced ends at its next look at the flag (here its
// first): the index and maxima stay unmade, and a zoom's cell sums are not made where a heat map
// still shown gets them.
TEST(QXHeatMapTiles, WorkForAnObsoleteHeatMapGivesUp) {
    const std::vector<TVQHeatMapNode> crowd(4000, nodeAt(300.5, 300.5));   // one cell: sums pay
    QXHeatMapData retired;
    retired.radius = 10;
    retired.bounds = getBounds(crowd);
    retired.obsolete = true;
    buildHeatMapData(retired, crowd);
    EXPECT_TRUE(retired.quadTree->points().empty());
    EXPECT_EQ(retired.maxIntensities, (std::array<double, kMaxIntensityCount>{}));

    const auto shown = dataOf(crowd, 10);
    ASSERT_NE(shown->cellSums.forZoom(18, *shown->quadTree, &shown->obsolete), nullptr);
    shown->obsolete = true;   // retired once built, before a tile looked at zoom 17
    EXPECT_EQ(shown->cellSums.forZoom(17, *shown->quadTree, &shown->obsolete), nullptr);
    const auto fresh = dataOf(crowd, 10);
    EXPECT_NE(fresh->cellSums.forZoom(17, *fresh->quadTree), nullptr);
}

TEST(QXHeatMapTiles, BlurMatchesThePlainPassesExactly) {
    std::mt19937 random(11);
    QXTileMaker maker;  // one maker for every case: its storage is reused
    for (int r : {10, 12, 50}) {
        const int n = 256 + 2 * r;
        const std::vector<double> kernel = generateNewKernelWithRadius(r, r / 3.0);
        for (int fill : {30, 3000, n * n}) {  // thin, medium and full grids
            SCOPED_TRACE(::testing::Message() << "r " << r << ", cells " << fill);
            std::vector<double> grid(size_t(n) * n, 0.0);
            std::uniform_int_distribution<int> cell(0, n * n - 1);
            for (int i = 0; i < fill; ++i) grid[size_t(cell(random))] += 1 + i % 7;
            ASSERT_EQ(maker.convolve(grid, kernel), plainConvolve(grid, kernel));
        }
    }
}

TEST(QXHeatMapTiles, ColouringScalesByTheMaximum) {
    std::vector<double> result(256 * 256, 0.0);
    result[5 * 256 + 9] = 10;       // column 5, row 9
    result[6 * 256 + 9] = 20;       // above the maximum
    result[7 * 256 + 9] = 5;        // half: floor(499.5)
    result[8 * 256 + 9] = -1;
    result[9 * 256 + 9] = std::nan("");
    // Beyond the first columns and rows too: the last column and row, both infinities, the
    // smallest double and the double below the maximum.
    result[255 * 256 + 255] = std::numeric_limits<double>::infinity();
    result[255 * 256 + 0] = -std::numeric_limits<double>::infinity();
    result[128 * 256 + 77] = std::numeric_limits<double>::denorm_min();
    result[17 * 256 + 200] = std::nextafter(10.0, 0.0);
    const std::vector<uint16_t> entries = colorize(result, 10);
    const auto at = [&](int u, int v) { return entries[size_t(v) * 256 + u]; };
    EXPECT_EQ(at(5, 9), 999);
    EXPECT_EQ(at(6, 9), 999);
    EXPECT_EQ(at(7, 9), 499);
    EXPECT_EQ(at(8, 9), 0);
    EXPECT_EQ(at(9, 9), 0);
    EXPECT_EQ(at(9, 5), 0);
    EXPECT_EQ(at(255, 255), 999);
    EXPECT_EQ(at(255, 0), 0);
    EXPECT_EQ(at(128, 77), 0);
    EXPECT_EQ(at(17, 200), 998);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), 0), 256 * 256 - 5);
    for (double max : {0.0, -1.0, std::nan("")}) {
        const std::vector<uint16_t> none = colorize(result, max);
        EXPECT_EQ(std::count(none.begin(), none.end(), 0), 256 * 256) << max;
    }
}

TEST(QXHeatMapTiles, ASingleNodeTakesTheLastEntryUnderIt) {
    const double x = 1000 * 256 + 100.5, y = 400 * 256 + 50.5;
    QXTileMaker maker;
    for (double intensity : {1.0, 2.0, 7.0, 13.0}) {
        SCOPED_TRACE(intensity);
        const auto data = dataOf({nodeAt(x, y, intensity)}, 10);
        const auto tile = maker.makeTileWithX(*data, 1000, 400, 18);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->colorIndexAt(100, 205), 999);
        EXPECT_LT(tile->colorIndexAt(101, 205), 999);
        EXPECT_LT(tile->colorIndexAt(100, 204), 999);
        EXPECT_EQ(tile->colorIndexAt(130, 205), 0);  // beyond the radius
    }
    const auto data = dataOf({nodeAt(x, y)}, 10);
    EXPECT_EQ(maker.makeTileWithX(*data, -1, 400, 18), nullptr);
    EXPECT_EQ(maker.makeTileWithX(*data, 1000, 400, 20), nullptr);
    EXPECT_EQ(maker.makeTileWithX(*data, 1002, 400, 18), nullptr);  // too far for the radius
    // A node 6 pixels beyond the west edge still colours the tile's first columns.
    const auto nearEdge = dataOf({nodeAt(1000 * 256 + 250.5, y)}, 10);
    const auto east = maker.makeTileWithX(*nearEdge, 1001, 400, 18);
    ASSERT_NE(east, nullptr);
    EXPECT_GT(east->colorIndexAt(0, 205), 0);
    EXPECT_EQ(east->colorIndexAt(5, 205), 0);
}

TEST(QXTile, HandsOverPremultipliedBytes) {
    auto colorMap = std::make_shared<QXColorMap>(QXColorMap{{0, 0, 0, 0}, {1, 0.5f, 0, 0.5f}, {0.2f, 0.4f, 0.6f, 1}});
    std::vector<uint16_t> entries(256 * 256, 0);
    entries[0] = 1;
    entries[256 * 255 + 255] = 2;
    QXTile tile(256, 256, colorMap, entries);
    _tavin_vi::CVBundle reply;
    ASSERT_TRUE(tile.toBundle(reply));
    EXPECT_EQ(reply.GetInt(_tavin_vi::CVString("image_width")), 256);
    EXPECT_EQ(reply.GetInt(_tavin_vi::CVString("image_height")), 256);
    auto* pixels = reinterpret_cast<uint8_t*>(reply.GetHandle(_tavin_vi::CVString("image_data")));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4), (std::vector<uint8_t>{127, 63, 0, 127}));
    EXPECT_EQ(std::vector<uint8_t>(pixels + 4, pixels + 8), (std::vector<uint8_t>{0, 0, 0, 0}));
    const uint8_t* last = pixels + 4 * (256 * 256 - 1);
    EXPECT_EQ(std::vector<uint8_t>(last, last + 4), sdk::testing::premultiplied((*colorMap)[2]));
    _tavin_vi::CVMem::Deallocate(pixels);

    _tavin_vi::CVBundle untouched;
    EXPECT_FALSE(QXTile(256, 256, colorMap, {}).toBundle(untouched));
    EXPECT_FALSE(QXTile(256, 256, nullptr, entries).toBundle(untouched));
    EXPECT_FALSE(untouched.ContainsKey(_tavin_vi::CVString("image_data")));
}
