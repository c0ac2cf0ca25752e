// The GL map view with its controller, gesture dispatcher and the view manager, over a map
// control with stub layers: frames on display-link ticks, the engine's draw-state messages,
// pans, flings, double taps, taps on labels, predicted traffic, several views at once, and the
// mouse in a real window.
#include "MapViewSrc/MapView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "MapViewTestSupport.h"
#include "ToolsSrc/QXAppTools.h"
#include "framework/map/control/MapControlShared.h"
#include "framework/map/labels/PoiData.h"
#include "vi/com/util/spatial/ComplexPt.h"
#include "LabelFixtures.h"
#include "VirtualDisplay.h"
#include "ui/Color.h"
#include "ui/Driver.h"
#include "ui/WindowHost.h"

using namespace sdk;
using sdktest::MapViewFixture;

namespace {

constexpr gpu::RgbaPixel kBackground{245, 242, 240, 255};
constexpr gpu::RgbaPixel kRed{255, 0, 0, 255};

gpu::RgbaPixel pixelAt(const ui::Image& image, int x, int y) {
    const auto p = image.rgbaAt(x, y);
    return {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b), uint8_t(p.a)};
}

// Records what the map view tells its delegate.
struct Recorder : MapViewDelegate {
    void onDrawFrame() override { ++frames; }
    void onClickMapMark(MapView&, const std::shared_ptr<QXGeoElement>& geo) override { marks.push_back(geo); }
    void onClickMapBlank(MapView&, ui::Point) override { ++blanks; }
    void onDoubleTapAtPoint(MapView&, ui::Point point) override { doubleTaps.push_back(point); }
    int frames = 0;
    int blanks = 0;
    std::vector<std::shared_ptr<QXGeoElement>> marks;
    std::vector<ui::Point> doubleTaps;
};

}  // namespace

TEST_F(MapViewFixture, FramesAreDrawnOnDisplayLinkTicksAndComposedWithTheOtherViews) {
    auto view = addMapView();
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    lookAt(*view, 5000, 7000, 18);
    maptest::StubLayer* map = layer(*view, "map");
    ASSERT_NE(map, nullptr);
    map->drawSquare = true;
    map->squareX = 60;
    map->squareY = 40;

    // Resuming asked for frames (39/1): the link ticks and the next tick draws one.
    ASSERT_TRUE(QXMapViewManager::sharedInstance().hasDisplayLink());
    EXPECT_EQ(view->eaglMapView()->frameImage(), nullptr);
    refresh();
    ASSERT_NE(view->eaglMapView()->frameImage(), nullptr);
    EXPECT_EQ(recorder->frames, 1);
    EXPECT_TRUE(view->isMapLoadFinish());
    // Nothing changed since: the ticks draw nothing until the map changes again.
    refresh(2);
    EXPECT_EQ(recorder->frames, 1);
    lookAt(*view, 5100, 7000, 18);
    refresh();
    EXPECT_EQ(recorder->frames, 2);

    // The frame is read back and composed like any other view: the square lies where the
    // camera puts (60, 40) from the centre (y grows upward on the plane, downward on screen).
    const ui::ImagePtr shot = snapshot();
    EXPECT_EQ(pixelAt(*shot, 160 + 60, 240 - 40), kRed);
    EXPECT_EQ(pixelAt(*shot, 160 + 60 + 12, 240 - 40), kBackground);
    EXPECT_EQ(pixelAt(*shot, 3, 3), kBackground);

    // A view without a window draws nothing.
    view->removeFromSuperview();
    lookAt(*view, 5200, 7000, 18);
    refresh(2);
    EXPECT_EQ(recorder->frames, 2);
}

// Making a map view makes no GL context on the main thread (the first one loads the driver: a
// tenth of a second of CPU, and each costs tens of milliseconds): the context is made on another
// thread and comes on a later pass of the main loop; the frames begin with it.
TEST_F(MapViewFixture, AMapViewsContextComesFromAnotherThreadAndItsFramesBeginWithIt) {
    auto view = MapView::create(kViewFrame);
    EXPECT_FALSE(view->hasContext());
    window->addSubview(view);
    views.push_back(view);
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    startMapView(*view, kViewFrame);   // waits for the context
    ASSERT_TRUE(view->hasContext());
    refresh();
    EXPECT_EQ(recorder->frames, 1);
    EXPECT_NE(view->eaglMapView()->frameImage(), nullptr);
}

