// The polygon clipper: strips of simple, holed, self-touching and crossing polygons
// cover exactly the inside (even-odd), and the set operations give the right areas.
#include "framework/map/clipper/TristripClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "RandomPolygons.h"

using namespace _tavin_framework;
using maptest::Point;
using maptest::Ring;

namespace {

// A polygon over rings the test owns.
class Polygon {
public:
    explicit Polygon(const std::vector<Ring>& rings) {
        for (const Ring& ring : rings) {
            vertices_.emplace_back();
            for (const Point& p : ring) vertices_.back().push_back({p.x, p.y});
        }
        for (auto& v : vertices_) lists_.push_back({int(v.size()), v.data()});
        holes_.assign(lists_.size(), 0);
        polygon_ = {int(lists_.size()), holes_.data(), lists_.data()};
    }
    const ClipPolygon* get() const { return &polygon_; }

private:
    std::vector<std::vector<ClipVertex>> vertices_;
    std::vector<ClipVertexList> lists_;
    std::vector<int> holes_;
    ClipPolygon polygon_;
};

struct Strips {
    ClipTristrip result{0, nullptr};
    ~Strips() { FreeTristrip(&result); }
};

double TriangleArea(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    return ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y)) / 2;
}

double CoveredArea(const ClipTristrip& t) {
    double area = 0;
    for (int s = 0; s < t.stripCount; ++s)
        for (int k = 0; k + 2 < t.strips[s].count; ++k)
            area += std::fabs(TriangleArea(t.strips[s].vertices[k], t.strips[s].vertices[k + 1], t.strips[s].vertices[k + 2]));
    return area;
}

bool InsideEvenOdd(const std::vector<Ring>& rings, double x, double y) {
    bool inside = false;
    for (const Ring& ring : rings) {
        for (size_t i = 0, n = ring.size(); i < n; ++i) {
            const Point& a = ring[i];
            const Point& b = ring[(i + 1) % n];
            if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y)) inside = !inside;
        }
    }
    return inside;
}

double DistanceToBoundary(const std::vector<Ring>& rings, double x, double y) {
    double best = 1e300;
    for (const Ring& ring : rings) {
        for (size_t i = 0, n = ring.size(); i < n; ++i) {
            const double ax = ring[i].x, ay = ring[i].y, bx = ring[(i + 1) % n].x, by = ring[(i + 1) % n].y;
            const double len2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
            const double t = len2 > 0 ? std::clamp(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / len2, 0.0, 1.0) : 0;
            best = std::min(best, std::hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))));
        }
    }
    return best;
}

// How many triangles hold the point strictly inside, and how many hold it at all
// (with a little slack for their edges).
void CountTriangles(const ClipTristrip& t, double x, double y, int& strictly, int& loosely) {
    strictly = loosely = 0;
    for (int s = 0; s < t.stripCount; ++s) {
        const ClipVertexList& strip = t.strips[s];
        for (int k = 0; k + 2 < strip.count; ++k) {
            const ClipVertex& a = strip.vertices[k];
            const ClipVertex& b = strip.vertices[k + 1];
            const ClipVertex& c = strip.vertices[k + 2];
            const double area = TriangleArea(a, b, c);
            if (area == 0) continue;
            const ClipVertex p{float(x), float(y)};
            const double u = TriangleArea(p, b, c) / area, v = TriangleArea(a, p, c) / area, w = TriangleArea(a, b, p) / area;
            if (u > 1e-9 && v > 1e-9 && w > 1e-9) ++strictly;
            if (u > -1e-6 && v > -1e-6 && w > -1e-6) ++loosely;
        }
    }
}

