// Shapes and polylines: titles, bounds worked out once, the intersection rules of lines
// along one axis, coordinates by range, and the polyline view's model.
#include "OverlaySrc/TVQPolyline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "OverlaySrc/TVQPolylineView.h"

using namespace sdk;

namespace {

// Takes the vector by value so that its data() stays valid for the whole call, and passes size()
// as the point count.
std::shared_ptr<TVQPolyline> polylineOf(std::vector<TVQMapPoint> points) {
    return TVQPolyline::polylineWithPoints(points.data(), points.size());
}

}  // namespace

TEST(TVQShape, ShapesKeepTitlesAndOnlyAPointKeepsACoordinate) {
    TVQPointAnnotation point;
    // A fresh annotation has neither a title nor a subtitle, so both read as false.
    EXPECT_FALSE(point.title() || point.subtitle());
    point.setTitle("天安门");
    point.setCoordinate({39.9, 116.4});
    EXPECT_EQ(point.title(), "天安门");
    EXPECT_EQ(point.coordinate().latitude, 39.9);
    EXPECT_EQ(point.coordinate().longitude, 116.4);

    // The polyline's own coordinate is its bounds' centre; an empty one is at (0, 0).
    const auto empty = TVQPolyline::polylineWithPoints(nullptr, 3);
    // A null point array with a count of 3 still gives a polyline with no points.
    EXPECT_EQ(empty->pointCount(), 0u);
    EXPECT_EQ(empty->coordinate().latitude, 0);
    EXPECT_EQ(empty->coordinate().longitude, 0);
    // With no points the bounds are not finite, and the coordinate above still reads (0, 0).
    EXPECT_TRUE(std::isinf(empty->boundingMapRect().x));
    // The polyline's coordinate is derived from its points, so setting it changes nothing.
    empty->setCoordinate({10, 10});
    EXPECT_EQ(empty->coordinate().latitude, 0);
}

TEST(TVQPolyline, TheBoundingRectHoldsEveryPoint) {
    // x spans 1000 to 3000 and y spans 500 to 4000, so the rect is 2000 by 3500 and its centre is
    // (2000, 2250).
    const auto line = polylineOf({{1000, 2000}, {3000, 500}, {1500, 4000}});
    const TVQMapRect b = line->boundingMapRect();
    EXPECT_EQ(b.x, 1000);
    EXPECT_EQ(b.y, 500);
    EXPECT_EQ(b.width, 2000);
    EXPECT_EQ(b.height, 3500);
    const auto centre = _tavin_framework::MapPointToCoordinate({2000, 2250});
    EXPECT_EQ(line->coordinate().latitude, centre.latitude);
    EXPECT_EQ(line->coordinate().longitude, centre.longitude);

    // A single point gives a zero-sized rect placed at that point.
    const TVQMapRect single = polylineOf({{7, 8}})->boundingMapRect();
    EXPECT_EQ(single.x, 7);
    EXPECT_EQ(single.y, 8);
    EXPECT_EQ(single.width, 0);
    EXPECT_EQ(single.height, 0);
}

TEST(TVQPolyline, LinesAlongOneAxisMeetRectsByTheirRunInWholeUnits) {
    struct Case {
        const char* name;
        std::vector<TVQMapPoint> points;
        TVQMapRect rect;
        bool touches;
    };
    // The first two cases are diagonal lines, whose bounds have area; a rect that only shares the
    // edge at x = 10 does not count as meeting them.
    const Case cases[] = {
        {"overlapping areas", {{0, 0}, {10, 10}}, {5, 5, 10, 10}, true},
        {"areas that only share an edge", {{0, 0}, {10, 10}}, {10, 0, 10, 10}, false},
        {"horizontal run through the rect", {{0, 50}, {100, 50}}, {40, 0, 20, 100}, true},
        {"horizontal run above the rect", {{0, 50}, {100, 50}}, {40, 60, 20, 100}, false},
        {"horizontal run ending left of the rect", {{0, 50}, {30.9, 50}}, {31, 0, 20, 100}, false},
        {"horizontal run starting on the rect's right edge", {{60.7, 50}, {90, 50}}, {40, 0, 20, 100}, true},
        {"horizontal run starting past the rect", {{61, 50}, {90, 50}}, {40, 0, 20, 100}, false},
        {"vertical run through the rect", {{50, 0}, {50, 100}}, {0, 40, 100, 20}, true},
        {"vertical run beside the rect", {{150, 0}, {150, 100}}, {0, 40, 100, 20}, false},
        {"one point inside", {{50, 50}}, {0, 0, 100, 100}, true},
        {"one point outside", {{150, 50}}, {0, 0, 100, 100}, false},
    };
    for (const Case& c : cases) {
        // Names the failing case in the test output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(polylineOf(c.points)->intersectsMapRect(c.rect), c.touches);
    }
}