// The map's drawing view is opaque: a translucent drawing blended into the frame shows in the
// window in the colour the engine made of it, whatever the window holds behind the map, even
// where the drawing lowered the frame's alpha.
TEST_F(MapViewFixture, ATranslucentDrawingShowsInTheColourTheEngineBlended) {
    window->setBackgroundColor(ui::Color::blackColor());
    auto view = addMapView();
    lookAt(*view, 5000, 7000, 18);
    maptest::StubLayer* map = layer(*view, "map");
    ASSERT_NE(map, nullptr);
    map->drawSquare = true;
    map->squareColour = {247, 217, 136, 183};  // a main street's fill
    map->squareWritesAlpha = true;
    refresh();
    ASSERT_NE(view->eaglMapView()->frameImage(), nullptr);
    // 183/255 of the fill over the map's background.
    const auto blend = [](int fill, int ground) { return (fill * 183 + ground * 72) / 255.0; };
    const gpu::RgbaPixel shown = pixelAt(*snapshot(), 160, 240);
    EXPECT_NEAR(shown.r, blend(247, kBackground.r), 1);
    EXPECT_NEAR(shown.g, blend(217, kBackground.g), 1);
    EXPECT_NEAR(shown.b, blend(136, kBackground.b), 1);
    EXPECT_EQ(pixelAt(*snapshot(), 3, 3), kBackground);
}

TEST_F(MapViewFixture, DrawStateMessagesStartAndStopTheTickSource) {
    auto view = addMapView();
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    QXMapViewManager& manager = QXMapViewManager::sharedInstance();
    void* sender = view->controller()->getCMapControl();
    auto post = [&](uint32_t wparam, void* from) {
        _tavin_vi::CVMsg::PostMessage(39, wparam, 0, from);
        loop.loop().runUntilIdle();
    };
    struct Step {
        const char* name;
        uint32_t wparam;
        bool fromThisControl;
        bool linkAfter;
    };
    // (A tick with no frame wanted stops the link too: a start comes before each step that
    // expects the link to stay.)
    const Step steps[] = {
        {"stop", 0, true, false},         {"start", 1, true, true},  {"idle", 2, true, false},
        {"start again", 1, true, true},   {"another control's stop", 0, false, true},
        {"start once more", 1, true, true}, {"animation end keeps it", 100, true, true}, {"stop", 0, true, false},
    };
    int otherControl = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        post(step.wparam, step.fromThisControl ? sender : &otherControl);
        EXPECT_EQ(manager.hasDisplayLink(), step.linkAfter);
        EXPECT_EQ(view->isCurrentMapChange(), step.fromThisControl);
        // A start draws at the next tick; without the link nothing is drawn.
        const int before = recorder->frames;
        refresh();
        if (step.wparam == 1) {
            EXPECT_EQ(recorder->frames, before + 1);
        }
        if (!step.linkAfter) {
            EXPECT_EQ(recorder->frames, before);
        }
    }
    // The engine's own pause stops it too.
    post(1, sender);
    view->controller()->OnPause();
    loop.loop().runUntilIdle();
    EXPECT_FALSE(manager.hasDisplayLink());
}

// A still map costs nothing: no frame is drawn or read back, and the display link stops; after
// a gesture the frames stop within half a second of its end.
TEST_F(MapViewFixture, AnIdleMapDrawsNoFrameAndFramesStopSoonAfterAGesture) {
    auto view = addMapView();
    lookAt(*view, 10000, 20000, 18);
    refresh(5);
    const uint64_t settled = view->framesDrawn();
    ASSERT_GT(settled, 0u);
    refresh(60);   // a second of display refreshes
    EXPECT_EQ(view->framesDrawn(), settled);
    EXPECT_FALSE(QXMapViewManager::sharedInstance().hasDisplayLink());

    ui::Driver(*window, &clock).drag({100, 200}, {200, 200}, 0.5, 10);
    const uint64_t dragged = view->framesDrawn();
    EXPECT_GT(dragged, settled);   // the pan was drawn as it went
    refresh(30);   // half a second after the finger lifted
    const uint64_t halfASecondLater = view->framesDrawn();
    refresh(120);
    EXPECT_EQ(view->framesDrawn(), halfASecondLater);
    EXPECT_FALSE(QXMapViewManager::sharedInstance().hasDisplayLink());
}

