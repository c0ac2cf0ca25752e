// The view layer's status record and its conversion to and from the engine's.
#include "MapViewSrc/QXMapStatus.h"

#include <gtest/gtest.h>

#include "vi/vos/VGlobalInit.h"

using namespace sdk;
using _tavin_framework::CMapStatus;
using _tavin_framework::CVRect;

TEST(QXMapStatus, DefaultEngineStatusConvertsToZeros) {
    ASSERT_EQ(_tavin_vi::V_GlobalInit(), 1);
    EXPECT_EQ(MapStatusFromEngine(CMapStatus()), QXMapStatus());
}

TEST(QXMapStatus, WindowRoundTripsThroughItsOtherFieldOrder) {
    QXMapStatus view;
    view.winRound = QXRectMake(0, 640, 0, 960);  // left, right, top, bottom
    const CMapStatus engine = MapStatusToEngine(view, CMapStatus());
    EXPECT_EQ(engine.winRound, CVRect(0, 0, 640, 960));  // left, top, right, bottom
    EXPECT_EQ(MapStatusFromEngine(engine).winRound, view.winRound);
}

TEST(QXMapStatus, ViewStatusKeepsTheControlsQuadrangleAndStreetParameters) {
    CMapStatus current;
    current.mapRound = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    current.streetParam.nStreetFlag = 1;
    current.fLevel = 3;
    QXMapStatus view;
    view.fLevel = 15.5;
    view.fRotation = 30;
    view.fOverlooking = -20;
    view.ptCenter = {12958000.25, 4825000.5};
    view.centerXoffset = 12;
    view.centerYoffset = -7;
    view.mapRound = {{9, 9}, {9, 9}, {9, 9}, {9, 9}};  // ignored: the frame fills the corners
    const CMapStatus engine = MapStatusToEngine(view, current);
    EXPECT_EQ(engine.fLevel, 15.5f);
    EXPECT_EQ(engine.fRotation, 30);
    EXPECT_EQ(engine.fOverlooking, -20);
    EXPECT_EQ(engine.ptCenter.x, 12958000.25);  // doubles, not narrowed
    EXPECT_EQ(engine.ptCenter.y, 4825000.5);
    EXPECT_EQ(engine.centerXoffset, 12);
    EXPECT_EQ(engine.centerYoffset, -7);
    EXPECT_TRUE(engine.mapRound == current.mapRound);
    EXPECT_EQ(engine.streetParam.nStreetFlag, 1);

    // Back again: the corners come in the engine's order as lb, lt, rt, rb.
    const QXMapStatus back = MapStatusFromEngine(engine);
    EXPECT_EQ(back.mapRound.lb, (QXPoint{1, 2}));
    EXPECT_EQ(back.mapRound.lt, (QXPoint{3, 4}));
    EXPECT_EQ(back.mapRound.rt, (QXPoint{5, 6}));
    EXPECT_EQ(back.mapRound.rb, (QXPoint{7, 8}));
    EXPECT_EQ(back.fLevel, 15.5);
    EXPECT_EQ(back.ptCenter, view.ptCenter);
}

TEST(QXMapStatus, RectOfAQuadrangleHasTopAboveBottom) {
    const QXQuadrangle q{{-10.7, -5.2}, {-11.9, 20.9}, {30.5, -6.8}, {29.1, 21.3}};
    EXPECT_EQ(QXRectFromQuadrangle(q), QXRectMake(-11, 30, 21, -6));  // truncated toward zero
    EXPECT_EQ(QXPointMake(1.5, -2), (QXPoint{1.5, -2}));
}
