// Status animations and flings sampled on a clock the test moves, against a control that
// records what the animator asks of it.
#include "framework/map/animator/MapStatusAnimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "framework/map/base/DisplayDensity.h"

using namespace _tavin_framework;

namespace {

class RecordingHost : public IVMapAnimatorHost {
public:
    RecordingHost() { limits.Reset(1); }

    int OnResume() override {
        calls.push_back("resume");
        return 1;
    }
    void SetMapStatus(const CMapStatus& status, int animate, int ms, int flag) override {
        calls.push_back("set " + std::to_string(animate) + " " + std::to_string(ms) + " " + std::to_string(flag));
        setStatus = status;
    }
    float GetLevelForBound(CVRect bound) override {
        askedBound = bound;
        return overviewLevel;
    }
    int PostMessage(uint32_t id, uint32_t wparam, int64_t lparam) override {
        calls.push_back("post " + std::to_string(id) + "/" + std::to_string(wparam) + "/" + std::to_string(lparam));
        return 0;
    }
    MapStatusLimits GetMapStatusLimits() override { return limits; }
    int GetMapMode() override { return 1; }
    void PostEngineMessage(uint32_t id, int64_t wparam, int64_t lparam) override {
        calls.push_back("msg " + std::to_string(id) + "/" + std::to_string(wparam) + "/" + std::to_string(lparam));
    }

    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    CMapStatus setStatus;
    CVRect askedBound;
    float overviewLevel = 0;
    MapStatusLimits limits;
};

// A flat 640 x 960 view at level 16, looking at (1000, 2000).
CMapStatus Start() {
    CMapStatus s;
    s.fLevel = 16;
    s.ptCenter = {1000, 2000};
    s.winRound = CVRect(0, 0, 640, 960);
    return s;
}

class MapStatusAnimatorTest : public testing::Test {
protected:
    void SetUp() override {
        SetDisplayDensityScale(1.0f);
        animator.SetMapControl(&host);
    }

    // The status a drawn frame gets this many ms after the start.
    CMapStatus SampleAt(uint32_t ms, CMapStatus status) {
        clock.Set(kStart + ms);
        animator.Step(status);
        return status;
    }

    static constexpr uint32_t kStart = 50000;
    maptest::ManualTickClock clock{kStart};
    RecordingHost host;
    CMapStatusAnimator animator{clock};
};

TEST_F(MapStatusAnimatorTest, EveryFieldIsHalfwayAtTheMidpointAndOnTargetAtTheEnd) {
    CMapStatus to = Start();
    to.ptCenter = {1600, 1200};
    to.fLevel = 17;
    to.fRotation = 40;
    to.fOverlooking = -30;
    to.centerXoffset = 20;
    to.centerYoffset = -10;
    animator.StartAnimation(Start(), to, 400);
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"resume", "post 39/101/50400"}));

    const CMapStatus mid = SampleAt(200, Start());
    EXPECT_DOUBLE_EQ(mid.ptCenter.x, 1300);
    EXPECT_DOUBLE_EQ(mid.ptCenter.y, 1600);
    EXPECT_FLOAT_EQ(mid.fLevel, 16.5f);
    EXPECT_FLOAT_EQ(mid.fRotation, 20);
    EXPECT_FLOAT_EQ(mid.fOverlooking, -15);
    EXPECT_FLOAT_EQ(mid.centerXoffset, 10);
    EXPECT_FLOAT_EQ(mid.centerYoffset, -5);
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"msg 41/1/0", "post 39/102/50400"}));

    // Accelerating then decelerating: a quarter of the time covers an eighth of the way,
    // three quarters cover seven eighths.
    EXPECT_DOUBLE_EQ(SampleAt(100, Start()).ptCenter.x, 1000 + 600.0 / 8);
    EXPECT_DOUBLE_EQ(SampleAt(300, Start()).ptCenter.x, 1000 + 600.0 * 7 / 8);
    EXPECT_TRUE(animator.IsRunning());
    host.TakeCalls();

    const CMapStatus end = SampleAt(400, Start());
    EXPECT_DOUBLE_EQ(end.ptCenter.x, 1600);
    EXPECT_DOUBLE_EQ(end.ptCenter.y, 1200);
    EXPECT_FLOAT_EQ(end.fLevel, 17);
    EXPECT_FLOAT_EQ(end.fRotation, 40);
    EXPECT_FLOAT_EQ(end.fOverlooking, -30);
    EXPECT_FLOAT_EQ(end.centerXoffset, 20);
    EXPECT_FALSE(animator.IsRunning());
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"msg 39/100/0", "post 39/100/0"}));
    // Stopped: later frames leave the status alone.
    EXPECT_DOUBLE_EQ(SampleAt(450, Start()).ptCenter.x, 1000);
}

