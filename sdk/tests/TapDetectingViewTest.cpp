// The gesture view driven with synthetic touches on the virtual clock: long press, the
// 5-point threshold, flings, taps, the two-finger modes and their thresholds, the overlook
// snap, the two-finger tap and a third finger.
#include "GestureSrc/TapDetectingView.h"

#include <foundation/MainLoop.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ui/Screen.h"
#include "ui/Window.h"

using namespace sdk;

namespace {

std::string at(ui::Point p) {
    char text[64];
    std::snprintf(text, sizeof text, "(%g,%g)", p.x, p.y);
    return text;
}

// Every report as a line: "name(x,y)" or "name value".
struct Recorder : TapDetectingViewDelegate {
    std::vector<std::string> reports;
    void beginTouchPoint(TapDetectingView&, ui::Point p) override { reports.push_back("begin" + at(p)); }
    void moveTouchPoint(TapDetectingView&, ui::Point p) override { reports.push_back("move" + at(p)); }
    void endTouchPoint(TapDetectingView&, ui::Point p) override { reports.push_back("end" + at(p)); }
    void flying(TapDetectingView&, ui::Point p, int speed) override {
        reports.push_back("fling" + at(p) + " " + std::to_string(speed));
    }
    void gotSingleTapAtPoint(TapDetectingView&, ui::Point p) override { reports.push_back("tap" + at(p)); }
    void gotDoubleTapAtPoint(TapDetectingView&, ui::Point p) override { reports.push_back("doubletap" + at(p)); }
    void gotTwoFingerTapAtPoint(TapDetectingView&, ui::Point p) override { reports.push_back("twofingertap" + at(p)); }
    void gotNormalPress(TapDetectingView&, ui::Point p) override { reports.push_back("press" + at(p)); }
    void gotLongPress(TapDetectingView&, ui::Point p) override { reports.push_back("longpress" + at(p)); }
    void doubleBeginTouchPoint(TapDetectingView&, ui::Point) override { reports.push_back("doublebegin"); }
    void doubleMoveTouchPoint(TapDetectingView&, ui::Point) override { reports.push_back("doublemove"); }
    void doubleEndTouchPoint(TapDetectingView&, ui::Point) override { reports.push_back("doubleend"); }
    void overlook(TapDetectingView&, int step) override {
        reports.push_back("overlook " + std::to_string(step));
        overlookNow += step;  // the map follows
    }
    void roate(TapDetectingView&, int angle) override { reports.push_back("rotate " + std::to_string(angle)); }
    void scale(TapDetectingView&, int scale) override { reports.push_back("scale " + std::to_string(scale)); }

