// Taking new statuses, panning by screen points and fitting levels, against a control
// that records what the setters ask of it.
#include "framework/map/status/MapStatusSetter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "framework/map/base/DisplayDensity.h"

using namespace _tavin_framework;

namespace {

// A control in a given map mode whose camera looks straight down at level 18 on a
// 200 x 200 view: a screen pixel is a plane unit, y flipped, the centre at (100, 100).
class RecordingStatusHost : public IVMapStatusHost {
public:
    explicit RecordingStatusHost(int mode) : mode_(mode) {
        limits_.Reset(mode);
        current_.fLevel = 10;
        current_.winRound = CVRect(0, 0, 1024, 768);
    }

    int GetMapMode() override { return mode_; }
    CMapStatus& GetCurrentStatus() override { return current_; }
    MapStatusLimits GetMapStatusLimits() override { return limits_; }
    void StartAnimation(const CMapStatus& from, const CMapStatus& to, int ms) override {
        calls.push_back("animate " + std::to_string(ms));
        animationFrom = from;
        animationTo = to;
    }
    void FlingAnimation(const CMapStatus&, int animation, int tag, int, double fromX, double fromY, double toX,
                        double toY) override {
        calls.push_back("fling " + std::to_string(animation) + " " + std::to_string(tag) + " " +
                        std::to_string(int(fromX)) + "," + std::to_string(int(fromY)) + " " + std::to_string(int(toX)) +
                        "," + std::to_string(int(toY)));
    }
    void StopAnimation() override { calls.push_back("stop"); }
    int OnResume() override {
        calls.push_back("resume");
        return 1;
    }
    int PostMessage(uint32_t id, uint32_t wparam, int64_t lparam) override {
        calls.push_back("post " + std::to_string(id) + "/" + std::to_string(wparam) + "/" + std::to_string(lparam));
        return 0;
    }
    void PostStatusChanged() override { calls.push_back("41"); }
    void ForceDataPass() override { calls.push_back("data"); }
    int GetFrameRateProbeStep() override { return probeStep; }
    void StartFrameRateProbe() override { calls.push_back("probe"); }
    void MarkActivity() override { calls.push_back("activity"); }
    bool UnprojectToPlane(float sx, float sy, float& x, float& y) override {
        x = sx - 100;
        y = 100 - sy;
        return true;
    }

