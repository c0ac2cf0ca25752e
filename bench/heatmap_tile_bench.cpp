// Making one 256-pixel heat-map tile (nodes gathered from the quad tree into the grid,
// separable Gaussian blur, colouring) at radius 10, 12 and 50 with 10^3 to 10^6 nodes,
// beside OpenCV's separable filter (cv::sepFilter2D, one thread) blurring the same grid
// with the same kernel into the same output: the tile's 256 x 256 cells, a region of the
// (256 + 2r)^2 grid whose border cells the filter reads but does not write, as ours. The
// nodes lie at random over the tile grown by the radius, so every one of them lands in the
// grid: the heaviest tile a heat map of that size gives. The first tile of a zoom also makes
// the zoom's cell sums over the whole heat map (where they pay: from 10^6 nodes here) and is
// timed apart, each time on a heat map whose sums are not made yet; the tile figure is that of
// the zoom's later tiles. Our blur alone on the grid is measured too, as the like-for-like
// figure; before timing, both blurs are checked to give the same cells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "HeatMapSrc/QXHeatMapTiles.h"
#include "RatioReporter.h"

namespace {

using namespace sdk;

constexpr int kTileX = 1000;
constexpr int kTileY = 400;
constexpr int kZoom = 18;

struct Case {
    std::shared_ptr<QXHeatMapData> data;
    std::vector<double> grid;  // the tile's grid, column-major as the blur reads it
};

Case& Input(int radius, int nodeCount) {
    static std::map<std::pair<int, int>, Case> cases;
    Case& c = cases[{radius, nodeCount}];
    if (c.data) return c;

    const QXTileGeometry g = *tileGeometry(kTileX, kTileY, kZoom, radius);
    std::mt19937 random(unsigned(radius * 7919 + nodeCount));
    std::uniform_real_distribution<double> x(g.padded.minX(), g.padded.maxX()), y(g.padded.minY(), g.padded.maxY());
    std::vector<TVQHeatMapNode> nodes;
    nodes.reserve(size_t(nodeCount));
    for (int i = 0; i < nodeCount; ++i) nodes.push_back({{y(random), x(random)}, 1.0 + i % 3});

    c.data = std::make_shared<QXHeatMapData>();
    c.data->radius = radius;
    c.data->bounds = getBounds(nodes);
    c.data->kernel = generateNewKernelWithRadius(radius, radius / 3.0);
    auto colorMap = std::make_shared<QXColorMap>();
    TVQGradient().generateColorMap(0.6, colorMap.get());
    c.data->colorMap = colorMap;
    buildHeatMapData(*c.data, nodes);

    const size_t n = size_t(g.gridSize);
    c.grid.assign(n * n, 0.0);
    for (const TVQHeatMapNode& node : nodes) {
        const auto [column, row] = gridCellOf(g, node.pt.longitude, node.pt.latitude);
        c.grid[size_t(column) * n + size_t(row)] += node.intensity;
    }
    return c;
}

// The same heat map with none of its zooms' cell sums made yet (the index moves over).
std::shared_ptr<QXHeatMapData> WithoutCellSums(QXHeatMapData& data) {
    auto fresh = std::make_shared<QXHeatMapData>();
    fresh->radius = data.radius;
    fresh->bounds = data.bounds;
    fresh->kernel = data.kernel;
    fresh->colorMap = data.colorMap;
    fresh->quadTree = std::move(data.quadTree);
    fresh->maxIntensities = data.maxIntensities;
    return fresh;
}

void BM_FirstTileOfZoom(benchmark::State& state) {
    Case& c = Input(int(state.range(0)), int(state.range(1)));
    QXTileMaker maker;
    for (auto _ : state) {
        state.PauseTiming();
        c.data = WithoutCellSums(*c.data);   // the sums made before go, untimed
        state.ResumeTiming();
        auto tile = maker.makeTileWithX(*c.data, kTileX, kTileY, kZoom);
        benchmark::DoNotOptimize(tile);
    }
}

// A later tile of the zoom: the first one made the sums.
void BM_MakeTile(benchmark::State& state) {
    const Case& c = Input(int(state.range(0)), int(state.range(1)));
    QXTileMaker maker;
    maker.makeTileWithX(*c.data, kTileX, kTileY, kZoom);
    for (auto _ : state) {
        auto tile = maker.makeTileWithX(*c.data, kTileX, kTileY, kZoom);
        benchmark::DoNotOptimize(tile);
    }
}

void BM_BlurOurs(benchmark::State& state) {
    const Case& c = Input(int(state.range(0)), int(state.range(1)));
    QXTileMaker maker;
    for (auto _ : state) {
        const std::vector<double>& result = maker.convolve(c.grid, c.data->kernel);
        benchmark::DoNotOptimize(result.data());
    }
}

constexpr int kTileCells = 256;

// OpenCV's blur of the tile's cells: the filter reads the border cells around the region from
// the grid it lies in (no BORDER_ISOLATED) and writes the region only. Rows of the matrix are
// the grid's columns, as ours reads them, so the result's cell (row, column) is ours.
void BlurOpenCv(const Case& c, cv::Mat& result) {
    const int r = c.data->radius;
    const int n = kTileCells + 2 * r;
    const cv::Mat grid(n, n, CV_64F, const_cast<double*>(c.grid.data()));
    const cv::Mat kernel(1, int(c.data->kernel.size()), CV_64F, const_cast<double*>(c.data->kernel.data()));
    cv::sepFilter2D(grid(cv::Rect(r, r, kTileCells, kTileCells)), result, CV_64F, kernel, kernel, cv::Point(-1, -1),
                    0, cv::BORDER_CONSTANT);
}

// The largest difference between the two blurs of a case's tile, relative to its largest cell.
double BlurDifference(const Case& c) {
    QXTileMaker maker;
    const std::vector<double>& ours = maker.convolve(c.grid, c.data->kernel);
    cv::Mat peer;
    BlurOpenCv(c, peer);
    double largest = 0, difference = 0;
    for (int row = 0; row < kTileCells; ++row)
        for (int column = 0; column < kTileCells; ++column) {
            const double a = ours[size_t(row) * kTileCells + size_t(column)], b = peer.at<double>(row, column);
            largest = std::max(largest, std::abs(a));
            difference = std::max(difference, std::abs(a - b));
        }
    return largest > 0 ? difference / largest : difference;
}

void BM_BlurOpenCv(benchmark::State& state) {
    const Case& c = Input(int(state.range(0)), int(state.range(1)));
    cv::setNumThreads(1);
    cv::Mat result;
    for (auto _ : state) {
        BlurOpenCv(c, result);
        benchmark::DoNotOptimize(result.data);
    }
}

const std::vector<int64_t> kRadii{10, 12, 50};
const std::vector<int64_t> kNodeCounts{1000, 10000, 100000, 1000000};

BENCHMARK(BM_FirstTileOfZoom)->ArgsProduct({kRadii, kNodeCounts})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeTile)->ArgsProduct({kRadii, kNodeCounts})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlurOurs)->ArgsProduct({kRadii, kNodeCounts})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlurOpenCv)->ArgsProduct({kRadii, kNodeCounts})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<RatioReporter::Pair> pairs;
    double largestDifference = 0;
    for (int64_t r : kRadii) {
        for (int64_t n : kNodeCounts) {
            const double difference = BlurDifference(Input(int(r), int(n)));
            largestDifference = std::max(largestDifference, difference);
            if (difference > 1e-12) {
                std::fprintf(stderr, "r %d, %d nodes: the blurs differ by %g of the largest cell\n", int(r), int(n),
                             difference);
                return 1;
            }
            char args[40], label[48];
            std::snprintf(args, sizeof args, "/%d/%d", int(r), int(n));
            const std::string peer = std::string("BM_BlurOpenCv") + args;
            for (const auto& [what, ours] : {std::pair{"first tile of a zoom", "BM_FirstTileOfZoom"},
                                            std::pair{"later tile", "BM_MakeTile"}, std::pair{"blur", "BM_BlurOurs"}}) {
                std::snprintf(label, sizeof label, "r %d, %d nodes: %s", int(r), int(n), what);
                pairs.push_back({label, ours + std::string(args), peer});
            }
            // What a tile costs beyond its blur: gathering the nodes, colouring.
            std::snprintf(label, sizeof label, "r %d, %d nodes: later tile/our blur", int(r), int(n));
            pairs.push_back({label, std::string("BM_MakeTile") + args, std::string("BM_BlurOurs") + args});
        }
    }
    std::printf("the blurs' tile cells differ by at most %.1e of the largest cell\n", largestDifference);
    RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
