// The public map view over a map control with stub layers: status setters and their limits
// (values that are no numbers refused), map rects and regions, the will/did reports, annotation
// views placed on every frame, selection with callouts, reuse, drags, pin drops, what leaves the
// map freed over the refreshes after, the snapshot, the scale bar and the usage report as the
// view appears.
#include "MapViewSrc/TVQMapView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AnnotationSrc/TVQAnnotationView.h"
#include "AnnotationSrc/TVQPinAnnotationView.h"
#include "AnnotationTestSupport.h"
#include "MapViewSrc/BaseMapScaleView.h"
#include "OverlaySrc/TVQMapViewOverlays.h"
#include "OverlaySrc/TVQPolyline.h"
#include "OverlaySrc/TVQPolylineView.h"
#include "MapViewTestSupport.h"
#include "framework/map/control/MapControlShared.h"
#include "framework/map/sdkutil/SDKMapGeometry.h"
#include "ui/Driver.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"
#include "vi/com/http/VHttpClientPool.h"
#include "HttpTestServer.h"
#include "framework/data/common/VCommonMemCacheEngine.h"
#include "framework/data/url/BVDBUrlComposer.h"

using namespace sdk;
using sdktest::TestAnnotation;

namespace {

CLLocationCoordinate2D coordinateAt(double planeX, double planeY) {
    const auto g = _tavin_framework::PlaneToGeo(planeX, planeY);
    return {g.latitude, g.longitude};
}

// 400 places around the map's middle, about nine points apart, whose points fall at every
// twentieth of a point between whole ones, both ways, on a map of `unitsAPoint` plane units a point.
std::vector<std::shared_ptr<TVQAnnotation>> placesBetweenWholePoints(double unitsAPoint) {
    std::vector<std::shared_ptr<TVQAnnotation>> places;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            places.push_back(std::make_shared<TestAnnotation>(
                coordinateAt(5000 + unitsAPoint * (-100 + i * 9.05 + j * 0.0025),
                             7000 + unitsAPoint * (-100 + j * 9.05 + i * 0.0025))));
    return places;
}

// Records what the map view tells the application, in order.
struct MapViewRecorder : TVQMapViewDelegate {
    void regionWillChangeAnimated(TVQMapView&, bool animated) override {
        events.push_back(animated ? "will animated" : "will");
    }
    void regionDidChangeAnimated(TVQMapView&, bool animated) override {
        events.push_back(animated ? "did animated" : "did");
    }
    std::shared_ptr<TVQAnnotationView> viewForAnnotation(TVQMapView& map,
                                                         const std::shared_ptr<TVQAnnotation>& model) override {
        if (auto asked = std::exchange(whenAskedForAView, nullptr)) asked(map);
        if (plainPicture) {
            auto view = std::make_shared<TVQAnnotationView>(model, "plain");
            view->setImage(plainPicture);
            return view;
        }
        if (!usePins) return nullptr;
        auto view = map.dequeueReusableAnnotationViewWithIdentifier("pin");
        if (view) {
            view->setAnnotation(model);
            return view;
        }
        auto pin = std::make_shared<TVQPinAnnotationView>(model, "pin");
        pin->setAnimatesDrop(dropPins);
        return pin;
    }
    void didAddAnnotationViews(TVQMapView&, const std::vector<std::shared_ptr<TVQAnnotationView>>& views) override {
        added += int(views.size());
    }
    void didSelectAnnotationView(TVQMapView&, TVQAnnotationView& view) override { selected.push_back(&view); }
    void didDeselectAnnotationView(TVQMapView&, TVQAnnotationView& view) override { deselected.push_back(&view); }
    void didChangeDragState(TVQMapView&, TVQAnnotationView&, uint64_t now, uint64_t before) override {
        dragStates.push_back({now, before});
    }
    void annotationViewForBubble(TVQMapView&, TVQAnnotationView& view) override { bubbleTaps.push_back(&view); }
    void onClickedMapBlank(TVQMapView&, CLLocationCoordinate2D c) override { blanks.push_back(c); }
    // Polylines are drawn red, 4 points wide.
    std::shared_ptr<TVQOverlayView> viewForOverlay(TVQMapView&, const std::shared_ptr<TVQOverlay>& overlay) override {
        auto view = TVQPolylineView::make(overlay);
        if (!view) return nullptr;
        view->setStrokeColor(ui::Color::withRGB(1, 0, 0));
        view->setLineWidth(4);
        return view;
    }

    bool usePins = false;
    bool dropPins = false;
    ui::ImagePtr plainPicture;   // when set, views of this picture, their middle on their place
    std::function<void(TVQMapView&)> whenAskedForAView;   // once, before the next view is made
    std::vector<std::string> events;
    int added = 0;
    std::vector<TVQAnnotationView*> selected, deselected, bubbleTaps;
    std::vector<std::pair<uint64_t, uint64_t>> dragStates;
    std::vector<CLLocationCoordinate2D> blanks;
};

class TVQMapViewTest : public sdktest::MapViewFixture {
protected:
    TVQMapViewTest() { sdktest::installSdkImages(home); }
    ~TVQMapViewTest() override {
        for (auto& map : maps) map->removeFromSuperview();
        maps.clear();
        loop.loop().runUntilIdle();
    }

    // A map view in the window at level 18 over (5000, 7000), one plane unit a point, its
    // control on the test's tick clock (swapped under the data thread's list lock).
    std::shared_ptr<TVQMapView> addMap(ui::Rect frame = kViewFrame) {
        auto map = TVQMapView::create(frame);
        window->addSubview(map);
        MapView& gl = *map->glMapView();
        loop.loop().runUntil([&] { return gl.hasContext(); });   // made on another thread
        auto& shared = _tavin_framework::CMapControlShared::Get();
        shared.ListLock().Lock();
        control(gl)->SetTickClock(ticks);
        shared.ListLock().Unlock();
        _tavin_framework::SetDisplayDensityScale(1.0f);
        const int pixels = int(ui::Screen::main().scale());
        control(gl)->GetRenderCamera()->SetViewSize(int(frame.width) * pixels, int(frame.height) * pixels);
        gl.controller()->OnResume();
        loop.loop().runUntilIdle();
        lookAt(gl, 5000, 7000, 18);
        map->setDelegate(recorder);
        maps.push_back(map);
        refresh();
        return map;
    }

    std::shared_ptr<MapViewRecorder> recorder = std::make_shared<MapViewRecorder>();
    std::vector<std::shared_ptr<TVQMapView>> maps;
};

}  // namespace