    float overlookNow = 0;
};

// The map under the view: its overlook comes from the recorder, its level bounds and the
// control's status from the test.
struct FakeMap : TapDetectingMapView {
    Recorder* recorder = nullptr;
    bool atMaxLevel = false, atMinLevel = false;
    _tavin_framework::CMapStatus control;
    int controlSets = 0;
    QXPoint scrPtToGeoPoint(ui::Point p) override { return {1000 + p.x, 2000 - p.y}; }
    QXMapStatus getMapStatus() override {
        QXMapStatus status;
        status.fOverlooking = recorder->overlookNow;
        return status;
    }
    bool isCurrentMapMaxLevel() override { return atMaxLevel; }
    bool isCurrentMapMinLevel() override { return atMinLevel; }
    bool getControlMapStatus(_tavin_framework::CMapStatus& status) override {
        status = control;
        return true;
    }
    void setControlMapStatus(const _tavin_framework::CMapStatus& status) override {
        control = status;
        ++controlSets;
    }
};

class TapDetectingViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::Screen::setMain({320, 480}, 1);
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
        view = std::make_shared<TapDetectingView>(ui::Rect{0, 0, 320, 480});
        window->addSubview(view);
        map->recorder = recorder.get();
        view->setDelegate(recorder);
        view->setMapView(map);
    }
    void TearDown() override { ui::Screen::setMain({320, 568}, 2); }

    // Finger `id` touches down at p; the event lists the fingers down, in id order.
    void down(int id, ui::Point p, int tapCount = 1) {
        auto touch = std::make_shared<ui::Touch>(window.get(), p, clock.now());
        touch->setView(view);
        touch->setTapCount(tapCount);
        fingers[id] = touch;
        view->touchesBegan({touch}, event());
    }
    // Moves the given fingers together (one event, as the phone reports a two-finger move).
    void move(const std::map<int, ui::Point>& to) {
        ui::TouchSet moved;
        for (const auto& [id, p] : to) {
            fingers[id]->moveTo(p, ui::TouchPhase::Moved, clock.now());
            moved.push_back(fingers[id]);
        }
        view->touchesMoved(moved, event());
    }
    void move(int id, ui::Point p) { move({{id, p}}); }
    // Lifts the given fingers together.
    void up(std::initializer_list<int> ids) {
        ui::TouchSet lifted;
        for (int id : ids) {
            fingers[id]->moveTo(fingers[id]->locationInView(nullptr), ui::TouchPhase::Ended, clock.now());
            lifted.push_back(fingers[id]);
        }
        view->touchesEnded(lifted, event());
        for (int id : ids) fingers.erase(id);
    }
    void up(int id) { up({id}); }
    void cancelAll() {
        ui::TouchSet all = event().allTouches;
        view->touchesCancelled(all, event());
        fingers.clear();
    }
    ui::Event event() const {
        ui::Event e{clock.now(), {}};
        for (const auto& [id, touch] : fingers) e.allTouches.push_back(touch);
        return e;
    }
    void advance(double seconds) { clock.advance(seconds); }
    std::vector<std::string>& reports() { return recorder->reports; }

    foundation::VirtualClock clock;
    foundation::MainLoop loop{clock};
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TapDetectingView> view;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<FakeMap> map = std::make_shared<FakeMap>();
    std::map<int, std::shared_ptr<ui::Touch>> fingers;
};

using Reports = std::vector<std::string>;

// --- one finger ---

TEST_F(TapDetectingViewTest, AFingerHeldStillForOneSecondIsALongPressThenATap) {
    down(0, {50, 60});
    advance(0.999);
    EXPECT_EQ(reports(), Reports{"begin(50,60)"});
    advance(0.001);
    EXPECT_EQ(reports(), (Reports{"begin(50,60)", "longpress(50,60)"}));
    advance(5);  // once
    up(0);
    EXPECT_EQ(reports().back(), "end(50,60)");
    advance(0.349);
    EXPECT_EQ(reports().size(), 3u);
    advance(0.001);
    EXPECT_EQ(reports(), (Reports{"begin(50,60)", "longpress(50,60)", "end(50,60)", "tap(50,60)"}));

    // A press the platform does not count as a tap is a normal press, unless it was long.
    reports().clear();
    down(0, {10, 10}, 0);
    advance(2);
    up(0);
    EXPECT_EQ(reports(), (Reports{"begin(10,10)", "longpress(10,10)", "end(10,10)"}));
    reports().clear();
    down(0, {10, 10}, 0);
    advance(0.5);
    up(0);
    EXPECT_EQ(reports(), (Reports{"begin(10,10)", "end(10,10)", "press(10,10)"}));
}

TEST_F(TapDetectingViewTest, MovesCountFromFivePointsWhileTheLongPressWaits) {
    down(0, {100, 100});
    move(0, {104.9, 100});
    EXPECT_EQ(reports(), Reports{"begin(100,100)"});
    EXPECT_TRUE(view->hasLongPressTimer());
    move(0, {105, 100});
    EXPECT_EQ(reports().back(), "move(105,100)");
    EXPECT_FALSE(view->hasLongPressTimer());
    move(0, {105.5, 100});  // the drag now reports every move
    EXPECT_EQ(reports().back(), "move(105.5,100)");
    advance(2);
    EXPECT_EQ(reports().back(), "move(105.5,100)");  // no long press
}

TEST_F(TapDetectingViewTest, WithScrollingOffMovesAreNotReportedAndTheLongPressStillFires) {
    view->setEnterMoveEnable(false);
    down(0, {100, 100});
    move(0, {140, 100});
    move(0, {180, 130});
    advance(1);
    EXPECT_EQ(reports(), (Reports{"begin(100,100)", "longpress(180,130)"}));
}

