// Longitude/latitude to the engine plane and back: the engine's banded projection beside
// PROJ's ellipsoidal Mercator of the same ellipsoid (a = 6378206.4 m, e^2 = 0.00676866),
// on the same 100,000 points across the bands.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "RatioReporter.h"
#include "framework/map/sdkutil/SDKProjection.h"

namespace {

using namespace _tavin_framework;

// PROJ's operation takes and returns angles in radians while the engine's functions use degrees;
// for example, 90 degrees becomes pi/2.
constexpr double kRadiansPerDegree = M_PI / 180;

// The four vectors run in parallel: index i of each describes the same point.
struct Points {
    std::vector<double> longitude, latitude;  // degrees
    // These come from the engine's own GeoToPlane, so the inverse benchmarks and the round trip
    // start from the engine's plane coordinates.
    std::vector<double> x, y;                 // the same points on the plane
};

const Points& Input() {
    // Built once, on the first call, with the fixed seed 3, so every benchmark and the agreement
    // report see the same 100,000 points. Latitude stays within ±84 degrees, where Mercator's y is
    // finite.
    static const Points points = [] {
        Points p;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> lon(-179.9, 179.9), lat(-84, 84);
        for (int i = 0; i < 100000; ++i) {
            p.longitude.push_back(lon(random));
            p.latitude.push_back(lat(random));
            const _VDPoint plane = GeoToPlane(p.longitude.back(), p.latitude.back());
            p.x.push_back(plane.x);
            p.y.push_back(plane.y);
        }
        return p;
    }();
    return points;
}

// PROJ's Mercator as one operation: radians in, metres out.
struct Mercator {
    // The members are initialised in declaration order, so the context exists before the
    // projection is made in it. The destructor frees them in reverse order.
    PJ_CONTEXT* context = proj_context_create();
    PJ* projection = proj_create(context, "+proj=merc +a=6378206.4 +es=0.00676866");
    ~Mercator() {
        proj_destroy(projection);
        proj_context_destroy(context);
    }
};

void BM_GeoToPlaneOurs(benchmark::State& state) {
    const Points& p = Input();
    // The output is sized before the timed loop, so the loop only writes results and never
    // allocates.
    std::vector<_VDPoint> out(p.longitude.size());
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) out[i] = GeoToPlane(p.longitude[i], p.latitude[i]);
        // Without this the compiler could drop a loop whose results are never read.
        benchmark::DoNotOptimize(out.data());
    }
    // Each iteration converts 100,000 points, so items per second means points per second.
    state.SetItemsProcessed(state.iterations() * int64_t(out.size()));
}

void BM_GeoToPlanePeer(benchmark::State& state) {
    const Points& p = Input();
    // PROJ's context and operation are made before the timed loop, so their creation is not timed.
    Mercator merc;
    std::vector<PJ_COORD> coords(p.longitude.size());
    for (auto _ : state) {
        for (size_t i = 0; i < coords.size(); ++i)
            coords[i] = proj_coord(p.longitude[i] * kRadiansPerDegree, p.latitude[i] * kRadiansPerDegree, 0, 0);
        // One call transforms every point in place.
        proj_trans_array(merc.projection, PJ_FWD, coords.size(), coords.data());
        benchmark::DoNotOptimize(coords.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(coords.size()));
}

void BM_PlaneToGeoOurs(benchmark::State& state) {
    const Points& p = Input();
    std::vector<SDKGeoPoint> out(p.x.size());
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) out[i] = PlaneToGeo(p.x[i], p.y[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(out.size()));
}

void BM_PlaneToGeoPeer(benchmark::State& state) {
    const Points& p = Input();
    Mercator merc;
    std::vector<PJ_COORD> coords(p.x.size());
    for (auto _ : state) {
        for (size_t i = 0; i < coords.size(); ++i) coords[i] = proj_coord(p.x[i], p.y[i], 0, 0);
        proj_trans_array(merc.projection, PJ_INV, coords.size(), coords.data());
        // The conversion back to degrees is timed so that both sides return the same units as
        // PlaneToGeo. The comma operator divides both fields.
        for (PJ_COORD& c : coords) c.lp.lam /= kRadiansPerDegree, c.lp.phi /= kRadiansPerDegree;
        benchmark::DoNotOptimize(coords.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(coords.size()));
}

BENCHMARK(BM_GeoToPlaneOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeoToPlanePeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneToGeoOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneToGeoPeer)->Unit(benchmark::kMicrosecond);

// How far the two agree on these points (the engine's row below 15 degrees is a fit).
void ReportAgreement() {
    const Points& p = Input();
    Mercator merc;
    // plane is the largest gap, on either axis, between PROJ's forward result and the engine's.
    // degrees is the largest error of PlaneToGeo applied to GeoToPlane's output.
    double plane = 0, degrees = 0;
    for (size_t i = 0; i < p.x.size(); ++i) {
        PJ_COORD c = proj_coord(p.longitude[i] * kRadiansPerDegree, p.latitude[i] * kRadiansPerDegree, 0, 0);
        c = proj_trans(merc.projection, PJ_FWD, c);
        plane = std::max({plane, std::fabs(c.xy.x - p.x[i]), std::fabs(c.xy.y - p.y[i])});
        const SDKGeoPoint back = PlaneToGeo(p.x[i], p.y[i]);
        degrees = std::max({degrees, std::fabs(back.latitude - p.latitude[i]), std::fabs(back.longitude - p.longitude[i])});
    }
    std::printf("largest difference from PROJ: %.4f plane units; largest round-trip error: %.2e degrees\n", plane,
                degrees);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // This runs once, before any benchmark; it also builds the shared input.
    ReportAgreement();
    // Each entry gives a label, the engine's benchmark and its PROJ peer.
    RatioReporter reporter({
        {"geo to plane, 100,000 points", "BM_GeoToPlaneOurs", "BM_GeoToPlanePeer"},
        {"plane to geo, 100,000 points", "BM_PlaneToGeoOurs", "BM_PlaneToGeoPeer"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