TEST_F(TVQMapViewTest, StatusSettersClampNormaliseAndLeaveUnsetFieldsAlone) {
    auto map = addMap();
    struct Case {
        const char* name;
        float level, rotation, overlook;
        float wantLevel, wantRotation, wantOverlook, writtenRotation;
    };
    const float unset = float(kTVQMapStatusUnset);
    const Case cases[] = {
        {"a level past the top", 25, unset, unset, 19, 0, 0, unset},
        {"a level below the bottom", 1.5f, unset, unset, 3, 0, 0, unset},
        {"rotation below zero", unset, -30, unset, 3, 330, 0, 330},
        {"rotation past a turn", unset, 725, unset, 3, 5, 0, 5},
        {"far below zero in one step", unset, -750, unset, 3, 330, 0, 330},
        {"tilt past the limit", 12, unset, -60, 12, 330, -45, unset},
        {"tilt above flat", unset, unset, 10, 12, 330, 0, unset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVQMapStatus status;
        status.fLevel = c.level;
        status.fRotation = c.rotation;
        status.fOverlooking = c.overlook;
        map->setMapStatus(status);
        const TVQMapStatus now = map->getMapStatus();
        EXPECT_FLOAT_EQ(now.fLevel, c.wantLevel);
        EXPECT_FLOAT_EQ(now.fRotation, c.wantRotation);
        EXPECT_FLOAT_EQ(now.fOverlooking, c.wantOverlook);
        EXPECT_FLOAT_EQ(status.fRotation, c.writtenRotation);
    }
    // The zoom range narrows, never widens, and clamps later statuses.
    map->setMaxZoomLevel(15);
    TVQMapStatus high;
    high.fLevel = 19;
    map->setMapStatus(high);
    EXPECT_FLOAT_EQ(map->zoomLevel(), 15);
    map->setMinZoomLevel(10);
    map->setMinZoomLevel(5);
    EXPECT_FLOAT_EQ(map->minZoomLevel(), 10);
    map->setMaxZoomLevel(17);
    EXPECT_FLOAT_EQ(map->maxZoomLevel(), 15);
    TVQMapStatus low;
    low.fLevel = 4;
    map->setMapStatus(low);
    EXPECT_FLOAT_EQ(map->zoomLevel(), 10);

    // A screen centre at x = 0 is refused; one inside the view moves the centre offsets.
    const QXMapStatus before = map->getIntenalMapStatus();
    TVQMapStatus atEdge;
    atEdge.targetScreenPt = {0, 100};
    map->setMapStatus(atEdge);
    EXPECT_EQ(map->getIntenalMapStatus().centerXoffset, before.centerXoffset);
    EXPECT_EQ(map->getIntenalMapStatus().centerYoffset, before.centerYoffset);
    TVQMapStatus inside;
    inside.targetScreenPt = {200, 300};
    map->setMapStatus(inside);
    EXPECT_EQ(map->getIntenalMapStatus().centerXoffset, 40);
    EXPECT_EQ(map->getIntenalMapStatus().centerYoffset, -60);
    EXPECT_EQ(map->getMapStatus().targetScreenPt, (ui::Point{200, 300}));
    map->setOverlooking(-50);
    EXPECT_EQ(map->overlooking(), 0);
}

// NaN passes through clamps and comparisons alike: a value that is no finite number is refused
// before it reaches the engine.
TEST_F(TVQMapViewTest, StatusValuesThatAreNoFiniteNumbersLeaveTheMapAsItIs) {
    auto map = addMap();
    const QXMapStatus before = map->getIntenalMapStatus();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        // An animation the call started has run to its end (a level is animated).
        for (int frame = 0; frame < 10; ++frame) {
            ticks.Advance(50);
            refresh();
        }
        const QXMapStatus now = map->getIntenalMapStatus();
        EXPECT_EQ(now.fLevel, before.fLevel);
        EXPECT_EQ(now.fRotation, before.fRotation);
        EXPECT_EQ(now.fOverlooking, before.fOverlooking);
        EXPECT_EQ(now.ptCenter, before.ptCenter);
        EXPECT_EQ(now.centerXoffset, before.centerXoffset);
        EXPECT_EQ(now.centerYoffset, before.centerYoffset);
    };
    for (float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        TVQMapStatus status;
        status.fLevel = bad;
        status.fRotation = bad;
        status.fOverlooking = bad;
        status.targetGeoPt = {bad, 116.4};
        status.targetScreenPt = {bad, 100};
        map->setMapStatus(status);
        unchanged("a status");
        map->setZoomLevel(bad);
        unchanged("a zoom level");
        map->setCenterCoordinate({39.9, bad});
        unchanged("a centre");
        map->setRegion({{39.9, 116.4}, {bad, 0.1}});
        unchanged("a region");
        map->setMapCenterToScreenPt({bad, bad});
        unchanged("a screen centre");
        map->setMinZoomLevel(bad);
        map->setMaxZoomLevel(bad);
        EXPECT_EQ(map->minZoomLevel(), TVQMapView::kMinLevel);
        EXPECT_EQ(map->maxZoomLevel(), TVQMapView::kMaxLevel);
    }
    // A finite field beside a refused one still applies.
    TVQMapStatus mixed;
    mixed.fLevel = 16;
    mixed.fRotation = nan;
    map->setMapStatus(mixed);
    EXPECT_FLOAT_EQ(map->zoomLevel(), 16);
    EXPECT_EQ(map->getIntenalMapStatus().fRotation, before.fRotation);
}

TEST_F(TVQMapViewTest, MapRectsFitInWholeZoomStepsAroundTheirCentre) {
    auto map = addMap();
    const TVQMapRect visible = map->visibleMapRect();
    EXPECT_NEAR(visible.width, 320, 2);
    EXPECT_NEAR(visible.height, 480, 2);

    struct Case {
        const char* name;
        double width, height;
        ui::EdgeInsets padding;
        double wantWidth, wantHeight;
    };
    const Case cases[] = {
        {"four view widths", 1280, 100, {}, 1280, 1920},
        {"already fits", 300, 400, {}, 320, 480},
        {"a taller rect: two halvings", 100, 1000, {}, 1280, 1920},
        {"padding takes room", 300, 400, {0, 20, 0, 20}, 640, 960},
        {"padding that still leaves room", 300, 400, {0, 10, 0, 10}, 320, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TVQMapRect rect{100000, 200000, c.width, c.height};
        const TVQMapRect fitted = map->mapRectThatFits(rect, c.padding);
        EXPECT_NEAR(fitted.width, c.wantWidth, 1);
        EXPECT_NEAR(fitted.height, c.wantHeight, 1);
        EXPECT_NEAR(fitted.x + fitted.width / 2, rect.x + rect.width / 2, 1);
        EXPECT_NEAR(fitted.y + fitted.height / 2, rect.y + rect.height / 2, 1);
    }
    // A rect turned inside out comes back as it was.
    const TVQMapRect inverted{100, 100, -50, 20};
    const TVQMapRect back = map->mapRectThatFits(inverted);
    EXPECT_EQ(back.width, -50);

    // The region of what is shown fits that map rect again.
    const TVQCoordinateRegion region = map->region();
    const TVQMapRect again = _tavin_framework::MapRectForRegion(region);
    EXPECT_NEAR(again.width, visible.width, 2);
    EXPECT_NEAR(again.height, visible.height, 2);
}

TEST_F(TVQMapViewTest, RegionChangesReachTheDelegateAsOneWillThenOneDid) {
    auto map = addMap();
    const CLLocationCoordinate2D east = coordinateAt(5100, 7000);
    map->setCenterCoordinate(east);
    map->setCenterCoordinate(east);  // already there: nothing
    map->setVisibleMapRect(map->visibleMapRect());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "did", "will", "did"}));

    // Animated: the did comes when the engine says the animation ended.
    recorder->events.clear();
    map->setCenterCoordinate(coordinateAt(5300, 7000), true);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will animated"}));
    for (int i = 0; i < 10; ++i) {
        ticks.Advance(50);
        refresh();
    }
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will animated", "did animated"}));

    recorder->events.clear();
    ui::Driver driver(*window, &clock);
    driver.drag({100, 100}, {160, 140}, 0.3, 6);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "did"}));

    recorder->events.clear();
    driver.tap({50, 50});
    driver.advance(1);
    EXPECT_TRUE(recorder->events.empty());
}