TEST_F(TapDetectingViewTest, AFastSwipeFlingsAtTheRetinaScaledSpeed) {
    struct Case { double scale; double distance; const char* last; };
    const Case cases[] = {{1.0, 25, "fling(125,100) 1250"},
                          {2.5, 25, "fling(125,100) 3125"},
                          {2.0, 15, "end(115,100)"}};  // too short at any speed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ui::Screen::setMain({320, 480}, c.scale);
        reports().clear();
        down(0, {100, 100});
        advance(0.010);
        move(0, {100 + c.distance / 2, 100});
        advance(0.010);
        move(0, {100 + c.distance, 100});
        up(0);
        EXPECT_EQ(reports().back(), c.last);
        EXPECT_EQ(std::count(reports().begin(), reports().end(), "end(125,100)"), 0);
        advance(1);  // the single tap of the lift
    }
}

TEST_F(TapDetectingViewTest, ADoubleTapReportsNoSingleTapAndNothingWithTapZoomOff) {
    // With tap zoom off the second lift reports nothing after its end and leaves the sequence
    // open (touching, the last touch time that of the first tap), as it always did.
    for (bool tapZoom : {true, false}) {
        SCOPED_TRACE(tapZoom);
        view->setEnableZoomWithTap(tapZoom);
        reports().clear();
        down(0, {30, 40});
        up(0);
        const int32_t firstLift = view->lastTouchingTime();
        advance(0.2);
        down(0, {30, 40}, 2);
        up(0);
        advance(1);
        Reports want{"begin(30,40)", "end(30,40)", "begin(30,40)", "end(30,40)"};
        if (tapZoom) want.push_back("doubletap(30,40)");
        EXPECT_EQ(reports(), want);
        EXPECT_EQ(view->touching(), !tapZoom);
        EXPECT_EQ(view->lastTouchingTime(), tapZoom ? firstLift + 200 : firstLift);
    }
}

TEST_F(TapDetectingViewTest, CancellingStopsThePendingLongPress) {
    down(0, {50, 50});
    advance(0.5);
    cancelAll();
    advance(1);
    EXPECT_EQ(reports(), Reports{"begin(50,50)"});
}

// --- two fingers ---

TEST_F(TapDetectingViewTest, ASecondFingerOnAStillFirstOneKeepsItsLongPress) {
    down(0, {100, 100});
    advance(0.4);
    down(1, {200, 100});
    advance(0.6);
    EXPECT_EQ(reports(), (Reports{"begin(100,100)", "doublebegin", "longpress(100,100)"}));
}

TEST_F(TapDetectingViewTest, AfterASecondFingerAFingerLeftAloneReportsNothingAndDoesNotFling) {
    down(0, {100, 100});
    down(1, {200, 100});
    up(1);
    reports().clear();
    advance(0.01);
    move(0, {150, 100});
    advance(0.01);
    move(0, {200, 100});
    up(0);
    advance(1);
    // The end names the last location kept (the second finger's lift); no move, no fling.
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().front(), "end(200,100)");
    for (const std::string& report : reports()) {
        EXPECT_NE(report.rfind("move", 0), 0u) << report;
        EXPECT_NE(report.rfind("fling", 0), 0u) << report;
    }
}

