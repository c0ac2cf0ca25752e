// The gesture dispatcher on a map control with stub layers (no data thread, no frames): turns,
// pinches, points in pixels, flings held to the fastest speed, and the pick list of taps; the
// controller's click result from a pick list.
#include "MapViewSrc/CMapGesture.h"

#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "MapViewSrc/MapController.h"
#include "ui/Screen.h"

using namespace sdk;

namespace {

// x fills the low 16 bits and y the bits above: packed(100, 50) is 100 + 50 × 65536 = 3,276,900.
int packed(int x, int y) { return x | (y << 16); }

class CMapGestureTest : public ::testing::Test {
protected:
    // Each test gets a freshly initialized control whose zoom is bounded from 3 to 19.
    CMapGestureTest() {
        control->Init(_tavin_vi::CVBundle());
        gesture.m_mapControl = control.get();
        gesture.m_minZoomLevel = 3;
        gesture.m_maxZoomLevel = 19;
    }
    // Restores the 2x screen, since one test switches it to 1x.
    ~CMapGestureTest() override { ui::Screen::setMain({320, 568}, 2); }

    void setStatus(float level, float rotation) {
        // Centres the map at (1000, 2000) in a 640 × 960 view at the given level, then overrides
        // the rotation.
        _tavin_framework::CMapStatus status = maptest::StatusAt(1000, 2000, 640, 960, level);
        status.fRotation = rotation;
        control->SetMapStatus(status, 0, 0);
    }
    _tavin_framework::CMapStatus status() { return control->GetMapStatus(); }

    maptest::StubRegistry registry;
    maptest::ControlHandle control;
    CMapGesture gesture;
};

TEST_F(CMapGestureTest, TurnsOfMoreThanNineteenDegreesAreIgnored) {
    struct Case {
        int wparam;
        float from, to;
    };
    // A turn is subtracted and the result wraps into [0, 360): 100 with -5 gives 105, 5 with 10
    // gives 355, and 350 with -19 gives 9. 365 acts as 5 (100 to 95), while 25 and -20 leave the
    // rotation as it was.
    const Case cases[] = {{25, 100, 100}, {-5, 100, 105}, {365, 100, 95}, {10, 5, 355}, {-19, 350, 9}, {-20, 350, 350}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wparam);
        setStatus(15, c.from);
        // The dispatcher returns 0 whether the turn is applied or ignored.
        EXPECT_EQ(gesture.dispatch(CMapGesture::kRotateOrScale, 1, c.wparam), 0);
        EXPECT_FLOAT_EQ(status().fRotation, c.to);
    }
}

TEST_F(CMapGestureTest, APinchAddsItsScaleToTheLevelWhereItBegan) {
    setStatus(12.4f, 0);
    gesture.dispatch(CMapGesture::kTouchDown, 0, packed(10, 10));
    // wparam counts ten-thousandths of a level: 15000 adds 1.5, and 12.4 + 1.5 = 13.9.
    gesture.dispatch(CMapGesture::kRotateOrScale, 3, 15000);
    EXPECT_NEAR(status().fLevel, 13.9, 1e-5);
    // The next report holds the whole pinch so far, from the same start.
    gesture.dispatch(CMapGesture::kRotateOrScale, 3, 5000);
    EXPECT_NEAR(status().fLevel, 12.9, 1e-5);
    // A new touch starts a new pinch; bounds hold.
    gesture.dispatch(CMapGesture::kTouchUp, 0, packed(10, 10));
    gesture.m_maxZoomLevel = 13;
    // Another 1.5 levels would pass the new maximum of 13, so the level stops at 13.
    gesture.dispatch(CMapGesture::kRotateOrScale, 3, 15000);
    EXPECT_FLOAT_EQ(status().fLevel, 13);
    gesture.dispatch(CMapGesture::kTouchDown, 0, packed(10, 10));
    gesture.m_minZoomLevel = 12;
    // From 13, -3 levels would reach 10, but the new minimum of 12 holds it there.
    gesture.dispatch(CMapGesture::kRotateOrScale, 3, -30000);
    EXPECT_FLOAT_EQ(status().fLevel, 12);
}