// A region that reaches past the poles: the engine keeps the centre inside its limits, and an
// animation of it ends there too, whatever the timing of the frames that drew it.
TEST_F(TVQMapViewTest, AnAnimatedRegionEndsWhereTheSameRegionWithoutAnimationEnds) {
    auto map = addMap();
    MapView& gl = *map->glMapView();
    const TVQCoordinateRegion pastThePoles{{39.91, 0}, {170.17, 360}};
    map->setRegion(pastThePoles, false);
    const QXMapStatus still = map->getIntenalMapStatus();
    for (uint32_t frameMs : {7, 16, 33, 50, 90, 130}) {
        SCOPED_TRACE(::testing::Message() << "a frame every " << frameMs << " ms");
        lookAt(gl, 5000, 7000, 18);
        refresh();
        map->setRegion(pastThePoles, true);
        ASSERT_TRUE(gl.animationIsRunning());
        for (int frame = 0; frame < 1000 && gl.animationIsRunning(); ++frame) {
            ticks.Advance(frameMs);
            refresh();
        }
        const QXMapStatus end = map->getIntenalMapStatus();
        EXPECT_EQ(end.ptCenter, still.ptCenter);
        EXPECT_EQ(end.fLevel, still.fLevel);
    }
}

// The same region gives the same map whatever the map showed before, with or without
// animation: clamped once, for the view it ends with, the centre asked for in sight where the
// world has room for the view around it, and a region of no size at the closest level.
TEST_F(TVQMapViewTest, TheSameRegionGivesTheSameMapFromEveryStartingView) {
    auto map = addMap();
    MapView& gl = *map->glMapView();
    const _tavin_framework::MapStatusLimits limits = control(gl)->GetMapStatusLimits();
    struct Start {
        double x, y;
        float level;
    };
    const Start starts[] = {{5000, 7000, 18}, {-12000000, -3000000, 5}, {9000000, 2000000, 12}};
    struct Case {
        const char* name;
        TVQCoordinateRegion region;
        bool roomAround;  // the world reaches past the centre every way
    };
    const Case cases[] = {
        {"at the antimeridian", {{30, 180}, {8, 8}}, false},
        {"at the antimeridian, west", {{30, -180}, {8, 8}}, false},
        {"past both poles", {{39.91, 116.4}, {200, 10}}, true},
        {"of no size", {{39.91, 116.4}, {0, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<QXMapStatus, TVQCoordinateRegion>> ends;
        for (const Start& start : starts) {
            for (bool animated : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "from level " << start.level << (animated ? ", animated" : ""));
                lookAt(gl, start.x, start.y, start.level);
                refresh();
                map->setRegion(c.region, animated);
                const TVQCoordinateRegion atOnce = map->region();
                for (int frame = 0; frame < 1000 && (frame < 2 || gl.animationIsRunning()); ++frame) {
                    ticks.Advance(16);
                    refresh();
                }
                const QXMapStatus end = map->getIntenalMapStatus();
                const TVQCoordinateRegion shown = map->region();
                if (!animated) {  // what is shown is known as soon as it is set
                    EXPECT_DOUBLE_EQ(atOnce.center.latitude, shown.center.latitude);
                    EXPECT_DOUBLE_EQ(atOnce.center.longitude, shown.center.longitude);
                }
                if (!ends.empty()) {
                    EXPECT_EQ(end.ptCenter, ends.front().first.ptCenter);
                    EXPECT_EQ(end.fLevel, ends.front().first.fLevel);
                    EXPECT_DOUBLE_EQ(shown.center.latitude, ends.front().second.center.latitude);
                    EXPECT_DOUBLE_EQ(shown.center.longitude, ends.front().second.center.longitude);
                    EXPECT_DOUBLE_EQ(shown.span.latitudeDelta, ends.front().second.span.latitudeDelta);
                    EXPECT_DOUBLE_EQ(shown.span.longitudeDelta, ends.front().second.span.longitudeDelta);
                }
                ends.push_back({end, shown});
                // The whole view on the world; the centre asked for in it (but for the sliver,
                // under a thousand units wide, between the limits and the antimeridian).
                const QXRect bound = gl.getMapBound();
                EXPECT_GE(bound.left, limits.minCenterX);
                EXPECT_LE(bound.right, limits.maxCenterX);
                EXPECT_GE(bound.bottom, limits.minCenterY);
                EXPECT_LE(bound.top, limits.maxCenterY);
                const auto asked = _tavin_framework::GeoToPlane(c.region.center.longitude, c.region.center.latitude);
                EXPECT_GE(asked.x, double(bound.left) - 1000);
                EXPECT_LE(asked.x, double(bound.right) + 1000);
                EXPECT_GE(asked.y, double(bound.bottom));
                EXPECT_LE(asked.y, double(bound.top));
                if (c.roomAround) {  // and in the middle half of it
                    const double quarter = double(bound.top - bound.bottom) / 4;
                    EXPECT_GE(asked.y, double(bound.bottom) + quarter);
                    EXPECT_LE(asked.y, double(bound.top) - quarter);
                }
            }
        }
        if (c.region.span.latitudeDelta == 0) {
            EXPECT_EQ(ends.front().first.fLevel, map->maxZoomLevel());
        }
    }
}

// On a map turned or tilted, a region near the world's edge keeps the whole view on the world, as
// on a flat one, with or without animation; and region() tells what is shown: the box around the
// view's outline, which on a map that is only turned is centred on the map's centre.
TEST_F(TVQMapViewTest, ARegionOnATurnedOrTiltedMapKeepsTheWholeViewOnTheWorld) {
    auto map = addMap();
    MapView& gl = *map->glMapView();
    const _tavin_framework::MapStatusLimits limits = control(gl)->GetMapStatusLimits();
    struct Pose {
        const char* name;
        float rotation, overlook;
    };
    const Pose poses[] = {{"flat", 0, 0}, {"turned 90", 90, 0}, {"turned 30", 30, 0}, {"tilted", 0, -30},
                          {"turned 90 and tilted", 90, -45}};
    const TVQCoordinateRegion regions[] = {{{30, 180}, {10, 20}}, {{0, 170}, {10, 60}}, {{-60, 10}, {40, 170}}};
    for (const Pose& pose : poses) {
        for (const TVQCoordinateRegion& region : regions) {
            for (bool animated : {false, true}) {
                SCOPED_TRACE(::testing::Message() << pose.name << ", region at " << region.center.latitude << ", "
                                                  << region.center.longitude << (animated ? ", animated" : ""));
                lookAt(gl, 5000, 7000, 18);
                QXMapStatus status = gl.getMapStatus();
                status.fRotation = pose.rotation;
                status.fOverlooking = pose.overlook;
                gl.setMapStatus(status);
                refresh();
                map->setRegion(region, animated);
                for (int frame = 0; frame < 1000 && (frame < 2 || gl.animationIsRunning()); ++frame) {
                    ticks.Advance(16);
                    refresh();
                }
                const QXMapStatus end = map->getIntenalMapStatus();
                EXPECT_FLOAT_EQ(end.fRotation, pose.rotation);
                const QXRect bound = gl.getMapBound();
                EXPECT_GE(bound.left, limits.minCenterX);
                EXPECT_LE(bound.right, limits.maxCenterX);
                EXPECT_GE(bound.bottom, limits.minCenterY);
                EXPECT_LE(bound.top, limits.maxCenterY);
                // The centre asked for in sight (but for the sliver between the limits and the
                // antimeridian).
                const auto asked = _tavin_framework::GeoToPlane(region.center.longitude, region.center.latitude);
                EXPECT_GE(asked.x, double(bound.left) - 1000);
                EXPECT_LE(asked.x, double(bound.right) + 1000);
                EXPECT_GE(asked.y, double(bound.bottom));
                EXPECT_LE(asked.y, double(bound.top));

                const TVQCoordinateRegion shown = map->region();
                const auto corner = [](double lon, double lat) { return _tavin_framework::GeoToPlane(lon, lat); };
                const auto west = corner(shown.center.longitude - shown.span.longitudeDelta / 2, shown.center.latitude);
                const auto east = corner(shown.center.longitude + shown.span.longitudeDelta / 2, shown.center.latitude);
                EXPECT_NEAR(west.x, double(bound.left), 2);
                EXPECT_NEAR(east.x, double(bound.right), 2);
                if (pose.overlook == 0) {
                    const CLLocationCoordinate2D centre = map->centerCoordinate();
                    EXPECT_NEAR(shown.center.longitude, centre.longitude, 1e-4);
                    EXPECT_NEAR(shown.center.latitude, centre.latitude, 1e-4);
                }
            }
        }
    }
}

TEST_F(TVQMapViewTest, ConversionsGoBetweenViewPointsMapRectsAndCoordinates) {
    auto map = addMap({0, 0, 320, 480});
    auto parent = ui::View::make({0, 0, 320, 480});
    auto inner = ui::View::make({20, 30, 100, 100});
    parent->addSubview(inner);
    parent->setUserInteractionEnabled(false);  // over the map, but it takes no touches
    window->addSubview(parent);
    // (160 + 40, 240 - 60) on the view is plane (5040, 7060); from a view placed at (20, 30).
    const CLLocationCoordinate2D c = map->convertPointToCoordinate({200 - 20, 180 - 30}, inner.get());
    const auto plane = _tavin_framework::GeoToPlane(c.longitude, c.latitude);
    EXPECT_NEAR(plane.x, 5040, 0.5);
    EXPECT_NEAR(plane.y, 7060, 0.5);
    const ui::Point back = map->convertCoordinateToPoint(c, inner.get());
    EXPECT_NEAR(back.x, 180, 0.5);
    EXPECT_NEAR(back.y, 150, 0.5);

    // A rect of the view is a map rect of the same size at level 18, and back.
    const TVQMapRect mapRect = map->convertRectToMapRect({100, 200, 40, 20}, map.get());
    EXPECT_NEAR(mapRect.width, 40, 1);
    EXPECT_NEAR(mapRect.height, 20, 1);
    const ui::Rect rect = map->convertMapRectToRect(mapRect, map.get());
    EXPECT_NEAR(rect.x, 100, 1);
    EXPECT_NEAR(rect.y, 200, 1);
    EXPECT_NEAR(rect.width, 40, 1);
    EXPECT_NEAR(rect.height, 20, 1);
    // A map rect without height is converted, and comes back without height.
    const ui::Rect flat = map->convertMapRectToRect({mapRect.x, mapRect.y, mapRect.width, 0}, map.get());
    EXPECT_EQ(flat.height, 0);
    EXPECT_NEAR(flat.width, 40, 1);
    const ui::Rect viaRegion = map->convertRegionToRect(map->convertRectToRegion({100, 200, 40, 20}, map.get()), map.get());
    EXPECT_NEAR(viaRegion.width, 40, 1);

    // A tap on nothing reports the coordinate under it.
    ui::Driver driver(*window, &clock);
    driver.tap({200, 180});
    driver.advance(1);
    ASSERT_EQ(recorder->blanks.size(), 1u);
    const auto tapped = _tavin_framework::GeoToPlane(recorder->blanks[0].longitude, recorder->blanks[0].latitude);
    EXPECT_NEAR(tapped.x, 5040, 1);
    EXPECT_NEAR(tapped.y, 7060, 1);
}

TEST_F(TVQMapViewTest, ViewsSitAtTheirModelsPointsOnEveryFrame) {
    auto map = addMap();
    auto near = std::make_shared<TestAnnotation>(coordinateAt(5060, 6960));
    auto far = std::make_shared<TestAnnotation>(coordinateAt(5000 - 100, 7000 + 200));
    map->addAnnotations({near, far});
    EXPECT_EQ(map->viewForAnnotation(near), nullptr);  // made by the next frame pass
    refresh();
    EXPECT_EQ(recorder->added, 2);
    auto view = map->viewForAnnotation(near);
    ASSERT_NE(view, nullptr);
    // The default red pin stands on its point: (160 + 60, 240 + 40) less half its width and its height.
    EXPECT_EQ(view->frame().size(), (ui::Size{20, 40}));
    EXPECT_NEAR(view->frame().x, 220 - 10, 1);
    EXPECT_NEAR(view->frame().y, 280 - 40, 1);
    // Off screen, placed all the same.
    EXPECT_NEAR(map->viewForAnnotation(far)->frame().y, 240 - 200 - 40, 1);

    // The map moves 30 left: so do the views, at the next frame.
    lookAt(*map->glMapView(), 5030, 7000, 18);
    refresh();
    EXPECT_NEAR(view->frame().x, 220 - 30 - 10, 1);
    EXPECT_EQ(recorder->added, 2);

    // An enabled-3D view turns and tilts with the map around its point.
    struct Case {
        const char* name;
        float rotation, overlook;
        ui::Rect want;
    };
    const Case cases[] = {
        {"flat", 0, 0, {90, 160, 20, 40}},
        {"turned a quarter", 90, 0, {70, 180, 20, 40}},
        {"tilted", 0, -45, {90, 166, 20, 40}},   // 165.86, on its nearest pixel
    };
    auto turned = std::make_shared<TVQAnnotationView>(near, "");
    turned->setImage(ui::Image::render({20, 40}, 1, false, [](ui::Context&) {}));
    turned->setCenterOffset({0, -20});
    turned->setEnabled3D(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXMapStatus status = map->getIntenalMapStatus();
        status.fRotation = c.rotation;
        status.fOverlooking = c.overlook;
        map->glMapView()->setMapStatus(status);
        map->setAnnotationViewFrame(*turned, {100, 200});
        EXPECT_EQ(turned->bounds().size(), c.want.size());
        const ui::Point origin{turned->center().x - 10, turned->center().y - 20};
        EXPECT_EQ(origin, c.want.origin());
        EXPECT_EQ(turned->transform().isIdentity(), c.rotation == 0 && c.overlook == 0);
    }
}

// A pin's tip (the middle of its picture's bottom edge: the default pin is raised by half its
// height) stands on the device pixel its place falls in, wherever that lies between pixels, on
// phones of one and two pixels a point and the sizes they come in: never left of or above it.
TEST_F(TVQMapViewTest, PinTipsStandOnTheDevicePixelsOfTheirPlaces) {
    struct Case {
        ui::Size screen;
        double scale;
    };
    const Case cases[] = {
        {{320, 480}, 1}, {{320, 568}, 2}, {{375, 667}, 2}, {{414, 896}, 2}, {{768, 1024}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.screen.width << "x" << c.screen.height << " at " << c.scale);
        sdktest::ScopedScreen screen(c.screen, c.scale);
        auto map = addMap({0, 0, c.screen.width, c.screen.height});
        ui::HeadlessHost(*window, c.scale).compose();   // the scale pins are placed for
        const std::vector<std::shared_ptr<TVQAnnotation>> places = placesBetweenWholePoints(1);
        map->addAnnotations(places);
        refresh();
        double sumX = 0, sumY = 0;
        for (const auto& place : places) {
            const auto view = map->viewForAnnotation(place);
            ASSERT_NE(view, nullptr);
            const ui::Rect f = view->frame();
            const ui::Point tip{(f.x + f.width / 2 - view->centerOffset().x) * c.scale,
                                (f.y + f.height / 2 - view->centerOffset().y) * c.scale};
            const ui::Point at = map->convertCoordinateToPoint(place->coordinate(), map.get());
            const ui::Point want{at.x * c.scale, at.y * c.scale};
            EXPECT_NEAR(tip.x, want.x, 0.5 + 1e-6);
            EXPECT_NEAR(tip.y, want.y, 0.5 + 1e-6);
            EXPECT_EQ(f.x * c.scale, std::round(f.x * c.scale));   // on whole device pixels
            EXPECT_EQ(f.y * c.scale, std::round(f.y * c.scale));
            sumX += tip.x - want.x;
            sumY += tip.y - want.y;
        }
        // Nearest, not cut: no lean either way.
        EXPECT_NEAR(sumX / double(places.size()), 0, 0.05);
        EXPECT_NEAR(sumY / double(places.size()), 0, 0.05);
        map->removeFromSuperview();
        maps.clear();
        loop.loop().runUntilIdle();
    }
}

// Pins stand on the pixels of the window their places fall in at the scale the window is composed
// at, whatever the screen's own scale (the application keeps it at 2 whatever the window's): one
// rounded to the screen's pixels first leaned right and down, up to three quarters of a pixel.
TEST_F(TVQMapViewTest, PinsStandOnTheComposedPixelsOfTheirPlacesAtEveryWindowScale) {
    sdktest::ScopedScreen screen({320, 480}, 2);
    constexpr double kSide = 4;
    recorder->plainPicture = ui::Image::withColor(ui::Color::withRGB(1, 0, 1), {kSide, kSide}, 2);
    auto map = addMap();
    const std::vector<std::shared_ptr<TVQAnnotation>> places = placesBetweenWholePoints(2);   // on this screen
    map->addAnnotations(places);
    refresh();
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(::testing::Message() << "window scale " << scale);
        const ui::HeadlessHost host(*window, scale);
        host.compose();
        map->refresh();
        refresh();
        const ui::ImagePtr composed = host.compose();
        const auto isPicture = [&](int x, int y) {
            const uint32_t argb = composed->pixel(x, y);
            return (argb >> 24) > 0xC0 && ((argb >> 16) & 0xFF) > 0xC0 && ((argb >> 8) & 0xFF) < 0x40 &&
                   (argb & 0xFF) > 0xC0;
        };
        int missed = 0;
        ::testing::Message firstMissed;
        for (const auto& place : places) {
            const ui::Point at = map->convertCoordinateToPoint(place->coordinate(), nullptr);
            // The picture's corner on the window's pixel nearest to where it falls.
            const int left = int(std::round((at.x - kSide / 2) * scale));
            const int top = int(std::round((at.y - kSide / 2) * scale));
            if (isPicture(left, top) && !isPicture(left - 1, top) && !isPicture(left, top - 1)) continue;
            if (missed++ == 0) firstMissed << "the first at " << at.x << ", " << at.y;
        }
        EXPECT_EQ(missed, 0) << firstMissed;
    }
    recorder->plainPicture = nullptr;
}

TEST_F(TVQMapViewTest, SelectingShowsABubbleOverTheViewAndATapOnItReportsTheView) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    auto map = addMap();
    auto titled = std::make_shared<TestAnnotation>(coordinateAt(5000, 7000), "ab");
    auto untitled = std::make_shared<TestAnnotation>(coordinateAt(4900, 7000));
    map->addAnnotation(titled);
    map->addAnnotation(untitled);
    auto view = map->viewForAnnotation(titled);
    ASSERT_NE(view, nullptr);

    map->selectAnnotation(untitled, false);
    EXPECT_TRUE(map->viewForAnnotation(untitled)->isSelected());
    EXPECT_EQ(map->viewForAnnotation(untitled)->paopaoView(), nullptr);
    EXPECT_TRUE(recorder->selected.empty());

    // A tap on the pin selects it through the SDK's centre; the other selection goes.
    ui::Driver driver(*window, &clock);
    driver.tap({160, 225});
    driver.advance(1);  // the map under the pin takes no tap of its own
    ASSERT_EQ(recorder->selected.size(), 1u);
    EXPECT_EQ(recorder->selected[0], view.get());
    EXPECT_TRUE(view->isSelected());
    EXPECT_FALSE(map->viewForAnnotation(untitled)->isSelected());
    const auto bubble = view->paopaoView();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(map->isPaoPaoViewShow());
    EXPECT_EQ(bubble->frame().width, 86);
    EXPECT_EQ(bubble->frame().height, 41);
    // Bottom centre on the pin's top centre.
    EXPECT_EQ(bubble->frame().maxY(), view->frame().y);
    EXPECT_NEAR(bubble->frame().x + 43, view->frame().x + 10, 1);

    // The bubble follows the pin as the map moves.
    lookAt(*map->glMapView(), 4950, 7000, 18);
    refresh();
    EXPECT_EQ(bubble->frame().maxY(), view->frame().y);
    EXPECT_NEAR(bubble->frame().x + 43, view->frame().x + 10, 1);

    driver.tap({bubble->frame().x + 43, bubble->frame().y + 20});
    ASSERT_EQ(recorder->bubbleTaps.size(), 1u);
    EXPECT_EQ(recorder->bubbleTaps[0], view.get());

    // A tap on the map takes the bubble away.
    driver.tap({20, 400});
    driver.advance(1);
    EXPECT_FALSE(view->isSelected());
    EXPECT_EQ(bubble->superview(), nullptr);
    EXPECT_FALSE(map->isPaoPaoViewShow());
    EXPECT_EQ(recorder->deselected.back(), view.get());
}