// Two fingers spreading around a point off the centre: the map zooms around them, so the place
// under them stays there (as a wheel notch in the window zooms around the pointer).
TEST_F(MapViewFixture, APinchKeepsThePlaceUnderTheFingersWhereItIs) {
    auto view = addMapView();
    lookAt(*view, 10000, 20000, 15);
    refresh();
    const ui::Point fingers{220, 180};
    const QXPoint under = view->scrPtToGeoPoint(fingers);
    window->beginTouch(2, {fingers.x, fingers.y - 20});
    window->beginTouch(3, {fingers.x, fingers.y + 20});
    window->moveTouch(2, {fingers.x, fingers.y - 40});
    window->moveTouch(3, {fingers.x, fingers.y + 40});
    window->endTouch(2, {fingers.x, fingers.y - 40});
    window->endTouch(3, {fingers.x, fingers.y + 40});
    refresh(2);
    EXPECT_NEAR(view->getMapStatus().fLevel, 16, 1e-3);   // twice as far apart: a level in
    const QXPoint stays = view->scrPtToGeoPoint(fingers);
    EXPECT_NEAR(stays.x, under.x, 2);
    EXPECT_NEAR(stays.y, under.y, 2);
}

TEST_F(MapViewFixture, AOneFingerDragPansTheCentreByTheDraggedPixels) {
    struct Case {
        ui::Point from, to;
        double dx, dy;  // of the centre, in plane units
    };
    // Level 18 at density 1: one plane unit a pixel; the map follows the finger.
    const Case cases[] = {{{100, 200}, {200, 200}, -100, 0}, {{160, 300}, {160, 250}, 0, -50},
                          {{200, 100}, {170, 140}, 30, 40}};
    auto view = addMapView();
    for (const Case& c : cases) {
        lookAt(*view, 10000, 20000, 18);
        refresh();
        ui::Driver(*window, &clock).drag(c.from, c.to, 0.5, 10);
        const QXMapStatus after = view->getMapStatus();
        EXPECT_NEAR(after.ptCenter.x, 10000 + c.dx, 0.01);  // unprojected in floats
        EXPECT_NEAR(after.ptCenter.y, 20000 + c.dy, 0.01);
        EXPECT_EQ(after.fLevel, 18);
        refresh();
    }
}

TEST_F(MapViewFixture, ADoubleTapZoomsInByOneAroundTheTap) {
    auto view = addMapView();
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    lookAt(*view, 10000, 20000, 15);
    refresh();
    const ui::Point tap{220, 180};
    const QXPoint under = view->scrPtToGeoPoint(tap);
    ui::Driver driver(*window, &clock);
    driver.tap(tap);
    driver.tap(tap);
    // The zoom is animated: it ends once the control's clock has passed its length.
    ticks.Advance(400);
    refresh(2);
    const QXMapStatus after = view->getMapStatus();
    EXPECT_EQ(after.fLevel, 16);
    EXPECT_NEAR(after.ptCenter.x, under.x, 1e-3);
    EXPECT_NEAR(after.ptCenter.y, under.y, 1e-3);
    ASSERT_EQ(recorder->doubleTaps.size(), 1u);
    EXPECT_EQ(recorder->doubleTaps[0], tap);
    driver.advance(1);
    EXPECT_EQ(recorder->blanks, 0);  // no single tap followed

    // At the highest level a double tap changes nothing.
    view->setMaxZoomLevel(16);
    driver.tap(tap);
    driver.tap(tap);
    ticks.Advance(400);
    refresh(2);
    EXPECT_EQ(view->getMapStatus().fLevel, 16);
    EXPECT_NEAR(view->getMapStatus().ptCenter.x, under.x, 1e-3);
}