    std::vector<std::string> calls;
    CMapStatus animationFrom, animationTo;
    int probeStep = 0;
    MapStatusLimits limits_;

private:
    int mode_;
    CMapStatus current_;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(MapStatusSetter, EqualStatusReturnsAtOnceAndPostsNothing) {
    RecordingStatusHost host(1);
    CMapStatus same = host.GetCurrentStatus();
    EXPECT_NE(SetMapStatus(host, same, 0, 0), 0);
    EXPECT_EQ(host.calls, Calls{});
}

TEST(MapStatusSetter, JumpClampsCopiesAndAnnounces) {
    RecordingStatusHost host(1);
    CMapStatus target;
    target.fLevel = 25;
    target.fRotation = -90;
    target.centerXoffset = 12;
    target.winRound = host.GetCurrentStatus().winRound;
    EXPECT_EQ(SetMapStatus(host, target, 0, 0), 0);
    EXPECT_EQ(host.calls, (Calls{"resume", "41", "data"}));
    const CMapStatus& now = host.GetCurrentStatus();
    EXPECT_EQ(now.fLevel, 19);
    EXPECT_EQ(now.fRotation, 270);
    EXPECT_EQ(now.centerXoffset, 12);
}

TEST(MapStatusSetter, StreetFlagKeepsTheMapFlatInModeOne) {
    for (int mode : {1, 6}) {
        SCOPED_TRACE(mode);
        RecordingStatusHost host(mode);
        CMapStatus target;
        target.fLevel = 12;
        target.fOverlooking = -30;
        target.streetParam.nStreetFlag = 1;
        SetMapStatus(host, target, 0, 0);
        EXPECT_EQ(host.GetCurrentStatus().fOverlooking, mode == 1 ? 0 : -30);
    }
}

TEST(MapStatusSetter, AnimationStartsFromTheCurrentStatusAndProbesCityLevels) {
    struct Case { float currentLevel; int probeStep; bool probe; };
    const Case cases[] = {{14.4f, 0, true}, {12.6f, 2, true}, {15.49f, 2, true}, {15.5f, 0, false},
                          {12.4f, 0, false}, {14, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.currentLevel << " step " << c.probeStep);
        RecordingStatusHost host(1);
        host.GetCurrentStatus().fLevel = c.currentLevel;
        host.probeStep = c.probeStep;
        CMapStatus target;
        target.fLevel = 8;
        target.centerYoffset = -4;
        SetMapStatus(host, target, 1, 500);
        Calls want{"animate 500"};
        if (c.probe) want.push_back("probe");
        want.push_back("data");
        EXPECT_EQ(host.calls, want);
        EXPECT_EQ(host.animationFrom.fLevel, c.currentLevel);
        EXPECT_EQ(host.animationFrom.centerYoffset, -4);  // offsets are taken at once
        EXPECT_EQ(host.animationTo.fLevel, 8);
    }
}

// In mode 1 a status keeps its own view inside the world, zooming out or in from the level
// before, whatever outline it came with (the map's before it was set): the same status always
// ends at the same centre, and carries the outline of the view it shows.
TEST(MapStatusSetter, ModeOneKeepsTheNewViewInsideWhateverTheMapShowedBefore) {
    SetDisplayDensityScale(1.0f);
    for (float targetLevel : {9.0f, 11.0f}) {
        for (int animation : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "level " << targetLevel << (animation ? ", animated" : ""));
            RecordingStatusHost host(1);  // at level 10
            CMapStatus target = host.GetCurrentStatus();
            target.fLevel = targetLevel;
            target.ptCenter = {20037000, 0};
            target.mapRound = {{20035000, -500}, {20035000, 500}, {20039000, -500}, {20039000, 500}};
            SetMapStatus(host, target, animation, 300);
            const CMapStatus& now = animation ? host.animationTo : host.GetCurrentStatus();
            // Half of the 1024 pixels at this level.
            const double halfWidth = 512 * std::exp2(18 - targetLevel);
            EXPECT_NEAR(now.ptCenter.x, 20037320 - halfWidth, std::exp2(18 - targetLevel));
            const CVRect outline = now.mapRound.GetBoundRect();
            EXPECT_NEAR(outline.right, 20037320, 2 * std::exp2(18 - targetLevel));
            EXPECT_NEAR(outline.Width(), 2 * halfWidth, 2 * std::exp2(18 - targetLevel));
        }
    }
}

TEST(MapStatusSetter, PanMovesTheCentreByThePlaneDistance) {
    RecordingStatusHost host(1);
    host.GetCurrentStatus().ptCenter = {1000, 2000};
    host.GetCurrentStatus().streetParam.nWord2 = 5;
    MoveByScreenPoints(host, PackPoint(150, 100), PackPoint(100, 130), 0, 7);
    EXPECT_EQ(host.GetCurrentStatus().ptCenter.x, 1050);
    EXPECT_EQ(host.GetCurrentStatus().ptCenter.y, 2030);
    EXPECT_EQ(host.GetCurrentStatus().streetParam.nWord2, 0u);
    EXPECT_EQ(host.calls, (Calls{"stop", "post 39/103/7", "data", "activity"}));
}

TEST(MapStatusSetter, PanWithAnimationFlingsAndOtherModesOnlyRefresh) {
    RecordingStatusHost flinging(1);
    MoveByScreenPoints(flinging, PackPoint(150, 100), PackPoint(100, 130), 800, 300);
    EXPECT_EQ(flinging.calls, (Calls{"stop", "fling 800 300 50,0 0,-30", "data", "activity"}));

    RecordingStatusHost street(2);
    street.GetCurrentStatus().fLevel = 18;
    MoveByScreenPoints(street, PackPoint(150, 100), PackPoint(100, 130), 0, 7);
    EXPECT_EQ(street.GetCurrentStatus().ptCenter.x, 0);
    EXPECT_EQ(street.calls, (Calls{"stop", "data", "activity"}));
}

TEST(MapStatusSetter, ZoomToBoundByMode) {
    SetDisplayDensityScale(1.0f);
    const uint64_t a = PackPoint(0, 0);
    const uint64_t b = PackPoint(4096, 1000);  // 1024 x 768 screen: qx 256, qy 192
    struct Case { int mode; int width, height; uint64_t p2; float want; };
    const Case cases[] = {
        {1, 1024, 768, b, 16},         // 4096 -> 256 takes four halvings, 1000 -> 125 three
        {1, 0, 768, b, 19},            // no screen: the maximum level
        {1, 1024, 768, a, 10},         // no extent: the current level
        {1, 1024, 768, PackPoint(1, 1), 19},  // clamped to the maximum
        {1, -8, -8, b, 7},             // a negative screen halves down to 0 instead of looping
        {2, 1024, 768, PackPoint(1024, 748), 18},
        {3, 1024, 768, b, 18},         // the minimum
        {4, 1024, 768, b, 20},         // unclamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " screen " << c.width);
        RecordingStatusHost host(c.mode);
        EXPECT_EQ(GetZoomToBound(host, a, c.p2, c.width, c.height), c.want);
    }
}

TEST(MapStatusSetter, FittingLevelsOnTheCurrentWindow) {
    SetDisplayDensityScale(1.0f);
    RecordingStatusHost host(1);  // window 1024 x 768, quarter 256 x 192
    EXPECT_FLOAT_EQ(GetLevelToFitPointsF(host, PackPoint(0, 0), PackPoint(1024, 192)), 18);
    EXPECT_FLOAT_EQ(GetLevelToFitPointsF(host, PackPoint(0, 0), PackPoint(1024 * 3, 192)), 20 - std::log2(12.0f));
    EXPECT_EQ(GetLevelToFitPointsF(host, PackPoint(0, 0), PackPoint(0, 5000)), 10);  // no width: current
    // The controls' margin comes off the window: 1004 x 668 leaves quarters 251 x 167,
    // so 1020 takes three halvings where the whole window's 256 would take two.
    EXPECT_EQ(GetZoomToBound(host, PackPoint(0, 0), PackPoint(1020, 10), 1024, 768), 18);
    EXPECT_EQ(GetLevelToFitPoints(host, PackPoint(0, 0), PackPoint(1020, 10)), 17);
    EXPECT_EQ(GetLevelToFitPoints(host, PackPoint(0, 0), PackPoint(1004, 167)), 18);
    host.GetCurrentStatus().winRound = CVRect(0, 0, 23, 103);  // both below 4 after the margin
    EXPECT_EQ(GetLevelToFitPoints(host, PackPoint(0, 0), PackPoint(1020, 10)), 10);
}