TEST_F(MapStatusAnimatorTest, DurationsBelowTheMinimumRunForAHundredMillisecondsAndZeroJumps) {
    CMapStatus to = Start();
    to.ptCenter.x = 1100;
    animator.StartAnimation(Start(), to, 50);
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"resume", "post 39/101/50100"}));
    EXPECT_DOUBLE_EQ(SampleAt(50, Start()).ptCenter.x, 1050);
    EXPECT_TRUE(animator.IsRunning());
    SampleAt(100, Start());
    EXPECT_FALSE(animator.IsRunning());

    host.TakeCalls();
    clock.Set(kStart);
    animator.StartAnimation(Start(), to, 0);
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"resume", "set 0 300 0"}));
    EXPECT_DOUBLE_EQ(host.setStatus.ptCenter.x, 1100);
    EXPECT_FALSE(animator.IsRunning());
}

TEST_F(MapStatusAnimatorTest, TurnsTheShortWayRound) {
    struct Case { float from, to, quarter, mid; };
    const Case cases[] = {
        {350, 10, 352.5f, 0},   // 20 degrees forward through north
        {10, 350, 7.5f, 0},     // 20 degrees back through north
        {90, 180, 101.25f, 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        CMapStatus from = Start();
        from.fRotation = c.from;
        CMapStatus to = Start();
        to.fRotation = c.to;
        clock.Set(kStart);
        animator.StartAnimation(from, to, 400);
        EXPECT_FLOAT_EQ(SampleAt(100, from).fRotation, c.quarter);
        EXPECT_NEAR(SampleAt(200, from).fRotation, c.mid, 1e-4);
        EXPECT_FLOAT_EQ(SampleAt(400, from).fRotation, c.to);
    }
}

TEST_F(MapStatusAnimatorTest, LongMovesDipToTheOverviewLevelOnlyWhenItIsNotAboveEitherEnd) {
    // Three 960-pixel windows at level 16 are 11520 plane units.
    struct Case { const char* name; double moveX; float toLevel, overview, midLevel; bool asksControl; };
    const Case cases[] = {
        {"short move, direct", 11000, 16, 12, 16, false},
        {"long move dips", 50000, 16, 12, 12, true},
        {"long move, overview above the target", 50000, 11, 12, 13.5f, true},
        {"long move, overview between the ends", 50000, 14, 14.5f, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.overviewLevel = c.overview;
        host.askedBound = CVRect();
        CMapStatus to = Start();
        to.ptCenter.x += c.moveX;
        to.fLevel = c.toLevel;
        clock.Set(kStart);
        animator.StartAnimation(Start(), to, 1000);
        EXPECT_EQ(host.askedBound, c.asksControl ? CVRect(1000, 2000, 1000 + int(c.moveX), 2000) : CVRect());
        EXPECT_NEAR(SampleAt(500, Start()).fLevel, c.midLevel, 1e-4);
        EXPECT_NEAR(SampleAt(999, Start()).fLevel, c.toLevel, 1e-3);
        EXPECT_FLOAT_EQ(SampleAt(1000, Start()).fLevel, c.toLevel);
    }
    // The dip goes down all the first half and up all the second.
    host.overviewLevel = 12;
    CMapStatus to = Start();
    to.ptCenter.x += 50000;
    clock.Set(kStart);
    animator.StartAnimation(Start(), to, 1000);
    float previous = 16;
    for (uint32_t ms = 50; ms <= 500; ms += 50) {
        const float level = SampleAt(ms, Start()).fLevel;
        EXPECT_LT(level, previous) << ms;
        previous = level;
    }
    for (uint32_t ms = 550; ms <= 1000; ms += 50) {
        const float level = SampleAt(ms, Start()).fLevel;
        EXPECT_GT(level, previous) << ms;
        previous = level;
    }
}

// However far a flight goes, drawn a frame every 16 ms its level moves one way, or out to the
// overview level and back in once, and never by more than half a level from frame to frame.
TEST_F(MapStatusAnimatorTest, AFlightsLevelMovesOneWayOrOutThenInOnceByAtMostHalfALevelAFrame) {
    struct Case {
        const char* name;
        float fromLevel, toLevel, overview;
        double moveX;
        int turns;  // 1: out, then in
    };
    const Case cases[] = {
        {"across the world and out", 18, 3, 3, 2e7, 0},
        {"across the world and in", 3, 18, 3, 2e7, 0},
        {"far at one level, through the overview", 16, 16, 9, 5e6, 1},
        {"far, the overview above the target", 16, 11, 12, 5e6, 0},
        {"near and in by many levels", 4, 19, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.overviewLevel = c.overview;
        CMapStatus from = Start();
        from.fLevel = c.fromLevel;
        CMapStatus to = from;
        to.fLevel = c.toLevel;
        to.ptCenter.x += c.moveX;
        clock.Set(kStart);
        animator.StartAnimation(from, to, 300);
        std::vector<float> levels{c.fromLevel};
        for (uint32_t ms = 16; animator.IsRunning() && ms < 60000; ms += 16) levels.push_back(SampleAt(ms, from).fLevel);
        ASSERT_FALSE(animator.IsRunning());
        EXPECT_FLOAT_EQ(levels.back(), c.toLevel);
        int turns = 0, direction = 0;
        for (size_t i = 1; i < levels.size(); ++i) {
            const float step = levels[i] - levels[i - 1];
            EXPECT_LE(std::fabs(step), 0.5f + 1e-4f) << "frame " << i;
            const int now = step > 1e-6f ? 1 : step < -1e-6f ? -1 : 0;
            if (now == 0) continue;
            if (direction != 0 && now != direction) {
                ++turns;
                EXPECT_EQ(now, 1) << "frame " << i << ": a turn back out";
            }
            direction = now;
        }
        EXPECT_EQ(turns, c.turns);
    }
}

TEST_F(MapStatusAnimatorTest, PanFlingStartsAtFullSpeedAndComesToRest) {
    // 1000 pixels a second along (30, 40)/50 at level 18 (a plane unit per pixel): 0.6
    // and 0.8 units per ms, slowing to rest over 500 ms.
    CMapStatus status = Start();
    status.fLevel = 18;
    animator.StartFling(status, 1000, 500, 0, 130, 240, 100, 200);
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"resume", "post 39/101/50500"}));

    const CMapStatus atOnce = SampleAt(0, status);
    EXPECT_DOUBLE_EQ(atOnce.ptCenter.x, 1000);
    EXPECT_DOUBLE_EQ(atOnce.ptCenter.y, 2000);
    const CMapStatus later = SampleAt(250, status);
    EXPECT_DOUBLE_EQ(later.ptCenter.x, 1000 + 0.6 * 250 - 0.6 * 250 * 250 / 1000);
    EXPECT_DOUBLE_EQ(later.ptCenter.y, 2000 + 0.8 * 250 - 0.8 * 250 * 250 / 1000);
    const CMapStatus rest = SampleAt(500, status);
    EXPECT_DOUBLE_EQ(rest.ptCenter.x, 1150);
    EXPECT_DOUBLE_EQ(rest.ptCenter.y, 2200);
    EXPECT_FLOAT_EQ(rest.fLevel, 18);
    EXPECT_FALSE(animator.IsRunning());
}