// The application may change the list of models while the frame's pass asks it for a view: the
// pass goes on over the list as it stood, and the next one places what the list holds then.
TEST_F(TVQMapViewTest, ADelegateThatChangesTheListWhileAskedForAViewLeavesThePassWhole) {
    auto map = addMap();
    refresh();
    std::vector<std::shared_ptr<TVQAnnotation>> first;
    for (int i = 0; i < 3; ++i) first.push_back(std::make_shared<TestAnnotation>(coordinateAt(5000 + 30 * i, 7000)));
    map->addAnnotations(first);
    auto later = std::make_shared<TestAnnotation>(coordinateAt(5010, 7050));
    recorder->whenAskedForAView = [&](TVQMapView& asked) {
        asked.removeAnnotations(asked.annotations());
        asked.addAnnotation(later);
    };
    refresh();
    refresh();
    EXPECT_EQ(map->annotations(), std::vector<std::shared_ptr<TVQAnnotation>>{later});
    for (const auto& gone : first) EXPECT_EQ(map->viewForAnnotation(gone), nullptr);
    auto view = map->viewForAnnotation(later);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->superview(), map->glMapView()->tapDectectView().get());
}

// A pin follows its model at the next frame: the plane point the pass keeps for a model is worked
// out again when its coordinate moves.
TEST_F(TVQMapViewTest, APinFollowsItsModelToANewCoordinateAtTheNextFrame) {
    auto map = addMap();
    auto model = std::make_shared<TestAnnotation>(coordinateAt(5060, 6960));
    map->addAnnotations({model});
    refresh();
    const auto view = map->viewForAnnotation(model);
    ASSERT_NE(view, nullptr);
    EXPECT_NEAR(view->frame().x, 220 - 10, 1);
    refresh();
    EXPECT_NEAR(view->frame().x, 220 - 10, 1);
    model->setCoordinate(coordinateAt(5020, 6960));
    map->refresh();
    refresh();
    EXPECT_NEAR(view->frame().x, 180 - 10, 1);
    EXPECT_NEAR(view->frame().y, 280 - 40, 1);
}