TEST_F(MapViewFixture, ATapOnALabelReachesTheClickReportWithItsText) {
    auto view = addMapView();
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    lookAt(*view, 10000, 20000, 18);
    refresh();
    maptest::StubLayer* poi = layer(*view, "mappoi");
    _tavin_vi::CVString geoText;
    ASSERT_GT(_tavin_vi::CComplexPt(_tavin_vi::_VPoint{10040, 19960}).ToString(geoText), 0);
    poi->pickAnswer = R"({"dataset":[{"ty":17,"dis":3,"tx":"Tian\\anmen","ud":"3f2a","in":7,"geo":")" +
                      QXAppTools::Utf8String(geoText) + R"("}]})";
    ui::Driver driver(*window, &clock);
    driver.tap({200, 280});
    EXPECT_TRUE(recorder->marks.empty());  // a single tap waits for a possible second one
    driver.advance(0.4);
    ASSERT_EQ(recorder->marks.size(), 1u);
    const QXGeoElement& geo = *recorder->marks[0];
    EXPECT_EQ(geo.text, "Tiananmen");  // the label's line break goes
    EXPECT_EQ(geo.uid, "3f2a");
    EXPECT_EQ(geo.index, 7);
    EXPECT_EQ(geo.pt, (QXPoint{10040, 19960}));
    // The pick looked at the plane point under the tap, 40 right and 40 down of the centre.
    EXPECT_NEAR(poi->pickedAt.x, 10040, 1);
    EXPECT_NEAR(poi->pickedAt.y, 19960, 1);
    EXPECT_EQ(recorder->blanks, 0);

    // Nothing there: a blank click, and the last pick list stays.
    poi->pickAnswer.clear();
    driver.tap({20, 20});
    driver.advance(0.4);
    EXPECT_EQ(recorder->blanks, 1);
    EXPECT_EQ(recorder->marks.size(), 1u);
    ASSERT_TRUE(view->controller()->handleClickEvent());
    EXPECT_EQ(view->controller()->handleClickEvent()->dataset.front()->text, "Tiananmen");
}

TEST_F(MapViewFixture, TwoViewsGetTwoControlsSharingOneDataThread) {
    // What the data thread writes outlives the views.
    std::mutex idsLock;
    std::set<std::thread::id> dataThreads;
    maptest::Counter firstUpdates, secondUpdates;
    auto watching = [&](maptest::Counter& updates) {
        return [&](MapView& view) {
            layer(view, "map")->onUpdate = [&](const _tavin_framework::CMapStatus&) {
                {
                    std::lock_guard<std::mutex> hold(idsLock);
                    dataThreads.insert(std::this_thread::get_id());
                }
                updates.Add();
            };
        };
    };
    std::shared_ptr<MapView> first = addMapView({0, 0, 320, 240}, watching(firstUpdates));
    std::shared_ptr<MapView> second = addMapView({0, 240, 320, 240}, watching(secondUpdates));
    auto* a = first->controller()->getCMapControl();
    auto* b = second->controller()->getCMapControl();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(QXMapViewManager::sharedInstance().getmapViewList().size(), 2u);
    ASSERT_TRUE(firstUpdates.WaitFor(3));
    ASSERT_TRUE(secondUpdates.WaitFor(3));
    {
        std::lock_guard<std::mutex> hold(idsLock);
        EXPECT_EQ(dataThreads.size(), 1u);
        EXPECT_EQ(dataThreads.count(std::this_thread::get_id()), 0u);
    }
    // Both draw on the one link; the second's frame fills the lower half of the window.
    refresh();
    EXPECT_NE(first->eaglMapView()->frameImage(), nullptr);
    EXPECT_NE(second->eaglMapView()->frameImage(), nullptr);
    const ui::ImagePtr shot = snapshot();
    EXPECT_EQ(pixelAt(*shot, 160, 100), kBackground);
    EXPECT_EQ(pixelAt(*shot, 160, 400), kBackground);

    // The first view goes: the second keeps its control and the thread.
    first->removeFromSuperview();
    views.erase(views.begin());
    first.reset();
    EXPECT_EQ(QXMapViewManager::sharedInstance().getmapViewList().size(), 1u);
    EXPECT_TRUE(_tavin_framework::CMapControlShared::Get().HasDataThread());
    ASSERT_TRUE(secondUpdates.WaitFor(secondUpdates.Get() + 3));
    second.reset();
    removeMapViews();
}

