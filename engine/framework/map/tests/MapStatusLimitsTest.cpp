// Limits per map mode and how a status is clamped into them.
#include "framework/map/status/MapStatusLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "MapTestSupport.h"

using namespace _tavin_framework;

namespace {

CMapStatus StatusAt(float level, float overlook, float rotation) {
    CMapStatus s;
    s.fLevel = level;
    s.fOverlooking = overlook;
    s.fRotation = rotation;
    return s;
}

// The corners of an unrotated, untilted view of w x h plane units around (cx, cy), in the
// frame's order: lower-left, upper-left, lower-right, upper-right.
tagQuadrangle FlatView(int cx, int cy, int w, int h) {
    return {{cx - w / 2, cy - h / 2}, {cx - w / 2, cy + h / 2}, {cx + w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}};
}

}  // namespace

TEST(MapStatusLimits, ResetGivesEachModeItsRanges) {
    struct Case { int mode, minLevel, maxLevel, minOverlook, maxOverlook; };
    const Case cases[] = {{1, 3, 19, -45, 0}, {2, 17, 22, -45, 0}, {3, 18, 20, -180, -75}, {4, 3, 19, -45, 0},
                          {5, 3, 20, -45, 0}, {6, 3, 22, -45, 0}, {99, 3, 19, -45, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MapStatusLimits limits;
        limits.Reset(3);  // a reset replaces what the mode before left
        limits.Reset(c.mode);
        EXPECT_EQ(limits.minLevel, c.minLevel);
        EXPECT_EQ(limits.maxLevel, c.maxLevel);
        EXPECT_EQ(limits.minOverlook, c.minOverlook);
        EXPECT_EQ(limits.maxOverlook, c.maxOverlook);
        EXPECT_EQ(limits.minCenterX, -20037028);
        EXPECT_EQ(limits.maxCenterX, 20037320);
        EXPECT_EQ(limits.minCenterY, -15955043);
        EXPECT_EQ(limits.maxCenterY, 19454486);
    }
}

TEST(MapStatusLimits, LimitClampsLevelOverlookAndTurnsRotationOneStep) {
    struct Case { int mode; float level, overlook, rotation; float wantLevel, wantOverlook, wantRotation; };
    const Case cases[] = {
        {1, 2.5f, 0, 370, 3, 0, 10},        {6, 25, -10, -10, 22, -10, 350},
        {1, 10, -60, 730, 10, -45, 370},    // one step only: 730 stays above 360
        {3, 19, -40, 360, 19, -75, 360},    {3, 17, -200, 0, 18, -180, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level);
        MapStatusLimits limits;
        limits.Reset(c.mode);
        CMapStatus s = StatusAt(c.level, c.overlook, c.rotation);
        limits.Limit(s, false);
        EXPECT_EQ(s.fLevel, c.wantLevel);
        EXPECT_EQ(s.fOverlooking, c.wantOverlook);
        EXPECT_EQ(s.fRotation, c.wantRotation);
    }
}

TEST(MapStatusLimits, CentreIsClampedIntoTheBox) {
    MapStatusLimits limits;
    CMapStatus s;
    s.fLevel = 10;
    s.ptCenter = {3e7, -3e7};
    limits.Limit(s, false);
    EXPECT_EQ(s.ptCenter.x, 20037320);
    EXPECT_EQ(s.ptCenter.y, -15955043);
}

// Views pushed against each corner of the world end with their whole outline inside it, touching
// the edges: flat, turned a quarter (its width now upright), turned 30 degrees, and tilted (the
// far side wider and farther from the centre than the near side).
TEST(MapStatusLimits, KeepViewInsideHoldsTheWholeOutlineInsideWhateverItsTurnAndTilt) {
    struct Case {
        const char* name;
        CVPoint corners[4];  // around the centre, in the frame's order
    };
    const Case cases[] = {
        {"flat", {{-2000, -1000}, {-2000, 1000}, {2000, -1000}, {2000, 1000}}},
        {"turned 90", {{1000, -2000}, {-1000, -2000}, {1000, 2000}, {-1000, 2000}}},
        {"turned 30", {{-1232, -1866}, {-2232, -134}, {2232, 134}, {1232, 1866}}},
        {"tilted", {{-1500, -800}, {-3000, 2500}, {1500, -800}, {3000, 2500}}},
    };
    MapStatusLimits limits;
    for (const Case& c : cases) {
        for (const double x : {3e7, -3e7}) {
            for (const double y : {3e7, -3e7}) {
                SCOPED_TRACE(testing::Message() << c.name << " at " << x << ", " << y);
                CMapStatus s;
                s.fLevel = 10;
                s.ptCenter = {x, y};
                const auto at = [&](const CVPoint& p) { return CVPoint(int(s.ptCenter.x) + p.x, int(s.ptCenter.y) + p.y); };
                s.mapRound = {at(c.corners[0]), at(c.corners[1]), at(c.corners[2]), at(c.corners[3])};
                limits.Limit(s, true);
                int left = INT32_MAX, right = INT32_MIN, bottom = INT32_MAX, top = INT32_MIN;
                for (const CVPoint& p : c.corners) {
                    left = std::min(left, at(p).x);
                    right = std::max(right, at(p).x);
                    bottom = std::min(bottom, at(p).y);
                    top = std::max(top, at(p).y);
                }
                EXPECT_EQ(x > 0 ? right : left, x > 0 ? limits.maxCenterX : limits.minCenterX);
                EXPECT_EQ(y > 0 ? top : bottom, y > 0 ? limits.maxCenterY : limits.minCenterY);
            }
        }
    }
}

TEST(MapStatusLimits, ViewWiderThanTheWorldStraddlesIt) {
    MapStatusLimits limits;
    const double span = double(limits.maxCenterX) - limits.minCenterX;
    for (double x : {-3e7, 0.0, 3e7}) {
        SCOPED_TRACE(x);
        CMapStatus s;
        s.fLevel = 3;
        s.ptCenter = {x, 0};
        s.mapRound = FlatView(int(x), 0, int(span) + 2000000, 1000);
        const int halfW = (int(span) + 2000000) / 2;
        limits.Limit(s, true);
        EXPECT_GE(s.ptCenter.x, limits.maxCenterX - halfW);
        EXPECT_LE(s.ptCenter.x, limits.minCenterX + halfW);
    }
}