// Every strip has three or more finite vertices inside the inputs' box; the triangles
// neither overlap nor leave gaps nor spill outside at sample points clear of every
// input edge. inside(x, y) says what the result should hold.
template <class Inside>
void ExpectStripsFill(const std::vector<Ring>& allRings, Inside inside, const ClipTristrip& t, std::mt19937& random,
                      int samples) {
    float xmin = 1e30f, xmax = -1e30f, ymin = 1e30f, ymax = -1e30f;
    for (const Ring& ring : allRings)
        for (const Point& p : ring) {
            xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
        }
    for (int s = 0; s < t.stripCount; ++s) {
        ASSERT_GE(t.strips[s].count, 3);
        for (int k = 0; k < t.strips[s].count; ++k) {
            const ClipVertex& v = t.strips[s].vertices[k];
            ASSERT_TRUE(v.x >= xmin && v.x <= xmax && v.y >= ymin && v.y <= ymax) << v.x << "," << v.y;
        }
    }
    std::uniform_real_distribution<double> rx(xmin, xmax), ry(ymin, ymax);
    for (int i = 0; i < samples; ++i) {
        const double x = rx(random), y = ry(random);
        if (DistanceToBoundary(allRings, x, y) < 0.01) continue;
        int strictly, loosely;
        CountTriangles(t, x, y, strictly, loosely);
        if (inside(x, y)) {
            EXPECT_GE(loosely, 1) << "gap at " << x << "," << y;
            EXPECT_LE(strictly, 1) << "overlap at " << x << "," << y;
        } else {
            EXPECT_EQ(strictly, 0) << "outside point covered at " << x << "," << y;
        }
    }
}

void ExpectStripsFill(const std::vector<Ring>& rings, const ClipTristrip& t, std::mt19937& random, int samples) {
    ExpectStripsFill(rings, [&](double x, double y) { return InsideEvenOdd(rings, x, y); }, t, random, samples);
}

double Clip(ClipOperation op, const std::vector<Ring>& subject, const std::vector<Ring>& clip, int* strips = nullptr) {
    const Polygon s(subject), c(clip);
    Strips out;
    TristripClip(op, s.get(), c.get(), &out.result);
    if (strips) *strips = out.result.stripCount;
    return CoveredArea(out.result);
}

Ring Square(float x, float y, float side) { return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}; }

}  // namespace

TEST(TristripClip, EmptyInputsGiveNoStrips) {
    const ClipPolygon none{0, nullptr, nullptr};
    Strips out;
    PolygonToTristrip(&none, &out.result);
    EXPECT_EQ(out.result.stripCount, 0);
    EXPECT_EQ(out.result.strips, nullptr);
    const Polygon square({Square(0, 0, 10)});
    for (ClipOperation op : {ClipIntersection, ClipDifference}) {
        TristripClip(op, &none, square.get(), &out.result);
        EXPECT_EQ(out.result.stripCount, 0) << op;
    }
    TristripClip(ClipIntersection, square.get(), &none, &out.result);
    EXPECT_EQ(out.result.stripCount, 0);
    EXPECT_EQ(Clip(ClipUnion, {}, {Square(0, 0, 10)}), 100);  // the clip alone
    // Degenerate rings and rings with a coordinate that is not a number add nothing.
    EXPECT_EQ(Clip(ClipDifference, {{{0, 0}, {5, 5}}, {{0, 0}, {NAN, 1}, {1, 1}}}, {}), 0);
}

TEST(TristripClip, ConvexQuadIsOneStripOfFour) {
    const std::vector<Ring> quads[] = {
        {{{0, 0}, {10, 2}, {12, 11}, {-1, 8}}},   // four heights
        {Square(0, 0, 10)},                        // horizontal bottom and top
        {{{5, 0}, {10, 5}, {5, 10}, {0, 5}}},      // diamond: two vertices at one height
        {{{0, 0}, {4, 0}, {5, 3}, {1, 3}}},        // parallelogram
    };
    for (const auto& quad : quads) {
        SCOPED_TRACE(testing::Message() << quad[0][1].x << "," << quad[0][1].y);
        const Polygon p(quad);
        Strips out;
        PolygonToTristrip(p.get(), &out.result);
        ASSERT_EQ(out.result.stripCount, 1);
        EXPECT_EQ(out.result.strips[0].count, 4);
        EXPECT_NEAR(CoveredArea(out.result), std::fabs(maptest::SignedArea(quad[0])), 1e-9);
    }
}

