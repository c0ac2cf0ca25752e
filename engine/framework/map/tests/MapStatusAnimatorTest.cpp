// Status animations and flings sampled on a clock the test moves, against a control that
// records what the animator asks of it.
#include "framework/map/animator/MapStatusAnimator.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    // A flight from from to to, asked to take askedMs, stepped a display refresh (1/60 s, 16 or
    // 17 ms on the clock) at a time: the status of every frame, from first.
    std::vector<CMapStatus> Flight(const CMapStatus& from, const CMapStatus& to, unsigned askedMs) {
        clock.Set(kStart);
        animator.StartAnimation(from, to, askedMs);
        std::vector<CMapStatus> frames{from};
        for (int i = 1; animator.IsRunning() && i < 6000; ++i)
            frames.push_back(SampleAt(uint32_t(std::lround(i * 1000.0 / 60)), frames.back()));
        return frames;
    }
    static double Lasted(const std::vector<CMapStatus>& frames) { return (frames.size() - 1) * 1000.0 / 60; }

    static constexpr uint32_t kStart = 50000;
    maptest::ManualTickClock clock{kStart};
    RecordingHost host;
    CMapStatusAnimator animator{clock};
};

TEST_F(MapStatusAnimatorTest, EasedFieldsAreHalfwayAtTheMidpointAndEveryFieldIsOnTargetAtTheEnd) {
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
    EXPECT_FLOAT_EQ(mid.fRotation, 20);
    EXPECT_FLOAT_EQ(mid.fOverlooking, -15);
    EXPECT_FLOAT_EQ(mid.centerXoffset, 10);
    EXPECT_FLOAT_EQ(mid.centerYoffset, -5);
    // The centre goes straight for its target, the level on its way between the ends.
    EXPECT_NEAR((mid.ptCenter.x - 1000) / 600, (2000 - mid.ptCenter.y) / 800, 1e-9);
    EXPECT_GT(mid.ptCenter.x, 1000);
    EXPECT_LT(mid.ptCenter.x, 1600);
    EXPECT_GT(mid.fLevel, 16);
    EXPECT_LT(mid.fLevel, 17);
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"msg 41/1/0", "post 39/102/50400"}));

    // Accelerating then decelerating: a quarter of the time covers an eighth of the way,
    // three quarters cover seven eighths.
    EXPECT_FLOAT_EQ(SampleAt(100, Start()).fRotation, 40.0f / 8);
    EXPECT_FLOAT_EQ(SampleAt(300, Start()).fRotation, 40.0f * 7 / 8);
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
    EXPECT_NEAR(SampleAt(50, Start()).ptCenter.x, 1050, 1);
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

// How far the ground under the corners of one status's view moves on the screen of a flat,
// unturned view of width x height pixels by the next, in pixels: the most that a point of that
// view moves, which is the most at one of its corners.
double CornersMotion(const CMapStatus& a, const CMapStatus& b, int width, int height) {
    const double unitsA = std::exp2(18.0 - a.fLevel) / GetDisplayDensityScale();
    const double unitsB = std::exp2(18.0 - b.fLevel) / GetDisplayDensityScale();
    const double dx = (a.ptCenter.x - b.ptCenter.x) / unitsB, dy = (a.ptCenter.y - b.ptCenter.y) / unitsB;
    double most = 0;
    for (const double cx : {-width / 2.0, width / 2.0})
        for (const double cy : {-height / 2.0, height / 2.0})
            most = std::max(most, std::hypot(dx + cx * (unitsA / unitsB - 1), dy + cy * (unitsA / unitsB - 1)));
    return most;
}

// The most that the ground under a corner of either of two statuses' views moves on screen
// between them: zooming in, the ground under the first view's corners runs out past the
// second's; zooming out, the ground under the second's comes in from past the first's.
double FlightGroundMotion(const CMapStatus& a, const CMapStatus& b, int width, int height) {
    return std::max(CornersMotion(a, b, width, height), CornersMotion(b, a, width, height));
}