// On a map that holds still, a frame pass walks on after the views the pass before placed, while
// nothing they are placed by changed: places coming on the map a slice at a time cost a frame
// their own views, not those of the thousands already there. What moves a placed view (its
// model's place, its offset, the map, a place taken off before it, a selection) has it placed
// again at the next frame.
TEST_F(TVQMapViewTest, OnAStillMapAPassPlacesOnlyTheViewsThePassBeforeDidNot) {
    constexpr size_t kPlaced = 100;
    struct Case {
        const char* what;
        std::function<void(TVQMapView&, const std::vector<std::shared_ptr<TestAnnotation>>&)> change;
        size_t walked;                                  // by the next pass
        std::function<void(TVQMapView&, const std::vector<std::shared_ptr<TestAnnotation>>&)> check;
    };
    const Case cases[] = {
        {"nothing, five places more",
         [](TVQMapView& map, const auto&) {
             for (int i = 0; i < 5; ++i) map.addAnnotation(std::make_shared<TestAnnotation>(coordinateAt(5000 + i, 7000)));
         },
         5, nullptr},
        {"a model moved",
         [](TVQMapView&, const auto& models) { models[40]->setCoordinate(coordinateAt(5020, 6960)); },
         kPlaced - 40,
         [](TVQMapView& map, const auto& models) { EXPECT_NEAR(map.viewForAnnotation(models[40])->frame().x, 180 - 10, 1); }},
        {"a view's offset changed",
         [](TVQMapView& map, const auto& models) { map.viewForAnnotation(models[10])->setCenterOffset({0, -30}); },
         kPlaced,
         [](TVQMapView& map, const auto& models) { EXPECT_NEAR(map.viewForAnnotation(models[10])->frame().y, 280 - 20 - 30, 1); }},
        {"the map moved",
         [](TVQMapView& map, const auto&) { lookAt(*map.glMapView(), 5030, 7000, 18); },
         kPlaced,
         [](TVQMapView& map, const auto& models) { EXPECT_NEAR(map.viewForAnnotation(models[99])->frame().x, 160 - 30 + 99 - 10, 1); }},
        {"a place taken off", [](TVQMapView& map, const auto& models) { map.removeAnnotation(models[3]); }, kPlaced - 1,
         nullptr},
        {"a view selected", [](TVQMapView& map, const auto& models) { map.selectAnnotation(models[7], false); }, kPlaced,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto map = addMap();
        std::vector<std::shared_ptr<TestAnnotation>> models;
        for (size_t i = 0; i < kPlaced; ++i) {
            models.push_back(std::make_shared<TestAnnotation>(coordinateAt(5000 + double(i), 6960)));
            map->addAnnotation(models.back());
        }
        map->refresh();
        refresh();
        map->refresh();
        refresh();
        ASSERT_EQ(map->annotationsWalkedLastPass(), 0u);   // a still map, nothing new
        c.change(*map, models);
        map->refresh();
        refresh();
        EXPECT_EQ(map->annotationsWalkedLastPass(), c.walked);
        if (c.check) c.check(*map, models);
        map->removeFromSuperview();
    }
}

// A view is laid out in the step that makes it, by the frame pass or by addAnnotation: the
// composition's layout walk then finds nothing pending among thousands of pins and leaves them be.
TEST_F(TVQMapViewTest, AnnotationViewsAreLaidOutWhereTheyAreMade) {
    auto map = addMap();
    for (const bool delegatesPins : {false, true}) {
        SCOPED_TRACE(delegatesPins ? "the delegate's pins" : "default pins");
        recorder->usePins = delegatesPins;
        std::vector<std::shared_ptr<TVQAnnotation>> models;
        for (int i = 0; i < 3; ++i) models.push_back(std::make_shared<TestAnnotation>(coordinateAt(5000 + 20 * i, 7000)));
        map->addAnnotations(models);
        refresh();
        auto single = std::make_shared<TestAnnotation>(coordinateAt(5000, 7040));
        map->addAnnotation(single);
        models.push_back(single);
        for (const auto& model : models) {
            const auto view = map->viewForAnnotation(model);
            ASSERT_NE(view, nullptr);
            EXPECT_FALSE(view->needsLayout());
        }
        map->removeAnnotations(models);
    }
}

// The frame pass asks the delegate for the view of a model added at the end of the list holding no
// copy of the models before it: a line made at the end of forty thousand copied them all, each
// count touched twice, every frame.
TEST_F(TVQMapViewTest, AViewAskedForAtTheEndOfTheListHoldsNoCopyOfTheModelsBefore) {
    auto map = addMap();
    std::vector<std::shared_ptr<TVQAnnotation>> models;
    for (int i = 0; i < 3; ++i) models.push_back(std::make_shared<TestAnnotation>(coordinateAt(5000 + 20 * i, 7000)));
    map->addAnnotations(models);
    refresh();
    const std::weak_ptr<TVQAnnotation> first = models.front();
    long heldFirst = -1;
    recorder->whenAskedForAView = [&](TVQMapView&) { heldFirst = first.use_count(); };
    const auto last = std::make_shared<TestAnnotation>(coordinateAt(5000, 7040));
    map->addAnnotations({last});
    refresh();
    EXPECT_EQ(heldFirst, 3);   // by the map's list, its view and the test
    EXPECT_NE(map->viewForAnnotation(last), nullptr);
}

TEST_F(TVQMapViewTest, ModelsAreToldApartByIdentityAndRemovedViewsAreParkedOnce) {
    auto map = addMap();
    recorder->usePins = true;
    // Two models alike in every value still get a view each.
    auto first = std::make_shared<TestAnnotation>(coordinateAt(5000, 7000), "a");
    auto twin = std::make_shared<TestAnnotation>(coordinateAt(5000, 7000), "a");
    map->addAnnotation(first);
    map->addAnnotation(twin);
    auto firstView = map->viewForAnnotation(first);
    auto twinView = map->viewForAnnotation(twin);
    ASSERT_NE(firstView, nullptr);
    ASSERT_NE(twinView, nullptr);
    EXPECT_NE(firstView, twinView);

    map->selectAnnotation(first, false);
    ASSERT_NE(firstView->paopaoView(), nullptr);
    map->removeAnnotation(first);
    EXPECT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->viewForAnnotation(twin), twinView);
    EXPECT_EQ(twinView->superview(), map->glMapView()->tapDectectView().get());
    EXPECT_EQ(firstView->superview(), nullptr);
    EXPECT_EQ(recorder->deselected.back(), firstView.get());

    // Deselected, the view keeps its bubble until it is taken for reuse.
    EXPECT_NE(firstView->paopaoView(), nullptr);
    auto parked = map->dequeueReusableAnnotationViewWithIdentifier("pin");
    EXPECT_EQ(parked, firstView);
    EXPECT_EQ(parked->annotation(), nullptr);
    EXPECT_FALSE(parked->isSelected());
    EXPECT_EQ(parked->paopaoView(), nullptr);
    EXPECT_EQ(map->dequeueReusableAnnotationViewWithIdentifier("pin"), nullptr);
    EXPECT_EQ(map->dequeueReusableAnnotationViewWithIdentifier(""), nullptr);
}

