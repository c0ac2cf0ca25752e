// Equality of map statuses and copies of their street parameters.
#include "framework/map/status/MapStatus.h"

#include <gtest/gtest.h>

#include "MapTestSupport.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

// A status with the compared fields set away from their defaults, including a panorama id and a
// street parameter, so each case below changes one field from known values.
CMapStatus SampleStatus() {
    CMapStatus s;
    s.fLevel = 15;
    s.fRotation = 30;
    s.fOverlooking = -20;
    s.ptCenter = {12958000.5, 4825000.25};
    s.centerXoffset = 3;
    s.winRound = CVRect(0, 0, 640, 960);
    s.mapRound = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    s.streetParam.SetPID(CVString("pano-1"));
    s.streetParam.nParam = 4;
    return s;
}

}  // namespace

TEST(MapStatus, EqualityToleratesOnlyTinyCentreAndOffsetDifferences) {
    // CVString needs the engine base started before the sample sets its panorama id.
    ASSERT_TRUE(maptest::EngineStarted());
    const CMapStatus base = SampleStatus();
    struct Case {
        const char* what;
        void (*change)(CMapStatus&);
        bool equal;
    };
    // Each case changes one field of a copy and says whether IsEqualMapBound still calls the two
    // equal: centre and offset may differ by under 1e-7 (5e-8 passes, 1e-6 fails), the level must
    // match exactly, and the 64-bit status word and the trailing street words are not compared.
    const Case cases[] = {
        {"a copy", [](CMapStatus&) {}, true},
        {"centre within 1e-7", [](CMapStatus& s) { s.ptCenter.x += 5e-8; }, true},
        {"centre off by 1e-6", [](CMapStatus& s) { s.ptCenter.y += 1e-6; }, false},
        {"offset within 1e-7", [](CMapStatus& s) { s.centerYoffset += 5e-8f; }, true},
        {"level", [](CMapStatus& s) { s.fLevel = 15.0001f; }, false},
        {"rotation", [](CMapStatus& s) { s.fRotation = 31; }, false},
        {"window", [](CMapStatus& s) { s.winRound.bottom = 961; }, false},
        {"corner", [](CMapStatus& s) { s.mapRound.p3.y = 9; }, false},
        {"status word", [](CMapStatus& s) { s.nStatusWord = 1; }, false},
        {"64-bit word", [](CMapStatus& s) { s.nStatusWord64 = 7; }, true},
        {"panorama id", [](CMapStatus& s) { s.streetParam.SetPID(CVString("pano-2")); }, false},
        {"street flag", [](CMapStatus& s) { s.streetParam.nStreetFlag = 1; }, false},
        {"trailing street words", [](CMapStatus& s) { s.streetParam.nWord1 = s.streetParam.nWord2 = 9; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMapStatus other = base;
        c.change(other);
        // The comparison returns an int, so it is turned into a bool before it is checked against
        // the expected answer.
        EXPECT_EQ(CMapStatus::IsEqualMapBound(base, other) != 0, c.equal);
    }
}

TEST(MapStatus, CopiesCarryTheStreetParametersWithTheirOwnLock) {
    ASSERT_TRUE(maptest::EngineStarted());
    CMapStatus a = SampleStatus();
    CMapStatus b;
    // Copy assignment rather than construction is checked here; changing a's id afterwards and
    // finding b unchanged shows that b holds its own panorama id.
    b = a;
    a.streetParam.SetPID(CVString("changed"));  // the copy keeps its own id
    EXPECT_TRUE(b.streetParam.GetPID() == CVString("pano-1"));
    EXPECT_EQ(b.streetParam.nParam, 4);
    const CMapStatus c(b);
    EXPECT_NE(CMapStatus::IsEqualMapBound(b, c), 0);
    const CMapStatus& alias = b;
    // Assigning through a reference makes this a self-assignment, which must leave the street
    // parameters and their id intact.
    b = alias;  // self-assignment keeps the id
    EXPECT_TRUE(b.streetParam.GetPID() == CVString("pano-1"));
}