TEST_F(CMapGestureTest, OverlookStepsAddWholeDegrees) {
    setStatus(15, 0);
    // Steps add whole degrees: 0 - 10 = -10, then -10 + 4 = -6.
    gesture.dispatch(CMapGesture::kOverlook, 0, -10);
    EXPECT_FLOAT_EQ(status().fOverlooking, -10);
    gesture.dispatch(CMapGesture::kOverlook, 0, 4);
    EXPECT_FLOAT_EQ(status().fOverlooking, -6);
}

TEST_F(CMapGestureTest, PointsArePixelsOnAScaledScreen) {
    ui::Screen::setMain({320, 568}, 2);
    // At scale 2, packed(100, 50) lands on pixel (200, 100); at scale 1 the same input stays at
    // (100, 50).
    gesture.dispatch(CMapGesture::kTouchDown, 0, packed(100, 50));
    EXPECT_EQ(gesture.m_ptDown, _tavin_framework::CVPoint(200, 100));
    EXPECT_EQ(gesture.m_ptMove, _tavin_framework::CVPoint(200, 100));
    EXPECT_EQ(gesture.m_bMouseDown, 1);
    ui::Screen::setMain({320, 568}, 1);
    gesture.dispatch(CMapGesture::kTouchDown, 0, packed(100, 50));
    EXPECT_EQ(gesture.m_ptDown, _tavin_framework::CVPoint(100, 50));
}

TEST_F(CMapGestureTest, AMoveWithoutATouchDownPansNothing) {
    setStatus(18, 0);
    gesture.dispatch(CMapGesture::kMove, 0, packed(50, 50));
    EXPECT_EQ(status().ptCenter.x, 1000);
    EXPECT_EQ(status().ptCenter.y, 2000);
    EXPECT_EQ(gesture.m_ptMove, _tavin_framework::CVPoint(0, 0));
}

TEST_F(CMapGestureTest, ATapOnEmptyMapKeepsTheLastPickList) {
    tag_PaoPaoAttribute kept;
    kept.kind = 17;
    gesture.m_PaopaoAtt.Add(kept);
    setStatus(18, 0);
    // The stub layers find nothing at (20, 20), so the earlier entry of kind 17 stays and the
    // touch is released.
    EXPECT_EQ(gesture.dispatch(CMapGesture::kTouchUp, 1, packed(20, 20)), 0);
    ASSERT_EQ(gesture.m_PaopaoAtt.GetSize(), 1);
    EXPECT_EQ(gesture.m_PaopaoAtt[0].kind, 17);
    EXPECT_EQ(gesture.m_bMouseDown, 0);
}

TEST(MapController, AClickResultTakesEntriesUpToTheFirstThatIsNotARoad) {
    EXPECT_TRUE(maptest::EngineStarted());
    MapController controller;
    EXPECT_EQ(controller.handleClickEvent(), nullptr);  // no tap yet
    // A controller without an initialized control refuses the message with -1.
    EXPECT_EQ(controller.handleMessage(CMapGesture::kTouchDown, 0, 0), -1);  // no control
    const struct {
        int kind;
        const char* text;
    } entries[] = {{4, "A\\B"}, {4, "\\"}, {17, "Park"}, {4, "After"}};
    for (const auto& e : entries) {
        tag_PaoPaoAttribute entry;
        entry.kind = e.kind;
        entry.text = _tavin_vi::CVString(e.text);
        // index and point are derived from kind so each entry can be told apart; kind 17 gives
        // point (17, 34).
        entry.index = e.kind;
        entry.point = _tavin_framework::CVPoint(e.kind, 2 * e.kind);
        controller.gesture().m_PaopaoAtt.Add(entry);
    }
    const auto event = controller.handleClickEvent();
    ASSERT_TRUE(event);
    // nodeKind is the kind of the entry that ended the list.
    EXPECT_EQ(event->nodeKind, 17);
    ASSERT_EQ(event->dataset.size(), 3u);
    EXPECT_EQ(event->dataset[0]->text, "AB");
    EXPECT_EQ(event->dataset[1]->text, "");  // nothing left but the break
    EXPECT_EQ(event->dataset[2]->text, "Park");
    EXPECT_EQ(event->dataset[2]->pt, (QXPoint{17, 34}));
    EXPECT_EQ(event->itsEvent, nullptr);
    EXPECT_EQ(event->streetScapeEvent, nullptr);
}

}  // namespace