// Every triangle is drawn each frame: a region of n corners and h holes takes n + 2h - 2
// triangles, whatever splits and joins its outline has, and no point is added.
TEST(TristripClip, RegionsTakeNoMoreTrianglesThanCorners) {
    // Teeth down along the bottom and up along the top: joins and splits at every tooth
    // (no three corners in a line, where a triangle could take a corner on its edge).
    Ring zigzag;
    for (int i = 0; i <= 10; ++i) zigzag.push_back({float(10 * i), i % 2 ? -7.0f : -3.0f + 0.25f * float(i)});
    for (int i = 10; i >= 0; --i) zigzag.push_back({float(10 * i + 3), i % 2 ? 9.0f : 4.0f + 0.25f * float(i)});
    Ring spiral;  // a wound band: reflex corners on both sides at many heights
    for (int i = 0; i < 24; ++i) {
        const double a = 0.5 * i, r = 20 + 6 * a;
        spiral.push_back({float(std::round(r * std::cos(a))), float(std::round(r * std::sin(a)))});
    }
    for (int i = 23; i >= 0; --i) {
        const double a = 0.5 * i, r = 12 + 6 * a;
        spiral.push_back({float(std::round(r * std::cos(a))), float(std::round(r * std::sin(a)))});
    }
    struct Case {
        const char* name;
        std::vector<Ring> rings;
        int triangles;
    };
    const Case cases[] = {
        {"zigzag band", {zigzag}, int(zigzag.size()) - 2},
        {"spiral band", {spiral}, int(spiral.size()) - 2},
        {"square with a diamond hole", {Square(0, 0, 20), {{10, 4}, {16, 10}, {10, 16}, {4, 10}}}, 8},
        {"two holes side by side", {Square(0, 0, 30), Square(5, 5, 8), Square(17, 12, 8)}, 14},
    };
    std::mt19937 random(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strips out;
        PolygonToTristrip(Polygon(c.rings).get(), &out.result);
        int triangles = 0;
        for (int s = 0; s < out.result.stripCount; ++s) triangles += out.result.strips[s].count - 2;
        EXPECT_EQ(triangles, c.triangles);
        ExpectStripsFill(c.rings, out.result, random, 400);
    }
}

TEST(TristripClip, InputIsLeftAsItWas) {
    std::vector<Ring> rings{Square(0, 0, 10), Square(2, 2, 3)};
    const Polygon subject(rings), clip({Square(100, 100, 5)});
    const ClipPolygon before = *subject.get();
    const ClipVertex first = before.contours[0].vertices[0];
    Strips out;
    TristripClip(ClipDifference, subject.get(), clip.get(), &out.result);
    EXPECT_EQ(subject.get()->contourCount, 2);
    EXPECT_EQ(subject.get()->contours[0].count, 4);
    EXPECT_EQ(subject.get()->contours[1].count, 4);
    EXPECT_EQ(clip.get()->contours[0].count, 4);
    EXPECT_EQ(subject.get()->contours[0].vertices[0].x, first.x);
}

TEST(TristripClip, ClipRingsAwayFromTheSubject) {
    const std::vector<Ring> subject{Square(0, 0, 10), Square(20, 0, 5)};
    const std::vector<Ring> farAway{Square(100, 100, 10)};
    int strips = -1;
    EXPECT_EQ(Clip(ClipIntersection, subject, farAway, &strips), 0);
    EXPECT_EQ(strips, 0);
    EXPECT_EQ(Clip(ClipDifference, subject, farAway), 125);
}

TEST(TristripClip, SetOperationsOfTwoSquares) {
    const std::vector<Ring> a{Square(0, 0, 10)}, b{Square(5, 5, 10)};
    struct Case { ClipOperation op; double area; };
    const Case cases[] = {{ClipIntersection, 25}, {ClipDifference, 75}, {ClipXor, 150}, {ClipUnion, 175}};
    for (const Case& c : cases) EXPECT_NEAR(Clip(c.op, a, b), c.area, 1e-9) << c.op;
    // Sharing an edge: the union is one piece, the intersection empty.
    EXPECT_NEAR(Clip(ClipUnion, a, {Square(10, 0, 10)}), 200, 1e-9);
    EXPECT_EQ(Clip(ClipIntersection, a, {Square(10, 0, 10)}), 0);
}

