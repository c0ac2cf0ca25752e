// The footprint map's screen tests' own pieces: the screen opened as the home screen opens it
// against the stand-in content server, the map engine for tests that need the map drawn, replies
// of many places, and a clock on which the map's pins and lines cost time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <foundation/Clock.h>

#include "footprint/FootprintRegistration.h"
#include "footprint/SliceTime.h"
#include "footprint/TridimensionalMapViewController.h"
#include "ManagerSrc/TVQMapManager.h"
#include "MapViewSrc/TVQMapView.h"
#include "ToolsSrc/QXSDKHost.h"
#include "shell/ImageResources.h"
#include "shell/ScreenRouter.h"
#include "shell/testsupport/ScreenTest.h"

namespace footprint {

// A screen opened through the router, remembering its set-up.
struct OpenedScreen : shell::BaseViewController {
    OpenedScreen(std::string name, shell::ScreenSetup setup) : name(std::move(name)), setup(std::move(setup)) {}
    std::string name;
    shell::ScreenSetup setup;
};

// The clock of a machine on which each pin or line put on a map or taken off it costs the same
// time, and nothing else costs anything: it moves as the map's lists change, which it reads off
// the map each time it is read (the slices look at it between batches). It stops when the map
// has gone.
class MapWorkClock final : public foundation::Clock {
public:
    MapWorkClock(const sdk::TVQMapView& map, size_t itemsPerSlice)
        : map_(std::static_pointer_cast<const sdk::TVQMapView>(map.shared_from_this())) {
        setItemsPerSlice(itemsPerSlice);
        now();
    }

    double now() const override {
        if (auto map = map_.lock()) {
            const size_t pins = map->annotations().size(), lines = map->overlays().size();
            const size_t movedPins = pins > pins_ ? pins - pins_ : pins_ - pins;
            const size_t movedLines = lines > lines_ ? lines - lines_ : lines_ - lines;
            elapsed_ += itemSeconds_ * double(movedPins + movedLines);
            pinsMoved_ += movedPins;
            linesMoved_ += movedLines;
            pins_ = pins;
            lines_ = lines;
        }
        return elapsed_;
    }
    foundation::WallTime wallTime() const override { return {}; }
    bool advancesByItself() const override { return false; }

    // The cost of an item: a slice's time holds `items` of them.
    void setItemsPerSlice(size_t items) { itemSeconds_ = SliceTime::kSeconds / double(items); }
    // Put on the map or taken off it so far.
    size_t pinsMoved() const {
        now();
        return pinsMoved_;
    }
    size_t pinsAndLinesMoved() const {
        const size_t pins = pinsMoved();
        return pins + linesMoved_;
    }

private:
    std::weak_ptr<const sdk::TVQMapView> map_;
    double itemSeconds_ = 0;
    mutable size_t pins_ = 0, lines_ = 0, pinsMoved_ = 0, linesMoved_ = 0;
    mutable double elapsed_ = 0;
};

class TridimensionalMapViewControllerTest : public shell::testsupport::ScreenTest {
protected:
    // What a slice holds on the tests' machine: 300 places with their lines.
    static constexpr size_t kItemsPerSlice = 600;

    void SetUp() override {
        registerScreens(router());
        for (const char* name : {shell::screen_names::kNewsDetail, shell::screen_names::kVideo,
                                 shell::screen_names::kInterrelated, shell::screen_names::kSearch})
            router().registerScreen(name, [name](const shell::ScreenSetup& setup) {
                return std::make_shared<OpenedScreen>(name, setup);
            });
    }
    void TearDown() override { router().clear(); }
    static shell::ScreenRouter& router() { return shell::ScreenRouter::shared(); }