TEST_F(MapStatusAnimatorTest, RotateTiltFlingTurnsByTheArcOfTheGesture) {
    // Level 17, 640 wide: a sphere of radius 320; 1000 a second for 500 ms is an arc of
    // 250 pixels, 250 / (2 pi 320) of a full turn = 44.76 degrees, all of it tilt here.
    CMapStatus status = Start();
    status.fLevel = 17;
    status.fOverlooking = -45;
    animator.StartFling(status, 1000, 500, CMapStatusAnimator::kRotateTiltMode, 0, 10, 0, 0);
    EXPECT_FLOAT_EQ(SampleAt(0, status).fOverlooking, -45);
    const CMapStatus rest = SampleAt(500, status);
    EXPECT_NEAR(rest.fOverlooking, -45 + 250 * 360 / (2 * std::numbers::pi * 320), 1e-3);
    EXPECT_FLOAT_EQ(rest.fRotation, 0);
    EXPECT_DOUBLE_EQ(rest.ptCenter.x, 1000);
}

TEST_F(MapStatusAnimatorTest, FlingsWithoutSpeedOrDistanceStartNothing) {
    animator.StartFling(Start(), 0, 500, 0, 0, 0, 10, 10);
    animator.StartFling(Start(), 1000, 500, 0, 5, 5, 5, 5);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(animator.IsRunning());

    CMapStatusAnimator unowned(clock);
    unowned.StartAnimation(Start(), Start(), 300);
    EXPECT_FALSE(unowned.IsRunning());
}

