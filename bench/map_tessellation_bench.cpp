// Filling polygons: the engine's tessellator (triangle strips) beside the GLU
// tessellator (odd winding rule, the same even-odd inside) on the same polygons: a map
// tile's worth of small ones (holes, rings touching themselves, collinear runs), spiky
// stars and large smooth outlines. Every triangle is drawn each frame, so both the time
// and the triangle counts are compared.
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "RandomPolygons.h"
#include "RatioReporter.h"
#include "framework/map/clipper/TristripClip.h"

namespace {

using namespace _tavin_framework;
using maptest::RandomPolygon;

// Triangles of one pass over each input, by side ("ours", "GLU") and input.
std::map<std::string, std::map<int64_t, int64_t>> g_triangles;

// A fixed seed gives both tessellators, and every run, the same 1,000 polygons, each asked for 3
// to 60 points.
std::vector<RandomPolygon> SmallPolygons() {
    maptest::PolygonGenerator generator(1);
    std::vector<RandomPolygon> polygons;
    for (int i = 0; i < 1000; ++i) polygons.push_back(generator.Next(generator.Uniform(3, 60)));
    return polygons;
}

// Stars whose points reach in and out at random: a scan line crosses hundreds of edges.
std::vector<RandomPolygon> SpikyOutlines(int vertices) {
    // Four stars, one ring each, of the given number of points around the origin with radius 1e6,
    // from their own seed.
    maptest::PolygonGenerator generator(2);
    std::vector<RandomPolygon> polygons(4);
    for (RandomPolygon& p : polygons) p.rings.push_back(generator.Star(0, 0, 1e6, vertices));
    return polygons;
}

// Wobbly rounds like a lake or an island: a scan line crosses a few edges.
std::vector<RandomPolygon> SmoothOutlines(int vertices) {
    maptest::PolygonGenerator generator(3);
    std::vector<RandomPolygon> polygons(4);
    for (RandomPolygon& p : polygons) {
        maptest::Ring ring;
        double radius = 1e6;
        for (int i = 0; i < vertices; ++i) {
            // The radius drifts at random and is kept between 8e5 and 1.2e6. If Real() lies in [0,
            // 1), each step scales it by 0.995 to 1.005.
            radius = std::clamp(radius * (0.995 + 0.01 * generator.Real()), 8e5, 1.2e6);
            const double a = 2 * M_PI * i / vertices;
            // Coordinates are rounded to whole units before going to float. Below 2^24 (about
            // 1.7e7) every integer is exact in a float, so both sides get the same points.
            ring.push_back({float(std::round(radius * std::cos(a))), float(std::round(radius * std::sin(a)))});
        }
        p.rings.push_back(std::move(ring));
    }
    return polygons;
}

// The three inputs are built on the first call, before any timed loop. 0 picks the small polygons,
// 1 the stars, and any other value the smooth outlines.
const std::vector<RandomPolygon>& Input(int64_t which) {
    static const std::vector<RandomPolygon> small = SmallPolygons();
    static const std::vector<RandomPolygon> spiky = SpikyOutlines(5000);
    static const std::vector<RandomPolygon> smooth = SmoothOutlines(50000);
    return which == 0 ? small : which == 1 ? spiky : smooth;
}

void BM_TessellateOurs(benchmark::State& state) {
    const auto& polygons = Input(state.range(0));
    // The engine's polygon records, made once as a caller keeps them.
    std::vector<std::vector<std::vector<ClipVertex>>> vertices;
    std::vector<std::vector<ClipVertexList>> lists;
    for (const RandomPolygon& p : polygons) {
        vertices.emplace_back();
        for (const auto& ring : p.rings) {
            vertices.back().emplace_back();
            for (const auto& point : ring) vertices.back().back().push_back({point.x, point.y});
        }
    }
    // The lists are made in a second pass, once every ring is complete. A push_back into a ring
    // may move its buffer, and the lists keep ring.data().
    for (auto& rings : vertices) {
        lists.emplace_back();
        for (auto& ring : rings) lists.back().push_back({int(ring.size()), ring.data()});
    }
    int64_t triangles = 0;
    for (auto _ : state) {
        for (auto& rings : lists) {
            const ClipPolygon polygon{int(rings.size()), nullptr, rings.data()};
            ClipTristrip strips{0, nullptr};
            PolygonToTristrip(&polygon, &strips);
            // A strip of n vertices holds n - 2 triangles: 5 vertices give 3.
            for (int s = 0; s < strips.stripCount; ++s) triangles += strips.strips[s].count - 2;
            FreeTristrip(&strips);
        }
    }
    // The triangles are summed over every iteration, so dividing by the iteration count gives one
    // pass's count. The map keeps it as a whole number for main's comparison.
    state.counters["triangles/iter"] = double(triangles) / double(state.iterations());
    g_triangles["ours"][state.range(0)] = triangles / int64_t(state.iterations());
}

// GLU hands out fans, strips and lists of triangles; the callbacks keep the vertices.
struct GluOutput {
    // These are pointers to the vertices in GLU's output order: into coords for input points, into
    // combined for points GLU made.
    std::vector<GLdouble*> vertices;
    std::vector<GLdouble*> combined;
    int64_t triangles = 0;
    GLenum mode = 0;
    // The index in vertices where the current fan, strip or list began.
    size_t first = 0;
};

void OnBegin(GLenum mode, void* data) {
    auto* out = static_cast<GluOutput*>(data);
    out->mode = mode;
    out->first = out->vertices.size();
}
void OnVertex(void* vertex, void* data) {
    static_cast<GluOutput*>(data)->vertices.push_back(static_cast<GLdouble*>(vertex));
}
void OnEnd(void* data) {
    auto* out = static_cast<GluOutput*>(data);
    const int64_t n = int64_t(out->vertices.size() - out->first);
    // A list of n vertices holds n / 3 triangles (9 give 3); a fan or strip holds n - 2.
    out->triangles += out->mode == GL_TRIANGLES ? n / 3 : n - 2;
}
// GLU calls this where edges cross or points coincide. The new vertex must outlive the polygon's
// output, so it is kept in combined and deleted after gluTessEndPolygon.
void OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** outData, void* data) {
    auto* out = static_cast<GluOutput*>(data);
    auto* v = new GLdouble[3]{coords[0], coords[1], coords[2]};
    out->combined.push_back(v);
    *outData = v;
}

