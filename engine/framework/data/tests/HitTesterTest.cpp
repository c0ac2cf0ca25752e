/*
 * Checks the hit tester's point-in-polygon and rectangle-against-polygon tests against tables of
 * named cases, with polygons passed as a pointer and a vertex count. Each case runs under
 * SCOPED_TRACE, so a failure names the case that broke.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/data/tools/BVDBHitTester.h"

using _tavin_framework::CBVDBHitTester;
using _tavin_vi::CVRect;
using _tavin_vi::_VPoint;

TEST(HitTester, PointInPolygonUsesHalfOpenEdges) {
    const std::vector<_VPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* name;
        _VPoint p;
        int want;
    };
    // These cases fix the boundary rule. At y 0 the point is inside because the right edge,
    // spanning y 0 to 10, gives one crossing there. At y 10 no edge counts, so neither the top
    // edge nor the upper vertices add a crossing, even for a point left of the square.
    const Case cases[] = {
        {"inside", {5, 5}, 1},
        {"outside", {15, 5}, 0},
        {"on the bottom edge: no crossing there, one on the right", {5, 0}, 1},
        {"at the top edge's y: no edge counts", {5, 10}, 0},
        {"left of the polygon at the upper vertex's y", {-5, 10}, 0},
    };
    CBVDBHitTester tester;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tester.PointInPolygon(&c.p, square.data(), 4), c.want);
    }
    // A null point and a vertex count of zero both answer 0 rather than testing anything.
    EXPECT_EQ(tester.PointInPolygon(nullptr, square.data(), 4), 0);
    EXPECT_EQ(tester.PointInPolygon(&square[0], square.data(), 0), 0);
}

TEST(HitTester, RectAgainstPolygonFindsCornersVerticesAndProbes) {
    CBVDBHitTester tester;
    // The rectangle is given as left, top, right, bottom with top above bottom, so it covers x and
    // y from 0 to 100.
    const CVRect rect{0, 100, 100, 0};
    struct Case {
        const char* name;
        std::vector<_VPoint> polygon;
        int want;
    };
    // The sliver case shows the check samples a few probe points rather than intersecting edges. A
    // band only one unit high between probes is reported as missing the rectangle.
    const Case cases[] = {
        {"rectangle inside the polygon (corners)", {{-50, -50}, {150, -50}, {150, 150}, {-50, 150}}, 1},
        {"polygon inside the rectangle (vertices)", {{40, 40}, {60, 40}, {50, 60}}, 1},
        {"cross through the middle (probe at the centre)", {{-10, 45}, {110, 45}, {110, 55}, {-10, 55}}, 1},
        {"thin sliver between probe points is missed", {{-10, 30}, {110, 30}, {110, 31}, {-10, 31}}, 0},
        {"far away", {{500, 500}, {600, 500}, {550, 600}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tester.RectIntersectsPolygon(&rect, c.polygon.data(), int(c.polygon.size())), c.want);
    }
    // A rectangle spanning the whole 32-bit range keeps its probes in range.
    const CVRect world{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN};
    // The tiny square's vertices lie inside the world rectangle, so 1 is expected. The case checks
    // that the world's extreme coordinates do not overflow on the way there.
    const std::vector<_VPoint> tiny = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    EXPECT_EQ(tester.RectIntersectsPolygon(&world, tiny.data(), 4), 1);
}