    // The screen as the home screen opens it, with its first reply in. Its slices are timed on
    // workClock.
    void open(int typeId, const std::string& title, ui::Size screenSize = {320, 568}) {
        auto made = router().makeScreen(shell::screen_names::kTridimensionalMap,
                                        foundation::Value::dictionary({{"typeId", typeId}, {"customerTitle", title}}));
        screen = std::dynamic_pointer_cast<TridimensionalMapViewController>(made);
        ASSERT_TRUE(screen);
        show(screen, screenSize);
        timeSlicesOnWorkClock();
        ASSERT_TRUE(waitForCalls(typeId == 0 ? 982 : 989, 1));
        advance(0.5);
    }
    void timeSlicesOnWorkClock() {
        ASSERT_TRUE(screen->mymapview());
        workClock = std::make_shared<MapWorkClock>(*screen->mymapview(), kItemsPerSlice);
        screen->setSliceClock(workClock);
    }
    OpenedScreen* pushed() const { return dynamic_cast<OpenedScreen*>(navigation_->topViewController()); }
    // In the open search panel: `text` in its field, the place radio chosen, searched.
    void searchByPlace(const std::string& text) {
        ASSERT_TRUE(screen->searchTextField());
        screen->searchTextField()->setText(text);
        driver_->tapText("地点");   // the label; its radio sits just left of it
        auto* panel = screen->view().viewWithTag(TridimensionalMapViewController::kSearchPanelTag);
        ASSERT_TRUE(panel);
        for (const auto& child : panel->subviews())
            if (auto* radio = dynamic_cast<ui::Button*>(child.get()); radio && radio->frame().width == 10)
                if (radio->frame().x > panel->bounds().width / 2) screen->typeChange(*radio);
        screen->gotoSearch();
    }
    // The screen and its map go, before the test's MapEngine does.
    void closeBeforeTheEngine() {
        driver_.reset();
        window_.reset();
        navigation_.reset();
        screen.reset();
        mainLoop_.loop().runUntilIdle();
    }
    bool shows(const std::string& text) const { return driver_->findByText(text) != nullptr; }
    std::vector<std::string> ocaddrs() const {
        std::vector<std::string> names;
        for (const auto& place : screen->sourceArray()) names.push_back((*place)["ocaddr"].string());
        return names;
    }

    std::shared_ptr<TridimensionalMapViewController> screen;
    std::shared_ptr<MapWorkClock> workClock;
};

// The map pushed over another screen as the home screen pushes it, for tests that go back.
class FootprintEscapeTest : public TridimensionalMapViewControllerTest {
protected:
    void openOverHome() {
        shell::addImageResources();   // the back arrow and the close icon are found by their pictures
        home = std::make_shared<OpenedScreen>("home", foundation::Value());
        show(home);
        screen = std::dynamic_pointer_cast<TridimensionalMapViewController>(router().push(
            *home, shell::screen_names::kTridimensionalMap,
            foundation::Value::dictionary({{"typeId", 0}, {"customerTitle", "足迹地图"}})));
        ASSERT_TRUE(screen);
        timeSlicesOnWorkClock();
        ASSERT_TRUE(waitForCalls(982, 1));
        ASSERT_TRUE(framesUntil([&] { return mapOnTop() && driver_->isAtRest(*screen->mymapview()); }));
    }
    // The Escape key, then the frames until what it closes has gone.
    void escapeUntil(const std::function<bool()>& closed) {
        EXPECT_TRUE(shell::goBack(*window_));
        ASSERT_TRUE(framesUntil(closed));
    }
    bool mapOnTop() const { return navigation_->topViewController() == screen.get(); }
    bool homeOnTop() const { return navigation_->topViewController() == home.get() && driver_->isAtRest(home->view()); }

    std::shared_ptr<OpenedScreen> home;
};

// The map engine, for a test that needs the map's projection or its frames: pins placed where the
// map draws their places. The SDK's bundle is the build tree's; no map server is needed.
class MapEngine {
public:
    MapEngine() {
        sdk::QXSDKHostSettings host;
        host.mainBundlePath = FOOTPRINT_TEST_RESOURCE_DIR;
        sdk::QXSDKHost::setSettings(host);
        manager_.start();
    }
    ~MapEngine() { sdk::QXSDKHost::setSettings({}); }
    MapEngine(const MapEngine&) = delete;
    MapEngine& operator=(const MapEngine&) = delete;

private:
    sdk::TVQMapManager manager_;
};

// A reply of this many places in the town, each its own place "n" a little east of the one before.
inline foundation::Value manyPlaces(int count) {
    foundation::Value resource = foundation::Value::array();
    for (int n = 0; n < count; ++n)
        resource.append(foundation::Value::dictionary({{"latitude", 39.90},
                                                       {"longitude", 116.38 + n * 1e-5},
                                                       {"ocaddr", std::to_string(n)},
                                                       {"info", foundation::Value::array()}}));
    return foundation::Value::dictionary({{"resource", std::move(resource)}});
}

}  // namespace footprint