// The window host's mouse under Xvfb, driven by real X input: a drag pans the map, a wheel
// notch zooms by half a level and the "-" and "+" keys by a whole one.
TEST_F(MapViewFixture, InTheWindowAMouseDragPansAndTheWheelAndKeysZoom) {
    if (!ui::testing::onPath("Xvfb") || !ui::testing::onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    ui::testing::VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb display could be started";
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    auto view = addMapView();
    lookAt(*view, 10000, 20000, 18);
    refresh();
    auto host = ui::WindowHost::open(*window, {.title = "map", .displayScale = 1});
    ASSERT_TRUE(host) << "SDL could not open a window on " << display.name();
    // X input arrives on the server's time: events are handled until the map shows the
    // change (bounded by the patience). The virtual clock stands still meanwhile, so a
    // drag is never fast enough to fling.
    auto handleUntil = [&](const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + maptest::kPatience;
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            host->pumpEvents();
            loop.loop().runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        host->present();
    };
    auto xdotool = [](const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; };

    // Input goes to the window once the server shows it.
    host->present();
    ASSERT_TRUE(xdotool("search --sync --onlyvisible --name '^map$' >/dev/null"));
    // The pointer comes in first: a button pressed before the window has seen it enter is
    // not reported to it. The window is given a few passes to take it in.
    ASSERT_TRUE(xdotool("mousemove 160 240"));
    int passes = 0;
    handleUntil([&] { return ++passes > 40; });
    struct Step {
        const char* input;
        double level;
    };
    const Step steps[] = {{"click 4", 18.5}, {"click 5", 18}, {"key minus", 17}, {"key plus", 18}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.input);
        ASSERT_TRUE(xdotool(step.input));
        handleUntil([&] { return std::abs(view->getMapStatus().fLevel - step.level) < 0.01; });
        EXPECT_NEAR(view->getMapStatus().fLevel, step.level, 0.01);
    }
    ASSERT_TRUE(xdotool("mousemove 100 200 mousedown 1 mousemove 150 200 mousemove 200 200 mouseup 1"));
    handleUntil([&] { return view->getMapStatus().ptCenter.x < 9900.5 && !window->hasActiveTouches(); });
    EXPECT_NEAR(view->getMapStatus().ptCenter.x, 9900, 0.01);
    EXPECT_NEAR(view->getMapStatus().ptCenter.y, 20000, 0.01);

    // Off the centre, a notch zooms around the pointer: the place under it stays there.
    ASSERT_TRUE(xdotool("mousemove 80 120"));
    passes = 0;
    handleUntil([&] { return ++passes > 20; });
    refresh();
    const QXPoint under = view->scrPtToGeoPoint({80, 120});
    ASSERT_TRUE(xdotool("click 4"));
    handleUntil([&] { return std::abs(view->getMapStatus().fLevel - 18.5) < 0.01; });
    refresh();
    const QXPoint stays = view->scrPtToGeoPoint({80, 120});
    EXPECT_NEAR(stays.x, under.x, 1);
    EXPECT_NEAR(stays.y, under.y, 1);

    host.reset();
    unsetenv("DISPLAY");
}

