// SDK map points, rects and regions, distances, the datum step and Base64.
#include "framework/map/sdkutil/SDKMapGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/map/sdkutil/Base64.h"

using namespace _tavin_framework;

namespace {

// Each field is compared exactly, so callers pass values the functions give exactly.
void ExpectRect(const SDKMapRect& r, double x, double y, double w, double h) {
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

}  // namespace

// The world is 360 degrees at 111320.7020701615 units per degree wide, and as tall as twice the
// plane y of latitude 85, spanning ±85.
TEST(SDKMapGeometry, WorldSizeComesFromEightyFiveDegrees) {
    const SDKMapPoint size = WorldSize();
    EXPECT_NEAR(size.x, 360 * 111320.7020701615, 0.01);
    EXPECT_NEAR(size.y, 2 * GeoToPlane(0, 85).y, 1e-6);
    ExpectRect(WorldMapRect(), 0, 0, size.x, size.y);
    const SDKMapRect null = NullMapRect();
    // The null rect has an infinite origin and intersects nothing, not even the world.
    EXPECT_TRUE(std::isinf(null.x) && std::isinf(null.y));
    EXPECT_FALSE(MapRectIntersectsRect(null, WorldMapRect()));
}

TEST(SDKMapGeometry, RectPredicatesAndUnion) {
    const SDKMapRect r{0, 0, 10, 10};
    EXPECT_TRUE(MapRectContainsPoint(r, {0, 0}));
    // Containment is half open: the lower edges are inside, and x = 10 or y = 10 is outside.
    EXPECT_FALSE(MapRectContainsPoint(r, {10, 5}));
    EXPECT_FALSE(MapRectContainsPoint(r, {5, 10}));
    // Adding (20, −5) stretches x to 0..20 and y to −5..10, so width 20 and height 15; an inner
    // point leaves the rect as it is.
    ExpectRect(MapRectUnion(r, {20, -5}), 0, -5, 20, 15);
    ExpectRect(MapRectUnion(r, {3, 4}), 0, 0, 10, 10);
    EXPECT_TRUE(MapRectIntersectsRect(r, {9, 9, 5, 5}));
    EXPECT_FALSE(MapRectIntersectsRect(r, {10, 0, 5, 5}));  // touching only
    EXPECT_FALSE(MapRectIntersectsRect(r, {2, 2, 0, 5}));   // no area
}

TEST(SDKMapGeometry, MapPointsAndCoordinatesAgree) {
    const SDKMapPoint size = WorldSize();
    const SDKMapPoint centre = CoordinateToMapPoint({0, 0});
    EXPECT_EQ(centre.x, std::trunc(size.x / 2) + 0);  // the origin's tiny offset truncates away
    EXPECT_EQ(centre.y, std::trunc(size.y / 2));
    for (SDKCoordinate c : {SDKCoordinate{39.915, 116.404}, SDKCoordinate{-33.86, 151.21}, SDKCoordinate{64.1, -21.9}}) {
        SCOPED_TRACE(c.latitude);
        const SDKMapPoint p = CoordinateToMapPoint(c);
        const SDKCoordinate back = MapPointToCoordinate(p);
        EXPECT_NEAR(back.latitude, c.latitude, 2e-5);  // one plane unit, truncated
        EXPECT_NEAR(back.longitude, c.longitude, 2e-5);
        // Map points are truncated to whole plane units, which is why the round trip only holds to
        // 2e-5 degrees.
        EXPECT_EQ(p.x, std::trunc(p.x));
    }
    // Far outside the int range the plane value is held, not overflowed.
    const SDKCoordinate far = MapPointToCoordinate({1e12, -1e12});
    EXPECT_NEAR(far.longitude, 180, 0.01);
}

TEST(SDKMapGeometry, EngineRectsRoundTrip) {
    // Width and height both come out 1000 from the corner differences; the bound form lists the
    // two y values the other way round from the round-trip rect.
    const CVRect engine(12958000, 4825000, 12959000, 4824000);
    const SDKMapRect map = EngineRectToMapRect(engine);
    EXPECT_EQ(map.width, 1000);
    EXPECT_EQ(map.height, 1000);
    EXPECT_EQ(MapRectToEngineRect(map), engine);
    EXPECT_EQ(MapRectToEngineBound(map), CVRect(12958000, 4824000, 12959000, 4825000));
}

TEST(SDKMapGeometry, RegionsAndRectsConvertBothWays) {
    const SDKCoordinateRegion region{{39.9, 116.4}, {0.2, 0.3}};
    const SDKMapRect rect = MapRectForRegion(region);
    EXPECT_GT(rect.width, 0);
    EXPECT_GT(rect.height, 0);
    const SDKCoordinateRegion back = RegionForMapRect(rect);
    EXPECT_NEAR(back.center.latitude, 39.9, 1e-4);
    EXPECT_NEAR(back.center.longitude, 116.4, 1e-4);
    EXPECT_NEAR(back.span.latitudeDelta, 0.2, 1e-4);
    EXPECT_NEAR(back.span.longitudeDelta, 0.3, 1e-4);
    // The corners' mean lies a little off the projected centre (Mercator stretches north).
    const SDKCoordinateRegion corners = RegionForMapRectCorners(rect);
    EXPECT_NEAR(corners.center.latitude, 39.9, 1e-3);
    EXPECT_NE(corners.center.latitude, back.center.latitude);
    EXPECT_EQ(corners.span.latitudeDelta, back.span.latitudeDelta);
}

TEST(SDKMapGeometry, DistancesOnTheSphere) {
    // The same point gives exactly 0; a quarter turn along the equator is π/2 times the radius
    // 6370996.81.
    EXPECT_EQ(GreatCircleDistance(0.3, 0.3, 0.7, 0.7), 0);
    const double pi = 3.14159265358979323846;
    EXPECT_NEAR(GreatCircleDistance(0, 0, 0, pi / 2), pi / 2 * 6370996.81, 1e-3);
    EXPECT_NEAR(GreatCircleDistance(0, pi, 0, 0), pi * 6370996.81, 1e-3);  // antipodes clamp to -1
    // One degree along the equator, from plane points.
    const double d = PlaneDistance(GeoToPlane(10, 0), GeoToPlane(11, 0));
    EXPECT_NEAR(d, 6370996.81 * pi / 180, 1.0);
}

TEST(SDKMapGeometry, OffsetDatumToTheMapsOwn) {
    SDKGeoPoint out{};
    // Near this point the step adds about 0.0065 to longitude and 0.006 to latitude; a null output
    // makes it return 0.
    ASSERT_EQ(OffsetLLToTavin09LL({116.404, 39.915}, &out), 1);
    EXPECT_NEAR(out.longitude - 116.404, 0.0065, 0.0006);
    EXPECT_NEAR(out.latitude - 39.915, 0.006, 0.0006);
    EXPECT_EQ(OffsetLLToTavin09LL({116.404, 39.915}, nullptr), 0);
}

TEST(SDKMapGeometry, Base64OfShortTexts) {
    struct Case { const char* in; const char* want; };
    const Case cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"Man is", "TWFuIGlz"},
                          {"\xff\xfe\xfd\xfc", "//79/A=="}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The buffer is filled with 'x' first, so the comparison proves the encoder ends its
        // output with a terminating zero; short input is padded with '=' to four characters.
        char out[16];
        std::memset(out, 'x', sizeof out);
        Base64Encode(out, c.in);
        EXPECT_EQ(std::string(out), c.want);
    }
    char untouched[4] = "zz";
    // A null input leaves the buffer as it was, and a null output buffer must simply return.
    Base64Encode(untouched, nullptr);
    EXPECT_EQ(std::string(untouched), "zz");
    Base64Encode(nullptr, "abc");
}