TEST(TVQPolyline, CoordinatesAreReadByRangeAndComeBackFromTheirPoints) {
    const CLLocationCoordinate2D places[] = {{39.9, 116.4}, {31.2, 121.5}, {22.5, 114.1}};
    // Coordinates are stored as map points, so reading them back is checked only to within 1e-4.
    const auto line = TVQPolyline::polylineWithCoordinates(places, 3);
    ASSERT_EQ(line->pointCount(), 3u);

    CLLocationCoordinate2D out[4] = {};
    EXPECT_EQ(line->getCoordinates(out, 0, 3), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i].latitude, places[i].latitude, 1e-4);
        EXPECT_NEAR(out[i].longitude, places[i].longitude, 1e-4);
    }
    // Only what remains from the location is written; nothing from past the end.
    CLLocationCoordinate2D tail[4] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    // From location 1 only points 1 and 2 remain, and they are written to tail[0] and tail[1].
    EXPECT_EQ(line->getCoordinates(tail, 1, 10), 2u);
    EXPECT_NEAR(tail[1].latitude, places[2].latitude, 1e-4);
    EXPECT_EQ(tail[2].latitude, -1);
    // A location at the count, a zero length and a null buffer each write nothing and return 0.
    EXPECT_EQ(line->getCoordinates(tail, 3, 1), 0u);
    EXPECT_EQ(line->getCoordinates(tail, 0, 0), 0u);
    EXPECT_EQ(line->getCoordinates(nullptr, 0, 3), 0u);
}

namespace {

// An overlay that is not a polyline, used to check that make rejects it.
struct OtherOverlay : TVQOverlay {
    TVQMapRect boundingMapRect() const override { return {0, 0, 1, 1}; }
};

}  // namespace

TEST(TVQPolylineView, IsMadeOnlyForPolylinesAndConvertsNothingWithoutAMapView) {
    EXPECT_EQ(TVQPolylineView::make(std::make_shared<OtherOverlay>()), nullptr);
    const auto line = polylineOf({{100, 200}, {300, 200}});
    const auto view = TVQPolylineView::make(line);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->polyline(), line);
    // The view's bounds are the polyline's: x runs from 100 to 300.
    EXPECT_EQ(view->boundingMapRect().width, 200);
    // Colours and the path stay unset until they are set or until createPath is called.
    EXPECT_FALSE(view->strokeColor() || view->fillColor() || view->path());
    EXPECT_EQ(view->lineWidth(), 0);
    EXPECT_EQ(view->delegate(), nullptr);

    // No map view: values pass through unchanged, the status is all zeros.
    EXPECT_EQ(view->pointForMapPoint({12.5, 7}), (ui::Point{12.5, 7}));
    const ui::Rect rect = view->rectForMapRect({1, 2, 0, 4});
    EXPECT_EQ(rect, (ui::Rect{1, 2, 0, 4}));
    EXPECT_EQ(view->mapStatus(), QXMapStatus{});
    // With no map view the path copies the map points unchanged.
    view->createPath();
    ASSERT_TRUE(view->path());
    EXPECT_EQ(view->path()->points, (std::vector<ui::Point>{{100, 200}, {300, 200}}));
}