// Flights stepped a display refresh (1/60 s, 16 or 17 ms on the animator's clock) at a time, on
// the application's map (640 x 1008 pixels at density 0.969) and the golden frames' (640 x 960
// at density 1), zooming in, zooming out, panning and zooming, short and long: no frame moves the
// ground under a corner of the view by more than a quarter of the view's width, at any level,
// and the flight moves it a steady amount (no still tail: the flight ends when the map stops
// moving); the level goes one way, or out and in once, never past the lowest; the flight lasts
// the time asked, or where that would move the ground faster, the least time that keeps it
// within the bound (so that its fastest refresh comes near it: the least time holds for a flight
// heading any way across the screen).
TEST_F(MapStatusAnimatorTest, FlightsMoveTheGroundAtMostAQuarterOfTheViewARefreshAndNoLongerThanNeeded) {
    struct Case {
        const char* name;
        float fromLevel, toLevel;
        double moveX, moveY;
        unsigned askedMs;
        int turns;           // 1: out, then in
        bool takesAsked;     // the time asked holds the bound
    };
    const Case cases[] = {
        {"out from the street to the world", 18, 3, 0, 0, 300, 0, false},
        {"out from the street to the country nearby", 18, 5, 30000, 0, 300, 0, false},
        {"in from the world to the street", 3, 18, 0, 0, 300, 0, false},
        {"across the world at street level, out no further than the lowest level", 18, 18, 2.2e7, 0, 300, 1, false},
        {"far across the country at one level", 16, 16, 5e6, -2e6, 300, 1, false},
        {"to the next town and in", 11, 16, 9e4, 4e4, 300, 1, false},
        {"a short pan", 16, 16, 1500, 0, 300, 1, true},
        {"a short pan, taking its time", 16, 16, 30000, 0, 3000, 1, true},
        {"one level in", 14, 15, 0, 0, 300, 0, true},
    };
    struct Screen { int width, height; float density; };
    for (const Screen screen : {Screen{640, 1008, 320.0f / 330}, Screen{640, 960, 1.0f}}) {
        SetDisplayDensityScale(screen.density);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " on " << screen.width << " x " << screen.height);
            CMapStatus from = Start();
            from.winRound = CVRect(0, 0, screen.width, screen.height);
            from.fLevel = c.fromLevel;
            // Left of the middle of the world: the flight across it passes its middle, with room
            // for the whole view at the lowest level (where a view would reach past the world's
            // edge, the control sets no such target, and a frame is pulled back inside).
            from.ptCenter = {-8.5e6, 1.75e6};
            CMapStatus to = from;
            to.fLevel = c.toLevel;
            to.ptCenter.x += c.moveX;
            to.ptCenter.y += c.moveY;
            const std::vector<CMapStatus> frames = Flight(from, to, c.askedMs);
            ASSERT_FALSE(animator.IsRunning());
            EXPECT_DOUBLE_EQ(frames.back().ptCenter.x, to.ptCenter.x);
            EXPECT_DOUBLE_EQ(frames.back().ptCenter.y, to.ptCenter.y);
            EXPECT_FLOAT_EQ(frames.back().fLevel, c.toLevel);

            const double bound = screen.width / 4.0;
            double fastest = 0, slowest = 1e300;
            size_t fastestAt = 0;
            int turns = 0, direction = 0;
            for (size_t i = 1; i < frames.size(); ++i) {
                const double motion = FlightGroundMotion(frames[i - 1], frames[i], screen.width, screen.height);
                if (motion > fastest) fastest = motion, fastestAt = i;
                if (i + 1 < frames.size()) slowest = std::min(slowest, motion);
                EXPECT_GE(frames[i].fLevel, host.limits.minLevel - 1e-4f) << "refresh " << i;
                const float step = frames[i].fLevel - frames[i - 1].fLevel;
                const int now = step > 1e-6f ? 1 : step < -1e-6f ? -1 : 0;
                if (now == 0) continue;
                if (direction != 0 && now != direction) {
                    ++turns;
                    EXPECT_EQ(now, 1) << "refresh " << i << ": a turn back out";
                }
                direction = now;
            }
            EXPECT_LE(fastest, bound * 1.0001) << "refresh " << fastestAt << " of " << frames.size() - 1;
            EXPECT_EQ(turns, c.turns);
            EXPECT_GE(slowest, fastest / 3);
            const double lastedMs = Lasted(frames);
            if (c.takesAsked) {
                EXPECT_NEAR(lastedMs, c.askedMs, 1000.0 / 60);
            } else {
                EXPECT_GT(lastedMs, c.askedMs);
                EXPECT_GT(fastest, bound * 0.8);
            }
        }
    }
}