TEST_F(MapViewFixture, ZoomsKeepToTheBoundsAndFitRectangles) {
    auto view = addMapView();
    view->setMaxZoomLevel(25);
    view->setMinZoomLevel(1);
    EXPECT_EQ(view->maxZoomLevel(), 19);
    EXPECT_EQ(view->minZoomLevel(), 3);
    EXPECT_EQ(view->controller()->maxZoomLevel(), 19.0f);
    EXPECT_EQ(view->controller()->minZoomLevel(), 3.0f);
    // Animated zooms end once the control's clock has passed their length.
    auto settle = [&] {
        ticks.Advance(400);
        refresh(2);
    };
    lookAt(*view, 0, 0, 18.6);
    refresh();
    EXPECT_TRUE(view->zoomIn());
    settle();
    EXPECT_EQ(view->getMapStatus().fLevel, 19);
    EXPECT_TRUE(view->isCurrentMapMaxLevel());
    EXPECT_FALSE(view->zoomIn());
    EXPECT_TRUE(view->zoomOut());
    settle();
    EXPECT_EQ(view->getMapStatus().fLevel, 18);

    // 1000 x 500 plane units into a quarter of 320 x 480 pixels: 4 halvings across, 3 down.
    EXPECT_TRUE(view->zoomToBound(QXRectMake(1000, 2000, 6000, 5500), false));
    EXPECT_EQ(view->getMapStatus().fLevel, 16);
    EXPECT_EQ(view->getMapStatus().ptCenter, (QXPoint{1500, 5750}));
    // A point shows at the closest level, whatever the level before.
    EXPECT_TRUE(view->zoomToBound(QXRectMake(300, 300, 700, 700), false));
    EXPECT_EQ(view->getMapStatus().fLevel, 19);
    EXPECT_EQ(view->getMapStatus().ptCenter, (QXPoint{300, 700}));
    // A level past the bounds is held to them.
    view->setMaxZoomLevel(15);
    lookAt(*view, 0, 0, 18);
    EXPECT_EQ(view->getMapStatus().fLevel, 15);
}

namespace {

// The label data and styles the real POI label layer reads in the next test, as the
// engine's shared map-data and style components (kept for the process: the registry hands
// out these instances and their release does nothing).
maptest::LabelDataEngine& labelData() {
    static auto* engine = new maptest::LabelDataEngine;
    return *engine;
}
maptest::LabelStyles& labelStyles() {
    static auto* styles = [] {
        auto* s = new maptest::LabelStyles;
        s->SetText(5100, 14);
        s->SetIcon(5100, 16);
        return s;
    }();
    return *styles;
}
uint32_t CreateLabelData(const _tavin_vi::CVString&, _tavin_framework::IVInterface** out) {
    *out = static_cast<_tavin_framework::IVMapDataengineInterface*>(&labelData());
    return _tavin_vi::kVComOk;
}
uint32_t CreateLabelStyles(const _tavin_vi::CVString&, _tavin_framework::IVInterface** out) {
    *out = static_cast<_tavin_framework::IVStyleInterface*>(&labelStyles());
    return _tavin_vi::kVComOk;
}

}  // namespace

// The engine's own POI label layer lays a place out on the data thread and draws it; a tap
// on it reaches the click report with the place's name.
TEST_F(MapViewFixture, ATapOnADrawnLabelReachesTheClickReportWithItsName) {
    // A registry with the real label layer (from the layer kinds' table) and stubs for the rest.
    _tavin_vi::CVComServer::InitComServer();
    for (const char* component : {"tavin_map_vbaselayer_0", "tavin_map_vtrafficlayer_0",
                                  "tavin_map_vtrafficeventlayer_0", "tavin_map_vheatmaplayer_0",
                                  "tavin_map_vgroundlayer_0", "tavin_map_vsdkheatmaplayer_0"})
        _tavin_vi::CVComServer::RegisterComponent(_tavin_vi::CVString(component), maptest::CreateStubLayer);
    _tavin_vi::CVComServer::RegisterComponent(_tavin_vi::CVString("tavin_map_vmapdata_0"), CreateLabelData);
    _tavin_vi::CVComServer::RegisterComponent(_tavin_vi::CVString("tavin_map_style_0"), CreateLabelStyles);
    // One place 40 points right of and 40 below the centre of a view at level 18.
    maptest::LabelEntities places;
    maptest::PointLabel place;
    place.x = 10040;
    place.y = 19960;
    place.style = 5100;
    place.name = u"天安门";
    place.uidLow = 7;
    place.direction = _tavin_framework::kLabelTextAutomatic;
    places.Add(place);
    labelData().set = &places.Set();

    auto view = addMapView();
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    lookAt(*view, 10000, 20000, 18);
    // Frames and data passes until the place's icon is on screen (the layout waits for the
    // view to rest through its refresh period on the control's clock).
    const auto giveUp = std::chrono::steady_clock::now() + maptest::kPatience;
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < giveUp) {
        ticks.Advance(50);
        refresh();
        const gpu::RgbaPixel icon = pixelAt(*snapshot(), 200, 280);
        shown = icon.r < 60 && icon.g > 120 && icon.b < 100;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(shown) << "the place was not drawn";
    ui::Driver driver(*window, &clock);
    driver.tap({200, 280});
    driver.advance(0.4);
    ASSERT_EQ(recorder->marks.size(), 1u);
    EXPECT_EQ(recorder->marks[0]->text, "天安门");
    removeMapViews();
    labelData().set = nullptr;
}

