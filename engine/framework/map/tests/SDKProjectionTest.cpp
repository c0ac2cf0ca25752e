// The banded projection: round trips, continuity across band edges, the given row.
#include "framework/map/sdkutil/SDKProjection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace _tavin_framework;

namespace {

constexpr double kLatitudeEdges[] = {15, 30, 45, 60, 75};
constexpr double kPlaneEdges[] = {1678043.12, 3481989.83, 5591021.0, 8362377.87, 12890594.86};

}  // namespace

TEST(SDKProjection, RoundTripIsBetterThanATenMillionthOfADegree) {
    double worst = 0;
    for (double lat = -85; lat <= 85; lat += 0.0131) {
        // Within the plane's x limit of 20037508.342 (179.998 degrees on this ellipsoid).
        for (double lon : {-179.99, -120.5, -0.001, 0.0, 13.7, 116.404, 179.99}) {
            const _VDPoint p = GeoToPlane(lon, lat);
            const SDKGeoPoint g = PlaneToGeo(p.x, p.y);
            worst = std::max({worst, std::fabs(g.latitude - lat), std::fabs(g.longitude - lon)});
        }
    }
    EXPECT_LT(worst, 1e-7);
}

TEST(SDKProjection, ContinuousAcrossEveryBandEdge) {
    for (double sign : {1.0, -1.0}) {
        for (double edge : kLatitudeEdges) {
            SCOPED_TRACE(sign * edge);
            // Walk across the edge in steps of 1e-6 degrees (0.1 to 0.5 plane units): each
            // step moves as far as the one before, within a centimetre.
            const double step = 1e-6;
            double previousY = GeoToPlane(87.6, sign * (edge - 21 * step)).y;
            double previousStep = GeoToPlane(87.6, sign * (edge - 20 * step)).y - previousY;
            previousY += previousStep;
            for (int i = -19; i <= 20; ++i) {
                const _VDPoint p = GeoToPlane(87.6, sign * (edge + i * step));
                EXPECT_NEAR(p.y - previousY, previousStep, 0.01) << i;
                EXPECT_NEAR(p.x, GeoToPlane(87.6, 0).x, 0.001);
                previousStep = p.y - previousY;
                previousY = p.y;
            }
        }
        for (int band = 0; band < 5; ++band) {
            const double edge = kPlaneEdges[band];
            SCOPED_TRACE(sign * edge);
            const double below = sign * std::nextafter(edge, 0.0);
            const double above = sign * std::nextafter(edge, 1e9);
            const SDKGeoPoint a = PlaneToGeo(-5e6, below);
            const SDKGeoPoint b = PlaneToGeo(-5e6, above);
            EXPECT_NEAR(a.latitude, b.latitude, 5e-8);
            EXPECT_NEAR(a.longitude, b.longitude, 1e-9);
            // The edge's plane value is its latitude band's edge.
            EXPECT_NEAR(std::fabs(a.latitude), kLatitudeEdges[band], 1e-6);
        }
    }
}

TEST(SDKProjection, EquatorUsesTheLowestRowWithATinyLatitude) {
    const _VDPoint origin = GeoToPlane(0, 0);
    const _VDPoint tiny = GeoToPlane(0, 1e-7);
    EXPECT_EQ(origin.x, tiny.x);
    EXPECT_EQ(origin.y, tiny.y);
    EXPECT_DOUBLE_EQ(origin.x, -0.0003218135878613132);
    EXPECT_NEAR(origin.y, 0.00369383431289 + 823725.6402795718 * (1e-7 / 7.45), 1e-12);
    // South keeps its sign; one degree of longitude is the row's scale.
    EXPECT_LT(GeoToPlane(0, -5e-8).y, 0);
    EXPECT_DOUBLE_EQ(GeoToPlane(1, 0).x - GeoToPlane(0, 0).x, 111320.7020701615 - 0.0);
    EXPECT_NEAR(GeoToPlane(1, 50).x, 111320.7020701615 - 0.0003218135878613132, 1e-9);  // every band
}

TEST(SDKProjection, PlaneInputIsClampedAndKeptOffTheEquator) {
    const SDKGeoPoint far = PlaneToGeo(30000000, 0);
    const SDKGeoPoint edge = PlaneToGeo(20037508.342, 1e-6);
    EXPECT_EQ(far.longitude, edge.longitude);
    EXPECT_EQ(far.latitude, edge.latitude);
    EXPECT_NEAR(far.latitude, 0, 1e-7);  // the row's own offset, a few millimetres
    EXPECT_NEAR(PlaneToGeo(0, -1e-9).latitude, 0, 1e-7);
    const SDKGeoPoint pole = PlaneToGeo(0, 9e9);
    EXPECT_NEAR(pole.latitude, 85.0842562, 1e-6);
    EXPECT_NEAR(pole.longitude, 0, 1e-6);
    // Beyond the poles the plane stays finite.
    EXPECT_TRUE(std::isfinite(GeoToPlane(10, 90).y));
    EXPECT_TRUE(std::isfinite(GeoToPlane(10, -95).y));
}