// A map kept to street levels (map mode 2: lowest level 17, mode 3: 18) cannot zoom out on a
// flight. A short way keeps the ground within its bound; a long one (1,000 km, across the
// world) takes no longer than a flight between the same levels across the whole world takes on
// a map that may zoom out, where it used to pan at street level for minutes; none goes below the
// map's lowest level, and each ends on its target.
TEST_F(MapStatusAnimatorTest, FlightsOnAStreetLevelMapTakeNoLongerThanOneAcrossTheWorldThatMayZoomOut) {
    SetDisplayDensityScale(320.0f / 330);
    struct Case {
        const char* name;
        int mapMode;
        float level;
        double move;
        bool keepsBound;
    };
    const Case cases[] = {
        {"ten views along the street", 2, 18, 6400, true},
        {"1,000 km", 2, 18, 1e6, false},
        {"across the world", 2, 17, 2.2e7, false},
        {"a few views along", 3, 20, 1000, true},
        {"1,000 km", 3, 18, 1e6, false},
        {"across the world", 3, 20, 2.2e7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " in map mode " << c.mapMode << " at level " << c.level);
        CMapStatus from = Start();
        from.winRound = CVRect(0, 0, 640, 1008);
        from.fLevel = c.level;
        // From the world's left edge to its right on a map that may zoom out: the yardstick.
        host.limits.Reset(1);
        from.ptCenter = {host.limits.minCenterX + 1000.0, 1.75e6};
        CMapStatus to = from;
        to.ptCenter.x = host.limits.maxCenterX - 1000.0;
        const double acrossTheWorldMs = Lasted(Flight(from, to, 300));
        ASSERT_LT(acrossTheWorldMs, 3000);

        host.limits.Reset(c.mapMode);
        from.ptCenter.x = -8.5e6;
        to.ptCenter.x = from.ptCenter.x + c.move;
        const std::vector<CMapStatus> frames = Flight(from, to, 300);
        ASSERT_FALSE(animator.IsRunning());
        EXPECT_DOUBLE_EQ(frames.back().ptCenter.x, to.ptCenter.x);
        EXPECT_FLOAT_EQ(frames.back().fLevel, c.level);
        EXPECT_LE(Lasted(frames), acrossTheWorldMs + 2 * 1000.0 / 60);
        double fastest = 0;
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_GE(frames[i].fLevel, host.limits.minLevel - 1e-4f) << "refresh " << i;
            fastest = std::max(fastest, FlightGroundMotion(frames[i - 1], frames[i], 640, 1008) / 640);
        }
        if (c.keepsBound) {
            EXPECT_LE(fastest, 0.25 * 1.0001);
        }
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
    EXPECT_LT(SampleAt(100, Start()).ptCenter.x, 1500);
    EXPECT_TRUE(animator.IsRunning());
    host.TakeCalls();

    // Clamped so that the whole view stays inside.
    const CMapStatus out = SampleAt(300, Start());
    EXPECT_NEAR(out.ptCenter.x + 320 * std::exp2(18 - out.fLevel), 1500, 1);
    EXPECT_FALSE(animator.IsRunning());
    EXPECT_EQ(host.TakeCalls(),
              (std::vector<std::string>{"msg 41/1/0", "post 39/102/50400", "msg 39/100/0", "post 39/100/0"}));
}

}  // namespace
