// Names laid along roads in plane units: the trace, the glyph centres, the bend limit and
// the slide along the road.
#include "framework/map/labels/GlyphRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace _tavin_framework;

namespace {

std::vector<tagPlanePoint> Trace(std::vector<tagPlanePoint> points, double length) {
    std::vector<tagPlanePoint> trace;
    EXPECT_TRUE(TraceAlongRun(points.data(), int(points.size()), points[0], 1, length, trace));
    return trace;
}

// The glyph centres of a run as plane points.
std::vector<tagPlanePoint> Centres(const tagGlyphRun& run) {
    std::vector<tagPlanePoint> out;
    for (size_t i = 0; i < run.offsetX.size(); ++i)
        out.push_back({run.originX + double(run.offsetX[i]), run.originY + double(run.offsetY[i])});
    return out;
}

// A name of 4 characters of size 20 at level 18: an advance of 20 plane units.
TEST(GlyphRun, FourGlyphsOfSize20SitEvery20UnitsAlongAStraightRoad) {
    struct Case { tagPlanePoint from, to; float angle; };
    const Case cases[] = {
        {{1000, 500}, {1200, 500}, 0},
        {{1000, 500}, {1000, 700}, 90},
        {{1000, 500}, {800, 500}, 180},
        {{1000, 500}, {1000, 300}, 270},
        {{1000, 500}, {1100, 600}, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        tagGlyphRun run;
        ASSERT_TRUE(FitGlyphsAlongTrace(Trace({c.from, c.to}, 80), 4, 20, run));
        EXPECT_EQ(run.originX, 1000);
        EXPECT_EQ(run.originY, 500);
        const double ux = std::cos(c.angle * M_PI / 180), uy = std::sin(c.angle * M_PI / 180);
        const std::vector<tagPlanePoint> centres = Centres(run);
        ASSERT_EQ(centres.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const double along = (centres[size_t(i)].x - 1000) * ux + (centres[size_t(i)].y - 500) * uy;
            EXPECT_NEAR(along, 20.0 * (i + 1), 1e-3);
            EXPECT_NEAR(run.angles[size_t(i)], c.angle, 1e-3);
        }
    }
}

TEST(GlyphRun, OffsetsCountFromTheTruncatedOrigin) {
    tagGlyphRun run;
    ASSERT_TRUE(FitGlyphsAlongTrace(Trace({{1000.75, 500.5}, {1100.75, 500.5}}, 40), 2, 20, run));
    EXPECT_EQ(run.originX, 1000);
    // origin + offset is the centre itself, not 0.75 units short of it.
    EXPECT_NEAR(run.originX + run.offsetX[0], 1020.75, 1e-3);
    EXPECT_NEAR(run.originY + run.offsetY[1], 500.5, 1e-3);
}

TEST(GlyphRun, ABendOfMoreThan15DegreesRefusesTheTrace) {
    struct Case { double bendDegrees; bool fits; };
    const Case cases[] = {{0, true}, {10, true}, {14.9, true}, {15.1, false}, {20, false}, {-20, false}, {90, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bendDegrees);
        const double a = c.bendDegrees * M_PI / 180;
        // 30 units east, then on at the bend: the 4 glyphs of 20 units need 80.
        const std::vector<tagPlanePoint> road = {{0, 0}, {30, 0}, {30 + 100 * std::cos(a), 100 * std::sin(a)}};
        tagGlyphRun run;
        EXPECT_EQ(FitGlyphsAlongTrace(Trace(road, 80), 4, 20, run), c.fits);
        if (!c.fits) continue;
        // Glyphs past the joint take the second stretch's direction.
        EXPECT_NEAR(run.angles[0], 0, 1e-3);
        EXPECT_NEAR(run.angles[3], c.bendDegrees < 0 ? 360 + c.bendDegrees : c.bendDegrees, 1e-3);
    }
}

TEST(GlyphRun, AGlyphWithinHalfAnAdvanceOfAJointStaysOnTheStretchBefore) {
    // A straight road cut at 50: glyph 3 (centre at 60, within 50 + half an advance) is
    // still placed along the first stretch, glyph 4 along the second.
    const std::vector<tagPlanePoint> road = {{0, 0}, {50, 0}, {200, 0}};
    tagGlyphRun run;
    ASSERT_TRUE(FitGlyphsAlongTrace(Trace(road, 80), 4, 20, run));
    const std::vector<tagPlanePoint> centres = Centres(run);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(centres[size_t(i)].x, 20.0 * (i + 1), 1e-3);
}

TEST(GlyphRun, ATraceNeedsTheWholeLengthAndAFirstStretch) {
    const std::vector<tagPlanePoint> road = {{0, 0}, {30, 0}, {30, 0}, {60, 0}};
    std::vector<tagPlanePoint> trace;
    EXPECT_FALSE(TraceAlongRun(road.data(), 4, road[0], 1, 80, trace));  // the road is 60 long
    ASSERT_TRUE(TraceAlongRun(road.data(), 4, road[0], 1, 50, trace));
    ASSERT_EQ(trace.size(), 3u);  // the repeated point is passed once
    EXPECT_DOUBLE_EQ(trace[2].x, 50);
    tagGlyphRun run;
    EXPECT_FALSE(FitGlyphsAlongTrace({{5, 5}, {5, 5}}, 1, 20, run));
}

// The name slides along the road past a bend until a straight stretch holds it.
TEST(GlyphRun, TheNameSlidesOnPastABendOf20Degrees) {
    const double a = 20 * M_PI / 180;
    const std::vector<tagPlanePoint> road = {{0, 0}, {40, 0}, {40 + 200 * std::cos(a), 200 * std::sin(a)}};
    std::vector<tagPlanePoint> starts;
    tagGlyphRun placed;
    ASSERT_TRUE(SlideGlyphsAlongRun(road.data(), 3, 4, 20, [&](const tagGlyphRun& run) {
        starts.push_back({double(run.originX), double(run.originY)});
        return true;
    }, placed));
    // Starts at 0 and 20 units carry the name round the bend; the first that fits is the
    // bend itself, two steps on, with every glyph on the second stretch.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(placed.originX, 40);
    EXPECT_EQ(placed.originY, 0);
    for (float angle : placed.angles) EXPECT_NEAR(angle, 20, 1e-3);

    // Refused by its claim everywhere, the name reaches the road's end and gives up.
    int tries = 0;
    EXPECT_FALSE(SlideGlyphsAlongRun(road.data(), 3, 4, 20, [&](const tagGlyphRun&) {
        ++tries;
        return false;
    }, placed));
    EXPECT_GT(tries, 3);
}

// An advance below one plane unit (a small text at a high level) still moves the start on.
TEST(GlyphRun, SlidesEndWhenTheAdvanceIsBelowOneUnit) {
    const std::vector<tagPlanePoint> road = {{0, 0}, {50, 0}, {50, 40}, {100, 40}};
    tagGlyphRun placed;
    int tries = 0;
    EXPECT_FALSE(SlideGlyphsAlongRun(road.data(), 4, 5, 0.5625, [&](const tagGlyphRun&) {
        ++tries;
        return false;
    }, placed));
    EXPECT_GT(tries, 0);
    EXPECT_LT(tries, 200);
    EXPECT_FALSE(SlideGlyphsAlongRun(road.data(), 4, 5, 0, [](const tagGlyphRun&) { return true; }, placed));
}

// Names read left to right, and top to bottom on roads steeper than 45 degrees, whichever
// way their road runs: a turned glyph adds half a turn to its quad's angle.
TEST(GlyphRun, NamesAreDrawnUprightWhicheverWayTheRoadRuns) {
    struct Case {
        const char* road;
        float first[2], last[2];  // window pixels, y downward
        float angle;              // of the road on the plane
        bool reversed;
        float degrees;            // of each quad
    };
    const Case cases[] = {
        {"left to right", {100, 200}, {160, 200}, 0, false, 0},
        {"right to left", {160, 200}, {100, 200}, 180, true, 180},
        {"down the window", {100, 100}, {100, 160}, 270, false, 360},
        {"up the window", {100, 160}, {100, 100}, 90, true, 180},
        {"rising gently", {100, 200}, {160, 180}, 18, false, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        const float angles[3] = {c.angle, c.angle, c.angle};
        tagGlyphPlacement plan[3];
        PlanUprightGlyphs(c.first[0], c.first[1], c.last[0], c.last[1], angles, 3, plan);
        for (int position = 0; position < 3; ++position) {
            EXPECT_EQ(plan[position].character, c.reversed ? 2 - position : position);
            EXPECT_FLOAT_EQ(plan[position].degrees, c.degrees);
            EXPECT_EQ(plan[position].turned, c.reversed);
            // Every glyph ends upright on the window: its quad's angle plus its turn is a
            // whole turn, give or take the road's slope.
            const float upright = std::fmod(plan[position].degrees + (c.reversed ? 180.0f : 0.0f), 360.0f);
            EXPECT_TRUE(upright < 46 || upright > 314) << upright;
        }
    }
}

}  // namespace