// A default pin's reuse identifier is its own model's: nobody could ask for it, so a removed one
// is let go instead of being kept for reuse.
TEST_F(TVQMapViewTest, RemovedDefaultPinsAreLetGo) {
    auto map = addMap();
    std::vector<std::weak_ptr<TVQAnnotationView>> removed;
    for (int i = 0; i < 3; ++i) {
        auto model = std::make_shared<TestAnnotation>(coordinateAt(5000 + 20 * i, 7000));
        map->addAnnotation(model);
        removed.push_back(map->viewForAnnotation(model));
        ASSERT_FALSE(removed.back().expired());
        map->removeAnnotation(model);
    }
    refresh();   // what leaves the map is freed by the display refreshes after
    for (const auto& view : removed) EXPECT_TRUE(view.expired());
}

namespace {

// What places put on a map were made of (a default pin with its view and a line to the place
// before, all in sight), watched as they are freed.
struct ClearedPlaces {
    std::vector<std::weak_ptr<const void>> modelsAndViews;
    size_t alive() const {
        return size_t(std::count_if(modelsAndViews.begin(), modelsAndViews.end(), [](auto& o) { return !o.expired(); }));
    }
};

// What the places were made of is freed over the display refreshes to come, a slice each.
void expectFreedASliceARefresh(const ClearedPlaces& places, const std::function<void()>& refresh) {
    const size_t made = places.alive();
    size_t refreshes = 0;
    for (size_t alive = made; alive > 0; ++refreshes) {
        ASSERT_LT(refreshes, made / foundation::SlicedRelease::kObjectsPerSlice + 1);
        refresh();
        const size_t left = places.alive();
        EXPECT_LE(alive - left, foundation::SlicedRelease::kObjectsPerSlice);
        EXPECT_LT(left, alive);
        alive = left;
    }
}

// The display refreshes whose frames make the views of the map's lines, a pass's share each.
int refreshesMakingLineViews(const TVQMapView& map) {
    return int(map.overlays().size() / TVQMapViewOverlays::kMostViewsMadePerPass) + 1;
}

ClearedPlaces putPlacesOn(TVQMapView& map, int count) {
    ClearedPlaces places;
    CLLocationCoordinate2D before{};
    for (int i = 0; i < count; ++i) {
        const CLLocationCoordinate2D here = coordinateAt(4880 + (i % 50) * 5, 6880 + (i / 50) * 5);
        auto model = std::make_shared<TestAnnotation>(here);
        map.addAnnotation(model);
        places.modelsAndViews.push_back(model);
        places.modelsAndViews.push_back(map.viewForAnnotation(model));
        if (i == 0) {
            before = here;
            continue;
        }
        const CLLocationCoordinate2D line[] = {before, here};
        auto polyline = TVQPolyline::polylineWithCoordinates(line, 2);
        map.addOverlay(polyline);
        places.modelsAndViews.push_back(polyline);
        before = here;
    }
    return places;
}

}  // namespace