void BM_TessellateGlu(benchmark::State& state) {
    const auto& polygons = Input(state.range(0));
    std::vector<std::vector<std::vector<GLdouble>>> coords;
    for (const RandomPolygon& p : polygons) {
        coords.emplace_back();
        for (const auto& ring : p.rings) {
            coords.back().emplace_back();
            // Each point takes three doubles, z being 0, so a ring's vertex i starts at index 3i.
            for (const auto& point : ring) coords.back().back().insert(coords.back().back().end(), {point.x, point.y, 0});
        }
    }
    GLUtesselator* tess = gluNewTess();
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    // With a fixed normal, GLU does not work one out for each polygon.
    gluTessNormal(tess, 0, 0, 1);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(OnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(OnVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(OnEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(OnCombine));
    int64_t triangles = 0;
    for (auto _ : state) {
        for (auto& rings : coords) {
            // Each polygon gets its own output, so first and the vertex pointers start afresh.
            GluOutput out;
            gluTessBeginPolygon(tess, &out);
            for (auto& ring : rings) {
                gluTessBeginContour(tess);
                // The same address is passed as coordinates and as vertex data, so OnVertex
                // receives the coordinates' pointer.
                for (size_t i = 0; i < ring.size(); i += 3) gluTessVertex(tess, &ring[i], &ring[i]);
                gluTessEndContour(tess);
            }
            gluTessEndPolygon(tess);
            triangles += out.triangles;
            for (GLdouble* v : out.combined) delete[] v;
        }
    }
    gluDeleteTess(tess);
    state.counters["triangles/iter"] = double(triangles) / double(state.iterations());
    g_triangles["GLU"][state.range(0)] = triangles / int64_t(state.iterations());
}

// The argument picks the input and ends up in the names "BM_TessellateOurs/0" and so on that
// main's reporter asks for.
BENCHMARK(BM_TessellateOurs)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TessellateGlu)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The inputs are described in the order of the benchmarks' argument.
    const char* inputs[] = {"1,000 tile polygons (3-60 points)", "4 spiky stars of 5,000 points",
                            "4 smooth outlines of 50,000 points"};
    RatioReporter reporter({
        {inputs[0], "BM_TessellateOurs/0", "BM_TessellateGlu/0"},
        {inputs[1], "BM_TessellateOurs/1", "BM_TessellateGlu/1"},
        {inputs[2], "BM_TessellateOurs/2", "BM_TessellateGlu/2"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int64_t input = 0; input < 3; ++input) {
        const int64_t ours = g_triangles["ours"][input], glu = g_triangles["GLU"][input];
        // operator[] yields 0 for a side that did not run (when filtered out), and that input is
        // then skipped. For example, 1200 against 1000 prints 1.200.
        if (ours > 0 && glu > 0)
            std::printf("%-40s triangles ours %lld, GLU %lld, ours/GLU = %.3f\n", inputs[input], (long long)ours,
                        (long long)glu, double(ours) / double(glu));
    }
    benchmark::Shutdown();
}