TEST_F(TapDetectingViewTest, TwoFingersLiftedWithoutMovingAreATwoFingerTap) {
    struct Case { const char* name; double drift; bool together; int third; bool tapZoom; bool tap; };
    const Case cases[] = {{"lifted together", 0, true, 0, true, true},
                          {"lifted one after the other", 0, false, 0, true, true},
                          {"moved 5 points in all", 3.5355, true, 0, true, true},
                          {"moved a little more", 3.6, true, 0, true, false},
                          {"a third finger came", 0, false, 3, true, false},
                          {"tap zoom off", 0, true, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setEnableZoomWithTap(c.tapZoom);
        reports().clear();
        down(0, {100, 100});
        down(1, {200, 300});
        if (c.third) {
            down(2, {150, 150});
            up(2);
        }
        if (c.drift > 0) move({{0, {100 + c.drift, 100}}, {1, {200, 300 + c.drift}}});
        if (c.together) {
            up({0, 1});
        } else {
            up(0);
            up(1);
        }
        const bool tapped = !reports().empty() && reports().back().rfind("twofingertap", 0) == 0;
        EXPECT_EQ(tapped, c.tap);
        if (c.tap && c.drift == 0) {
            EXPECT_EQ(reports().back(), "twofingertap(150,200)");
        }
        advance(1);
    }
}

TEST_F(TapDetectingViewTest, OppositeVerticalSpreadZoomsOnlyPastTheScaleThreshold) {
    down(0, {100, 200});
    down(1, {100, 300});  // 100 points apart
    move({{0, {100, 190}}, {1, {100, 310}}});
    EXPECT_EQ(view->mode(), TapDetectingView::kModeUndecided);
    move({{0, {100, 188.44}}, {1, {100, 311.55}}});  // ratio 1.2311: log2 0.2999
    EXPECT_EQ(view->mode(), TapDetectingView::kModeUndecided);
    EXPECT_EQ(reports(), (Reports{"begin(100,200)", "doublebegin"}));
    move({{0, {100, 188.4}}, {1, {100, 311.6}}});  // ratio 1.232 from the touch-down distance
    EXPECT_EQ(view->mode(), TapDetectingView::kModeScale);
    EXPECT_EQ(reports(), (Reports{"begin(100,200)", "doublebegin", "doublemove", "scale 3010"}));
    move({{0, {100, 188.4}}, {1, {100, 336.24}}});  // the pinch so far, from its start: 1.4784
    EXPECT_EQ(reports().back(), "scale 5640");
    up({0, 1});
    EXPECT_EQ(reports().back(), "doubleend");

    // Pinching in resolves at the inverse ratio.
    reports().clear();
    down(0, {100, 200});
    down(1, {100, 300});
    move({{0, {100, 209.4}}, {1, {100, 290.6}}});  // 81.2: log2 -0.3005
    EXPECT_EQ(reports(), (Reports{"begin(100,200)", "doublebegin", "doublemove", "scale -3004"}));
}

TEST_F(TapDetectingViewTest, ATurnOfTwentySixDegreesResolvesTheUndecidedModeToRotate) {
    // Fingers on a horizontal line turning about their centre (150, 200): one goes up, the
    // other down, so the move is first undecided.
    auto turned = [](double degrees) {
        const double a = degrees * M_PI / 180;
        return std::map<int, ui::Point>{{0, {150 - 50 * std::cos(a), 200 - 50 * std::sin(a)}},
                                        {1, {150 + 50 * std::cos(a), 200 + 50 * std::sin(a)}}};
    };
    down(0, {100, 200});
    down(1, {200, 200});
    move(turned(25.5));
    EXPECT_EQ(view->mode(), TapDetectingView::kModeUndecided);
    EXPECT_EQ(reports(), (Reports{"begin(100,200)", "doublebegin"}));
    move(turned(26.5));
    EXPECT_EQ(view->mode(), TapDetectingView::kModeRotate);
    EXPECT_EQ(reports(), (Reports{"begin(100,200)", "doublebegin", "doublemove", "rotate 26"}));
    move(turned(30));  // each later turn is measured from the last
    EXPECT_EQ(reports().back(), "rotate 3");
}

TEST_F(TapDetectingViewTest, ScaleIsIgnoredAtTheLevelLimitAndDroppedWhenZoomIsOff) {
    map->atMaxLevel = true;
    down(0, {100, 200});
    down(1, {100, 300});
    move({{0, {100, 180}}, {1, {100, 320}}});
    EXPECT_EQ(reports(), (Reports{"begin(100,200)", "doublebegin"}));
    EXPECT_EQ(view->mode(), TapDetectingView::kModeUndecided);  // kept: the next move may pinch in
    move({{0, {100, 215}}, {1, {100, 285}}});
    EXPECT_EQ(reports().back(), "scale -5145");
    up({0, 1});

    view->setEnableZoom(false);
    reports().clear();
    down(0, {100, 200});
    down(1, {100, 300});
    move({{0, {100, 215}}, {1, {100, 285}}});
    EXPECT_EQ(view->mode(), TapDetectingView::kModeNone);
    EXPECT_EQ(reports(), (Reports{"begin(100,200)", "doublebegin"}));
}

TEST_F(TapDetectingViewTest, TwoFingersMovingUpTogetherTiltAndSnapBackToFlat) {
    down(0, {100, 300});
    down(1, {200, 300});
    move({{0, {100, 297}}, {1, {200, 297}}});  // the first such move only counts
    EXPECT_EQ(view->mode(), TapDetectingView::kModeNone);
    move({{0, {100, 294}}, {1, {200, 294}}});  // the second enters overlook: up from flat stays flat
    EXPECT_EQ(view->mode(), TapDetectingView::kModeOverlook);
    EXPECT_EQ(reports(), (Reports{"begin(100,300)", "doublebegin", "overlook 0", "doublemove"}));

    // Down tilts by a third of the centre's travel (a step equal to the overlook itself is
    // left out, as it always was).
    reports().clear();
    double y = 294;
    for (double travel : {12, 15, 12, 12}) {
        y += travel;
        move({{0, {100, y}}, {1, {200, y}}});
    }
    EXPECT_EQ(reports(), (Reports{"overlook -4", "overlook -5", "overlook -4", "overlook -4"}));
    EXPECT_EQ(recorder->overlookNow, -17);
    recorder->overlookNow = -44;
    reports().clear();
    move({{0, {100, y + 12}}, {1, {200, y + 12}}});  // one step may pass -45
    move({{0, {100, y + 24}}, {1, {200, y + 24}}});  // later downward steps are ignored
    EXPECT_EQ(reports(), Reports{"overlook -4"});
    EXPECT_EQ(recorder->overlookNow, -48);

    // Up: a result still below -20 tilts back by the step; one above -20 snaps to flat.
    reports().clear();
    move({{0, {100, y + 12}}, {1, {200, y + 12}}});
    recorder->overlookNow = -22;
    move({{0, {100, y}}, {1, {200, y}}});
    EXPECT_EQ(reports(), (Reports{"overlook 4", "overlook 22"}));
    EXPECT_EQ(recorder->overlookNow, 0);
}

TEST_F(TapDetectingViewTest, AnchoredPinchesAndTurnsMoveTheControlsStatus) {
    view->setEnableChangeWithTouchPointCenter(true);
    map->control.fRotation = 10;
    down(0, {100, 200});
    down(1, {100, 300});  // centre (100, 250): offset (-60, 10) from the view's centre
    move({{0, {100, 180}}, {1, {100, 320}}});
    EXPECT_EQ(map->controlSets, 1);
    EXPECT_EQ(map->control.ptCenter.x, 1100);
    EXPECT_EQ(map->control.ptCenter.y, 1750);
    EXPECT_EQ(map->control.centerXoffset, -60);
    EXPECT_EQ(map->control.centerYoffset, -10);
    EXPECT_EQ(map->control.fRotation, 10);
    EXPECT_EQ(reports().back(), "scale 4854");
    up({0, 1});

    // A turn is applied to the control's status (up to 19 degrees a step), not reported.
    reports().clear();
    down(0, {100, 200});
    down(1, {200, 200});
    move({{0, {100, 190}}, {1, {200, 170}}});  // both up, the line turned by -11.3 degrees
    EXPECT_EQ(view->mode(), TapDetectingView::kModeRotate);
    EXPECT_EQ(map->controlSets, 2);
    EXPECT_EQ(map->control.fRotation, 21);
    EXPECT_EQ(map->control.ptCenter.x, 1150);  // the centre at touch-down
    move({{0, {100, 190}}, {1, {190, 220}}});  // a 35-degree step: centred, not turned
    EXPECT_EQ(map->controlSets, 3);
    EXPECT_EQ(map->control.fRotation, 21);
    for (const std::string& report : reports()) EXPECT_NE(report.rfind("rotate", 0), 0u) << report;
}

}  // namespace