// Thousands of places taken off the map leave it at once, but what they were made of is freed over
// the display refreshes after, a slice each: freeing it all in the step that took them off held
// the main loop for over 100 ms.
TEST_F(TVQMapViewTest, PlacesTakenOffTheMapAreFreedASliceARefresh) {
    auto map = addMap();
    ClearedPlaces places = putPlacesOn(*map, 2500);
    refresh(refreshesMakingLineViews(*map));
    for (const auto& overlay : map->overlays()) {
        auto view = map->viewForOverlay(overlay);
        ASSERT_NE(view, nullptr);
        places.modelsAndViews.push_back(view);
    }
    const size_t made = places.modelsAndViews.size();

    map->removeAnnotations(map->annotations());
    map->removeOverlays(map->overlays());
    EXPECT_TRUE(map->annotations().empty());
    EXPECT_TRUE(map->overlays().empty());
    for (const auto& view : map->glMapView()->tapDectectView()->subviews())
        EXPECT_EQ(dynamic_cast<TVQAnnotationView*>(view.get()), nullptr);
    EXPECT_EQ(places.alive(), made);

    expectFreedASliceARefresh(places, [&] { refresh(); });
}

// A map view that goes with thousands of places on it (a screen closed by its back arrow) frees
// none of them in the step it goes in: they go over the display refreshes after it, a slice
// each, with those it took off before.
TEST_F(TVQMapViewTest, AMapViewThatGoesLeavesItsPlacesToTheRefreshesAfterIt) {
    auto map = addMap();
    ClearedPlaces places = putPlacesOn(*map, 10);
    map->removeAnnotations(map->annotations());
    map->removeOverlays(map->overlays());
    ClearedPlaces shown = putPlacesOn(*map, 2500);
    refresh(refreshesMakingLineViews(*map));
    for (const auto& overlay : map->overlays()) shown.modelsAndViews.push_back(map->viewForOverlay(overlay));
    places.modelsAndViews.insert(places.modelsAndViews.end(), shown.modelsAndViews.begin(), shown.modelsAndViews.end());
    const size_t made = places.alive();

    map->removeFromSuperview();
    maps.clear();
    map.reset();
    EXPECT_EQ(places.alive(), made);
    expectFreedASliceARefresh(places, [&] { refresh(); });
}

TEST_F(TVQMapViewTest, ADroppedViewMovesItsModelToTheCoordinateUnderIt) {
    auto map = addMap();
    auto model = std::make_shared<TestAnnotation>(coordinateAt(5000, 7000));
    map->addAnnotation(model);
    auto view = map->viewForAnnotation(model);
    ASSERT_NE(view, nullptr);
    view->setDraggable(true);
    ui::Driver driver(*window, &clock);
    driver.drag({160, 225}, {200, 325}, 0.3, 6);
    driver.settle();
    ASSERT_EQ(recorder->dragStates.size(), 1u);
    EXPECT_EQ(recorder->dragStates[0],
              (std::pair<uint64_t, uint64_t>{TVQAnnotationViewDragStateEnding, TVQAnnotationViewDragStateDragging}));
    // Moved by (40, 100), lifted 50 and settled 20 at the drop: the point under it, on the plane.
    const auto plane = _tavin_framework::GeoToPlane(model->coordinate().longitude, model->coordinate().latitude);
    EXPECT_NEAR(plane.x, 5000 + 40, 1.5);
    EXPECT_NEAR(plane.y, 7000 - (100 - 50 + 20), 1.5);
}