// The control limits a target once, when it is set, with the outline of the view it is set
// from. The end lands on it whatever the frame before it showed: that frame's outline, drawn
// at a lower level, would keep a far larger view inside the limits and pull the centre down.
TEST_F(MapStatusAnimatorTest, AStatusAnimationEndsOnItsTargetWhateverTheFrameBeforeShowed) {
    CMapStatus to = Start();
    to.ptCenter.y = host.limits.maxCenterY - 480;   // the top of the world
    to.fLevel = 3;
    animator.StartAnimation(Start(), to, 400);
    CMapStatus before = Start();
    before.mapRound = {{-10000000, -20000000}, {-10000000, 20000000}, {10000000, -20000000}, {10000000, 20000000}};
    const CMapStatus end = SampleAt(2000, before);  // 13 levels out take longer than the 400 ms asked
    EXPECT_DOUBLE_EQ(end.ptCenter.y, to.ptCenter.y);
    EXPECT_FLOAT_EQ(end.fLevel, 3);
    EXPECT_FALSE(animator.IsRunning());
}

TEST_F(MapStatusAnimatorTest, LeavingTheCentreLimitsEndsTheAnimation) {
    host.limits.maxCenterX = 1500;
    CMapStatus to = Start();
    to.ptCenter.x = 3000;
    animator.StartAnimation(Start(), to, 400);
    host.TakeCalls();
    EXPECT_DOUBLE_EQ(SampleAt(100, Start()).ptCenter.x, 1250);
    EXPECT_TRUE(animator.IsRunning());
    host.TakeCalls();

    const CMapStatus out = SampleAt(300, Start());
    EXPECT_DOUBLE_EQ(out.ptCenter.x, 1500);  // clamped
    EXPECT_FALSE(animator.IsRunning());
    EXPECT_EQ(host.TakeCalls(),
              (std::vector<std::string>{"msg 41/1/0", "post 39/102/50400", "msg 39/100/0", "post 39/100/0"}));
}

}  // namespace
