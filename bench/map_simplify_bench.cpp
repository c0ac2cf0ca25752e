// Douglas-Peucker thinning of 16-bit lines (the geometry objects' (x, y, z) points) against
// Boost.Geometry's simplify on the same points, for 100 to 10,000 points and tolerances of 1
// to 64 units. Ours takes the squared tolerance and thins in place; both start from the same
// line on every iteration.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "framework/data/tools/BVDBLineSimplifier.h"

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<double>;
using BoostLine = bg::model::linestring<BoostPoint>;

// A road-like line: a random walk with momentum, in (x, y, z) triples of 16-bit units.
std::vector<int16_t> RoadLine(int points) {
    // The line is held flat, as x, y, z per point: 3 × points values.
    std::vector<int16_t> line;
    // A fixed seed gives the same line for a given point count on every run and on both sides.
    uint32_t seed = 2463534242u;
    // One xorshift step with shifts 13, 17 and 5; a nonzero state stays nonzero.
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    double x = 0, y = 0, heading = 0;
    for (int i = 0; i < points; ++i) {
        // The heading turns by -0.3 to about +0.3 radians per point: (0..999)/1000 - 0.5 gives
        // -0.5..0.499, and times 0.6 gives -0.3..0.2994.
        heading += (double(next() % 1000) / 1000.0 - 0.5) * 0.6;
        // Each step is 3 units, so 10,000 points reach at most 30,000 units from the origin,
        // within int16's 32767. The cast truncates toward zero.
        x += 3 * std::cos(heading);
        y += 3 * std::sin(heading);
        line.push_back(int16_t(x));
        line.push_back(int16_t(y));
        // With z at 0, Boost's two-dimensional simplify sees the same geometry.
        line.push_back(0);
    }
    return line;
}

void BM_SimplifyOurs(benchmark::State& state) {
    const std::vector<int16_t> line = RoadLine(int(state.range(0)));
    const int32_t tolerance = int32_t(state.range(1));
    std::vector<int16_t> work(line.size());
    _tavin_vi::CVBuffer scratch;
    _tavin_framework::CBVDBLineSimplifier simplifier;
    size_t kept = 0;
    for (auto _ : state) {
        // Simplify16 thins work in place, so the input is restored before each call. The copy is
        // inside the timed part.
        std::memcpy(work.data(), line.data(), line.size() * sizeof(int16_t));
        uint32_t length = uint32_t(line.size() * sizeof(int16_t));
        // A uint16_t point count holds the largest case of 10,000.
        uint16_t count = uint16_t(line.size() / 3);
        // The squared tolerance is passed: 64 becomes 4096.
        simplifier.Simplify16(work.data(), length, count, tolerance * tolerance, scratch);
        // count is read back after the call as the number of points kept.
        kept = count;
    }
    state.counters["kept"] = double(kept);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_SimplifyPeer(benchmark::State& state) {
    const std::vector<int16_t> line = RoadLine(int(state.range(0)));
    BoostLine boostLine;
    // Only x and y are copied; z is dropped.
    for (size_t i = 0; i < line.size(); i += 3) boostLine.push_back(BoostPoint(line[i], line[i + 1]));
    const double tolerance = double(state.range(1));
    BoostLine out;
    // clear keeps this capacity, so later iterations need not grow out.
    out.reserve(boostLine.size());
    for (auto _ : state) {
        out.clear();
        bg::simplify(boostLine, out, tolerance);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["kept"] = double(out.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// ArgsProduct registers all nine pairs; main builds its labels from these same lists, so the names
// match.
const std::vector<int64_t> kPoints = {100, 1000, 10000};
const std::vector<int64_t> kTolerances = {1, 8, 64};

BENCHMARK(BM_SimplifyOurs)->ArgsProduct({kPoints, kTolerances})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimplifyPeer)->ArgsProduct({kPoints, kTolerances})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<RatioReporter::Pair> pairs;
    for (int64_t points : kPoints)
        for (int64_t tolerance : kTolerances) {
            char label[64], ours[64], peer[64];
            std::snprintf(label, sizeof label, "simplify %lld points, tolerance %lld", (long long)points,
                          (long long)tolerance);
            // These follow the benchmark library's name/arg/arg form for the registered products.
            std::snprintf(ours, sizeof ours, "BM_SimplifyOurs/%lld/%lld", (long long)points, (long long)tolerance);
            std::snprintf(peer, sizeof peer, "BM_SimplifyPeer/%lld/%lld", (long long)points, (long long)tolerance);
            pairs.push_back({label, ours, peer});
        }
    RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