TEST_F(TVQMapViewTest, PinsDropFromTheTopForAYAndA200thOfASecond) {
    struct Case {
        double y;
        double seconds;
    };
    const Case cases[] = {{60, 0.5}, {150, 0.75}, {300, 1.0}, {0, 0}, {480, 0}, {479.5, 1.0}, {0.9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_DOUBLE_EQ(TVQMapView::pinDropDuration(c.y, 480), c.seconds);
    }
    auto map = addMap();
    recorder->usePins = true;
    recorder->dropPins = true;
    // Its frame's top at y 150 (the pin's foot at 190): three quarters of a second.
    auto model = std::make_shared<TestAnnotation>(coordinateAt(5000, 7000 - 190 + 240));
    map->addAnnotation(model);
    auto pin = map->viewForAnnotation(model);
    ASSERT_NE(pin, nullptr);
    EXPECT_NEAR(pin->frame().y, 150, 1);
    EXPECT_LT(pin->layer().presentation().position.y, 100);
    ui::Driver driver(*window, &clock);
    driver.advance(0.74);
    EXPECT_LT(pin->layer().presentation().position.y, pin->center().y);
    driver.advance(0.02);
    EXPECT_EQ(pin->layer().presentation().position.y, pin->center().y);
}

TEST_F(TVQMapViewTest, TheSnapshotIsTheFrameWithTheViewsOverIt) {
    auto map = addMap();
    layer(*map->glMapView(), "map")->drawSquare = true;
    auto model = std::make_shared<TestAnnotation>(coordinateAt(5000 - 100, 7000));
    map->addAnnotation(model);
    // A line drawn into the frame 100 above the centre, from 100 left of it to 100 right.
    const CLLocationCoordinate2D ends[2] = {coordinateAt(4900, 7100), coordinateAt(5100, 7100)};
    map->addOverlay(TVQPolyline::polylineWithCoordinates(ends, 2));
    lookAt(*map->glMapView(), 5001, 7000, 18);
    refresh(2);
    const ui::ImagePtr shot = map->takeSnapshot();
    ASSERT_NE(shot, nullptr);
    const ui::ImagePtr screen = snapshot();
    ASSERT_EQ(shot->pixelWidth(), 320);
    ASSERT_EQ(shot->pixelHeight(), 480);
    int differing = 0;
    // Below the status bar the screen shows, the two are the same picture.
    for (int y = 21; y < 480; y += 3)
        for (int x = 0; x < 320; x += 3) {
            const auto a = shot->rgbaAt(x, y), b = screen->rgbaAt(x, y);
            if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
        }
    EXPECT_EQ(differing, 0);
    // The red pin is in it, over the map, and the red line in the frame.
    const auto pin = shot->rgbaAt(160 - 100 - 1, 240 - 20);
    EXPECT_EQ(pin.r, 255);
    EXPECT_EQ(pin.g, 0);
    const auto line = shot->rgbaAt(160, 140), beside = shot->rgbaAt(160, 140 + 6);
    EXPECT_EQ(line.r, 255);
    EXPECT_EQ(line.g, 0);
    EXPECT_NE(beside.g, 0);
}

TEST_F(TVQMapViewTest, TheScaleBarShowsARoundDistanceNoLongerThan160Points) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    auto map = addMap();
    EXPECT_FALSE(map->showMapScaleBar());
    struct Case {
        const char* name;
        double planeY;  // further north, fewer metres a plane unit
        const char* label;
    };
    const Case cases[] = {
        {"near the equator: 500 m is about 88 points", 0, "500米"},
        {"at 60 degrees north: 500 m is too long, 200 m about 71", 8362377.87 + 100000, "200米"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map->setShowMapScaleBar(true);
        lookAt(*map->glMapView(), 0, c.planeY, 15.5);
        refresh();
        auto bar = map->scaleView();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(map->showMapScaleBar());
        EXPECT_EQ(bar->scaleText(), c.label);
        EXPECT_LE(bar->scaleFrame().width, BaseMapScaleView::kMaxRulerWidth);
        EXPECT_GT(bar->scaleFrame().width, 50);
        // Moving without a new level keeps the bar.
        const ui::Rect ruler = bar->scaleFrame();
        lookAt(*map->glMapView(), 0, c.planeY + 3000, 15.5);
        refresh();
        EXPECT_EQ(bar->scaleFrame(), ruler);
        lookAt(*map->glMapView(), 0, c.planeY, 18);
        refresh();
    }
    map->setMapScaleBarPosition({30, 40});
    EXPECT_NEAR(map->mapScaleBarPosition().x, 30, 1e-9);
    EXPECT_NEAR(map->mapScaleBarPosition().y, 40, 1e-9);
    map->setShowMapScaleBar(false);
    EXPECT_FALSE(map->showMapScaleBar());
}

TEST_F(TVQMapViewTest, TheScaleBarIsMeasuredInPointsOnAScreenOfTwoPixelsAPoint) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    ui::Screen::setMain({320, 480}, 2);
    auto map = addMap();
    map->setShowMapScaleBar(true);
    // Near the equator at level 15.5 a pixel covers about 5.7 m, a point twice that: 500 m is
    // about 44 points.
    lookAt(*map->glMapView(), 0, 0, 15.5);
    refresh();
    EXPECT_EQ(map->scaleView()->scaleText(), "500米");
    EXPECT_NEAR(map->scaleView()->scaleFrame().width, 44, 2);
}

TEST_F(TVQMapViewTest, DisappearingSavesTheStatusThatAppearingRestores) {
    auto map = addMap();
    map->setShowMapScaleBar(true);
    // The first appearance leaves the map where it is.
    map->viewWillAppear();
    EXPECT_EQ(map->getIntenalMapStatus().ptCenter, (QXPoint{5000, 7000}));
    EXPECT_TRUE(map->showMapScaleBar());
    map->viewWillDisappear();
    EXPECT_FALSE(map->showMapScaleBar());
    lookAt(*map->glMapView(), 9000, 9000, 12);
    map->viewWillAppear();
    EXPECT_EQ(map->getIntenalMapStatus().ptCenter, (QXPoint{5000, 7000}));
    EXPECT_FLOAT_EQ(map->zoomLevel(), 18);
    EXPECT_TRUE(map->showMapScaleBar());
}

// The usage report goes to the report host as the map view appears (a loopback server here).
TEST_F(TVQMapViewTest, AppearingSendsTheUsageReport) {
    std::mutex lock;
    std::vector<std::string> requests;
    vitest::ScriptedServer server([&](vitest::ServerConnection& connection, int) {
        const std::string head = connection.ReadHead();
        {
            std::lock_guard<std::mutex> hold(lock);
            requests.push_back(head);
        }
        connection.Send(vitest::Reply(200, ""));
    });
    // The control borrows its HTTP client from the pool and takes the client parameters; the
    // engine's HTTP module runs for the test.
    ASSERT_EQ(_tavin_vi::CVHttpClient::GlobalInit(), 1);
    using _tavin_vi::CVComServer;
    CVComServer::RegisterComponent(_tavin_vi::CVString("tavin_base_httpclientpool_0"),
                                   _tavin_framework::CVHttpClientPool::CreateInstance);
    CVComServer::RegisterComponent(_tavin_vi::CVString(_tavin_framework::CVCommonMemCacheEngine::kComponentName),
                                   _tavin_framework::CVCommonMemCacheEngine::CreateInstance);
    const _tavin_framework::tagMapServerHosts saved = _tavin_framework::CBVDBUrlComposer::GetServerHosts();
    _tavin_framework::tagMapServerHosts hosts = saved;
    hosts.usageReport = _tavin_vi::CVString(server.Url("").c_str());
    _tavin_framework::CBVDBUrlComposer::SetServerHosts(hosts);

    auto map = addMap();
    refresh(2);
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_TRUE(requests.empty()) << "a report before the view appeared";
    }
    map->viewWillAppear();
    const auto received = [&] {
        std::lock_guard<std::mutex> hold(lock);
        return !requests.empty();
    };
    const auto giveUp = std::chrono::steady_clock::now() + maptest::kPatience;
    while (!received() && std::chrono::steady_clock::now() < giveUp) {
        loop.loop().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    _tavin_framework::CBVDBUrlComposer::SetServerHosts(saved);
    _tavin_vi::CVHttpClient::GlobalUnInit();
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /imap/sdk/tj?qt=vmap&", 0), 0u) << requests[0];
}

TEST_F(TVQMapViewTest, AMapTypeIsAppliedOnlyWhenItChanges) {
    auto map = addMap();
    QXMapViewManager& manager = QXMapViewManager::sharedInstance();
    manager.drawStop();
    map->setMapType(TVQMapTypeStandard);
    EXPECT_FALSE(manager.hasDisplayLink());
    map->setMapType(3);
    EXPECT_EQ(map->mapType(), 3u);
    EXPECT_TRUE(manager.hasDisplayLink());
    const TVQMapView::Archive archive = map->encodeWithCoder();
    EXPECT_EQ(archive.mapType, 3);
    EXPECT_NEAR(archive.mapRect.width, 320, 2);
}

// The type reaches the control as its traffic switch (both traffic layers shown) and its
// satellite switch (the satellite map's level limits); unknown values switch both off.
TEST_F(TVQMapViewTest, AMapTypeSwitchesTheControlsTrafficAndSatelliteMaps) {
    auto map = addMap();
    MapView& gl = *map->glMapView();
    const int plainTopLevel = control(gl)->GetMapStatusLimits().maxLevel;
    ASSERT_NE(plainTopLevel, 20);
    struct Case {
        uint64_t type;
        bool traffic, satellite;
    };
    const Case cases[] = {
        {TVQMapTypeTrafficOn, true, false},
        {TVQMapTypeSatellite, false, true},
        {TVQMapTypeTrafficAndSatellite, true, true},
        {3, false, false},
        {TVQMapTypeSatellite, false, true},
        {TVQMapTypeStandard, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        map->setMapType(c.type);
        EXPECT_EQ(layer(gl, "its")->IsShown(), c.traffic ? 1u : 0u);
        EXPECT_EQ(layer(gl, "itsevent")->IsShown(), c.traffic ? 1u : 0u);
        EXPECT_EQ(control(gl)->GetMapStatusLimits().maxLevel, c.satellite ? 20 : plainTopLevel);
    }
}
