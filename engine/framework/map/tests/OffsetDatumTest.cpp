// WGS-84 to the offset datum: the area and height limits, the start of a track, the
// random terms moving on, and a refused jump.
#include "framework/map/sdkutil/OffsetDatum.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace _tavin_framework;

namespace {

constexpr double kUnits = 3686400;
uint32_t Raw(double degrees) { return uint32_t(std::lround(degrees * kUnits)); }

}  // namespace

TEST(OffsetDatum, AreaAndHeightLimits) {
    struct Case { double lon, lat; int32_t height; bool accepted; };
    const Case cases[] = {
        {72.0, 30, 0, false},   {72.0040001, 30, 0, true},  {137.8346999, 30, 0, true}, {137.84, 30, 0, false},
        {100, 0.8, 0, false},   {100, 55.83, 0, false}, {100, 30, 5000, true},   {100, 30, 5001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << " " << c.lat << " h " << c.height);
        COffsetDatumTrack track;
        uint32_t lon = 1, lat = 1;
        const int result = track.Convert(1, Raw(c.lon), Raw(c.lat), c.height, 0, &lon, &lat);
        EXPECT_EQ(result, c.accepted ? 0 : kOffsetDatumRejected);
        if (!c.accepted) {
            EXPECT_EQ(lon, 0u);
            EXPECT_EQ(lat, 0u);
        }
    }
    EXPECT_EQ(kOffsetDatumRejected, int(0xFFFF95FF));
}

TEST(OffsetDatum, StartingATrackReturnsTheInput) {
    COffsetDatumTrack track;
    uint32_t lon = 0, lat = 0;
    ASSERT_EQ(track.Convert(0, Raw(116.404), Raw(39.915), 30, 12345, &lon, &lat), 0);
    EXPECT_EQ(lon, Raw(116.404));
    EXPECT_EQ(lat, Raw(39.915));
    EXPECT_NEAR(track.GetRandom(), 12345 - std::trunc(12345 / 0.357) * 0.357, 1e-12);
    COffsetDatumTrack atZero;
    atZero.Convert(0, Raw(116.404), Raw(39.915), 0, 0, &lon, &lat);
    EXPECT_EQ(atZero.GetRandom(), 0.3);
}

TEST(OffsetDatum, FirstConversionFromAZeroStateAndTheShiftInBeijing) {
    COffsetDatumTrack track;
    uint32_t lon = 0, lat = 0;
    ASSERT_EQ(track.Convert(1, Raw(116.404), Raw(39.915), 0, 0, &lon, &lat), 0);
    // r1 = 0.5 and r2 = 0.75; r2 is kept for the next call.
    EXPECT_EQ(track.GetRandom(), 0.75);
    // The datum moves central Beijing some 530 m east and 140 m north.
    EXPECT_NEAR(lon / kUnits - 116.404, 0.00624, 0.0002);
    EXPECT_NEAR(lat / kUnits - 39.915, 0.00128, 0.0002);

    // The random terms move on: the same input converts to a slightly different output.
    uint32_t again = 0, againLat = 0;
    ASSERT_EQ(track.Convert(1, Raw(116.404), Raw(39.915), 0, 0, &again, &againLat), 0);
    EXPECT_NE(track.GetRandom(), 0.75);
    EXPECT_NE(again, lon);
    EXPECT_NEAR(double(again), double(lon), 40);  // well under a metre
}

TEST(OffsetDatum, ATrackRefusesAnImpossibleJump) {
    COffsetDatumTrack track;
    uint32_t lon, lat;
    ASSERT_EQ(track.Convert(0, Raw(100), Raw(30), 0, 1000, &lon, &lat), 0);
    // 200 s later, 3 degrees away: about 55,000 units a second, above the 3185 allowed.
    EXPECT_EQ(track.Convert(1, Raw(103), Raw(30), 0, 201000, &lon, &lat), kOffsetDatumRejected);
    // The track still measures from where it was: a point near it is taken.
    EXPECT_EQ(track.Convert(1, Raw(100.0001), Raw(30), 0, 402000, &lon, &lat), 0);
}

TEST(OffsetDatum, SeriesSineFollowsTheLibrarySine) {
    for (double x = -20; x <= 20; x += 0.37) EXPECT_NEAR(OffsetSin(x), std::sin(x), 5e-4) << x;
    EXPECT_EQ(OffsetSin(0), 0);
}

TEST(OffsetDatum, ProcessWideTrackIgnoresTheExtraArgument) {
    uint32_t lon = 0, lat = 0;
    EXPECT_EQ(Wgs84ToOffsetLL(0, Raw(116.404), Raw(39.915), 0, 12345, 0, &lon, &lat), 0);
    EXPECT_EQ(lon, Raw(116.404));
    EXPECT_EQ(Wgs84ToOffsetLL(1, Raw(72), Raw(30), 0, 0, 0, &lon, &lat), kOffsetDatumRejected);
}