TEST(TristripClip, CrossingRingsFollowTheEvenOddRule) {
    std::mt19937 random(7);
    // A bow tie: two triangles of 25 meeting where the edges cross.
    const std::vector<Ring> bowTie{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}};
    Strips out;
    PolygonToTristrip(Polygon(bowTie).get(), &out.result);
    EXPECT_NEAR(CoveredArea(out.result), 50, 1e-6);
    ExpectStripsFill(bowTie, out.result, random, 400);

    // A five-pointed star drawn in one stroke: the middle pentagon is crossed twice, so
    // it is outside; the five points are inside.
    Ring star;
    for (int i = 0; i < 5; ++i) {
        const double a = M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({float(100 * std::cos(a)), float(100 * std::sin(a))});
    }
    Strips starStrips;
    PolygonToTristrip(Polygon({star}).get(), &starStrips.result);
    ExpectStripsFill({star}, starStrips.result, random, 2000);
    // The points' area: the star's ten-sided outline less the inner pentagon.
    const double innerRadius = 100 * std::cos(2 * M_PI / 5) / std::cos(M_PI / 5);
    const double decagon = 5 * 100 * innerRadius * std::sin(M_PI / 5);
    const double pentagon = 0.5 * 5 * innerRadius * innerRadius * std::sin(2 * M_PI / 5);
    EXPECT_NEAR(CoveredArea(starStrips.result), decagon - pentagon, 1e-2);
}

TEST(TristripClip, RandomPolygonsConserveAreaAndFillExactly) {
    // 10,000 polygons; every fourth one is also probed for gaps, overlaps and spills.
    maptest::PolygonGenerator generator(20240607);
    std::mt19937 random(11);
    double worst = 0;
    for (int i = 0; i < 10000; ++i) {
        const maptest::RandomPolygon polygon = generator.Next(generator.Uniform(3, 60));
        const Polygon p(polygon.rings);
        Strips out;
        PolygonToTristrip(p.get(), &out.result);
        const double relative = std::fabs(CoveredArea(out.result) - polygon.area) / polygon.area;
        worst = std::max(worst, relative);
        ASSERT_LT(relative, 1e-6) << "polygon " << i;
        ExpectStripsFill(polygon.rings, out.result, random, i % 4 == 0 ? 8 : 0);
        if (HasFailure()) FAIL() << "polygon " << i;
    }
    RecordProperty("worst_relative_area_error", std::to_string(worst));
}

TEST(TristripClip, RandomScribblesAndSetOperationsCoverTheirInside) {
    maptest::PolygonGenerator generator(99);
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        // A ring of random points crosses itself many times; on a 7 x 7 grid it also
        // runs along itself and repeats points.
        Ring scribble;
        const int n = generator.Uniform(3, 16);
        const int span = i % 2 ? 3 : 100;
        for (int k = 0; k < n; ++k)
            scribble.push_back({float(generator.Uniform(-span, span)), float(generator.Uniform(-span, span))});
        Strips out;
        PolygonToTristrip(Polygon({scribble}).get(), &out.result);
        ExpectStripsFill({scribble}, out.result, random, 20);
        if (HasFailure()) FAIL() << "scribble " << i;
    }
    for (int i = 0; i < 300; ++i) {
        const std::vector<Ring> a{generator.Star(0, 0, 300, generator.Uniform(3, 30))};
        const std::vector<Ring> b{generator.Star(generator.Uniform(-300, 300), generator.Uniform(-300, 300), 300,
                                                 generator.Uniform(3, 30)),
                                  generator.Star(0, 0, 100, 5)};
        const auto op = ClipOperation(i % 4);
        Strips out;
        TristripClip(op, Polygon(a).get(), Polygon(b).get(), &out.result);
        std::vector<Ring> all = a;
        all.insert(all.end(), b.begin(), b.end());
        auto inside = [&](double x, double y) {
            const bool s = InsideEvenOdd(a, x, y), c = InsideEvenOdd(b, x, y);
            switch (op) {
            case ClipDifference: return s && !c;
            case ClipIntersection: return s && c;
            case ClipXor: return s != c;
            case ClipUnion: return s || c;
            }
            return false;
        };
        ExpectStripsFill(all, inside, out.result, random, 20);
        if (HasFailure()) FAIL() << "pair " << i << " operation " << op;
    }
}