namespace {

// Draws frames (each one further on the control's clock) until the view's animation has ended.
void drawUntilStill(MapView& view, const std::function<void()>& nextFrame) {
    for (int i = 0; i < 200 && view.animationIsRunning(); ++i) nextFrame();
    nextFrame();
}

}  // namespace

// A fling that ends left of the view carries the map on the way the finger went: the end is held
// at the view's edge, as moves are, and never spills into the other coordinate.
TEST_F(MapViewFixture, AFlingThatEndsLeftOfTheViewCarriesTheMapAlongTheDrag) {
    auto view = addMapView();
    lookAt(*view, 10000, 20000, 18);
    refresh();
    ui::Driver(*window, &clock).drag({200, 200}, {-10, 200}, 0.05, 5);
    ASSERT_TRUE(view->animationIsRunning()) << "no fling";
    drawUntilStill(*view, [this] {
        ticks.Advance(50);
        refresh();
    });
    const QXMapStatus after = view->getMapStatus();
    // Dragged 200 points to the edge, then flung on eastward.
    EXPECT_GT(after.ptCenter.x, 10000 + 200 + 100);
    EXPECT_NEAR(after.ptCenter.y, 20000, 0.5);
}

// The dispatcher holds a fling to 20000 points a second: a faster one goes as far.
TEST_F(MapViewFixture, AFlingGoesNoFurtherThanOneAt20000PointsASecond) {
    auto view = addMapView();
    TapDetectingView& gestures = *view->tapDectectView();
    const auto travel = [&](int speed) {
        lookAt(*view, 10000, 20000, 18);
        refresh();
        view->beginTouchPoint(gestures, {200, 200});
        view->flying(gestures, {150, 200}, speed);
        drawUntilStill(*view, [this] {
        ticks.Advance(50);
        refresh();
    });
        return view->getMapStatus().ptCenter.x - 10000;
    };
    const double fastest = travel(20000);
    EXPECT_GT(fastest, 1000);
    EXPECT_NEAR(travel(50000), fastest, 0.5);
    EXPECT_NEAR(travel(10000), fastest / 2, 1);
}

// Predicted traffic reaches the control, and its traffic layer is shown or hidden with it.
TEST_F(MapViewFixture, PredictedTrafficIsShownWithTheTrafficSwitch) {
    auto view = addMapView();
    maptest::StubLayer* its = layer(*view, "its");
    ASSERT_NE(its, nullptr);
    const int clears = its->clears;
    EXPECT_TRUE(view->showPreTraffic(true, 3, 8));
    EXPECT_EQ(its->IsShown(), 1u);
    EXPECT_GT(its->clears, clears);   // the real-time tiles do not answer for the predicted ones
    EXPECT_TRUE(view->showPreTraffic(false, 3, 8));
    EXPECT_EQ(its->IsShown(), 0u);
    // Without a traffic layer nothing is switched.
    auto* control = view->controller()->getCMapControl();
    control->RemoveLayer(control->FindLayerByName(_tavin_vi::CVString("its")));
    EXPECT_FALSE(view->showPreTraffic(true, 3, 8));
}
