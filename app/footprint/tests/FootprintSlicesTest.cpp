// The footprint map's work on a large reply, a slice of the main loop at a time, against the
// stand-in content server: each slice ends when its time is spent (timed on a clock on which the
// map's pins and lines cost time), the map's frame of a slice comes in a pass without one, and a
// new reply or the screen's going stops what was under way.
#include "footprint/TridimensionalMapViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <foundation/RunLoop.h>
#include <net/service/CommUtils.h>

#include "FootprintScreenTest.h"
#include "MapViewSrc/MapView.h"
#include "OverlaySrc/TVQPolyline.h"
#include "framework/map/sdkutil/SDKMapGeometry.h"
#include "shell/BackNavigation.h"
#include "ui/Compositor.h"

namespace footprint {
namespace {

constexpr size_t kBatch = TridimensionalMapViewController::kItemsPerBatch;

// Thousands of places are put on the map a slice a display refresh, not in the reply's one step
// of the main loop; the lines still join each place to the next across the slices.
TEST_F(TridimensionalMapViewControllerTest, ALargeReplyComesOnTheMapASliceAFrame) {
    open(0, "足迹地图");
    sdk::TVQMapView& map = *screen->mymapview();
    constexpr size_t kPlaces = 2500;
    screen->requestFinish(manyPlaces(int(kPlaces)));
    EXPECT_GT(map.annotations().size(), 0u);
    EXPECT_LT(map.annotations().size(), kPlaces);
    EXPECT_NEAR(screen->currentRegeon().center.longitude, 116.38 + (kPlaces - 1) * 1e-5 / 2, 1e-9);
    ASSERT_TRUE(framesUntil([&] { return map.annotations().size() == kPlaces; }));
    ASSERT_EQ(map.overlays().size(), kPlaces - 1);
    for (size_t n = 0; n < kPlaces; ++n) {
        auto pin = std::dynamic_pointer_cast<CustomPointAnnotation>(map.annotations()[n]);
        ASSERT_TRUE(pin);
        EXPECT_EQ(pin->childDic()["ocaddr"], std::to_string(n));
        EXPECT_EQ(&pin->childDic(), screen->sourceArray()[n].get()) << "the pin's place is the place itself, not a copy";
        if (n == 0) continue;
        auto line = std::dynamic_pointer_cast<sdk::TVQPolyline>(map.overlays()[n - 1]);
        ASSERT_TRUE(line && line->pointCount() == 2);
        // From the place before to this one.
        const auto before = std::dynamic_pointer_cast<CustomPointAnnotation>(map.annotations()[n - 1]);
        EXPECT_EQ(line->points()[0].x, _tavin_framework::CoordinateToMapPoint(before->coordinate()).x) << n;
        EXPECT_EQ(line->points()[1].x, _tavin_framework::CoordinateToMapPoint(pin->coordinate()).x) << n;
    }
}

// A slice of the work on a reply's places ends once its time is spent, whatever it did: each step,
// the reply's own included, moves no more pins than a slice's time holds and a batch over it (the
// clock is looked at between batches); on a machine where pins and lines cost four times as long,
// a quarter as many. The reply then takes more steps, never longer ones. Lines leave a map on
// screen all at once, and the slice ends after them.
TEST_F(TridimensionalMapViewControllerTest, EachSliceWorksOnThePlacesForItsTimeWhateverTheCount) {
    open(0, "足迹地图");
    sdk::TVQMapView& map = *screen->mymapview();
    constexpr int kPlaces = 3000;
    screen->requestFinish(manyPlaces(kPlaces));
    ASSERT_TRUE(framesUntil([&] { return !screen->isPlacingPlaces(); }));
    // The steps a reply of as many places takes in place of those, a slice's time holding `items`.
    const auto stepsAt = [&](size_t items) {
        SCOPED_TRACE(items);
        workClock->setItemsPerSlice(items);
        int steps = 0;
        const auto step = [&](const std::function<void()>& run) {
            const size_t before = workClock->pinsMoved();
            run();
            ++steps;
            EXPECT_LE(workClock->pinsMoved() - before, items + kBatch) << "step " << steps;
        };
        step([&] { screen->requestFinish(manyPlaces(kPlaces)); });
        while (screen->isPlacingPlaces() && steps < 1000) step([&] { advance(1.0 / 60); });
        EXPECT_EQ(map.annotations().size(), size_t(kPlaces));
        EXPECT_EQ(map.overlays().size(), size_t(kPlaces - 1));
        return steps;
    };
    const int fast = stepsAt(1200), slow = stepsAt(300);
    EXPECT_GE(fast, 2 * kPlaces / int(1200 + kBatch));
    EXPECT_GT(slow, 2 * fast);
}

// A search made while a large reply still comes on the map: its reply takes the map over, the
// places before leave it, and nothing of them stays or comes after.
TEST_F(TridimensionalMapViewControllerTest, ASearchWhileALargeReplyComesShowsOnlyItsPlaces) {
    open(0, "足迹地图");
    sdk::TVQMapView& map = *screen->mymapview();
    screen->requestFinish(manyPlaces(3000));
    advance(1.0 / 60);
    ASSERT_TRUE(screen->isPlacingPlaces());
    ASSERT_GT(map.annotations().size(), 0u);

    driver_->tap({320 - 30, 41});   // the search icon
    searchByPlace("草堂");
    ASSERT_TRUE(waitForCalls(982, 2));
    ASSERT_TRUE(framesUntil([&] { return !screen->isPlacingPlaces(); }));
    advance(1);   // and nothing comes after
    EXPECT_EQ(ocaddrs(), std::vector<std::string>{"明都·浣花草堂"});
    ASSERT_EQ(map.annotations().size(), 1u);
    auto pin = std::dynamic_pointer_cast<CustomPointAnnotation>(map.annotations().front());
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->childDic()["ocaddr"], "明都·浣花草堂");
    EXPECT_TRUE(map.overlays().empty());
    const auto& shown = map.glMapView()->tapDectectView()->subviews();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const auto& view) { return dynamic_cast<sdk::TVQAnnotationView*>(view.get()); }),
              1);
}

// On a map that draws (the map engine running), the frame that draws a slice's pins and lines comes
// in a pass of the main loop without a slice, and the slice after it in a later pass. The loop runs
// as the window host runs it on a loaded machine: a pass, then the screen composed, for longer than
// a display refresh, so the next pass finds the map's frame and the next slice due together. A
// slice in the pass that drew the frame of the one before made one step of the two and of the
// composition after them, over 100 ms at 40,000 places.
TEST_F(TridimensionalMapViewControllerTest, ASlicesFrameIsDrawnInAPassWithoutASlice) {
    constexpr double kCompositionSeconds = 0.04;
    MapEngine engine;
    open(0, "足迹地图");
    sdk::TVQMapView& map = *screen->mymapview();
    const sdk::MapView& drawing = *map.glMapView();
    ASSERT_TRUE(framesUntil([&] { return drawing.framesDrawn() > 0 && !drawing.animationIsRunning(); }));
    foundation::RunLoop& loop = mainLoop_.loop();
    constexpr size_t kPlaces = 2400;
    workClock->setItemsPerSlice(1200);
    screen->requestFinish(manyPlaces(int(kPlaces)));
    size_t pins = map.annotations().size();
    uint64_t frames = drawing.framesDrawn();
    bool sliceToDraw = true;   // the reply's own step made the first slice
    int slices = 1, framesOfSlices = 0;
    for (int passes = 0; (screen->isPlacingPlaces() || sliceToDraw) && passes < 1000; ++passes) {
        // Inside the pass the clock only moves: what fell due meanwhile fires in this pass.
        loop.post([&] { clock_.advance(kCompositionSeconds); });
        loop.run(foundation::kDefaultRunLoopMode, 0);
        ui::composeScreen(*window_, 1);
        const bool sliced = map.annotations().size() != pins, drawn = drawing.framesDrawn() != frames;
        if (drawn && sliceToDraw) {
            EXPECT_FALSE(sliced) << "a slice in the pass that drew the one before, pass " << passes;
            ++framesOfSlices;
        }
        sliceToDraw = sliced || (sliceToDraw && !drawn);
        slices += sliced;
        pins = map.annotations().size();
        frames = drawing.framesDrawn();
    }
    EXPECT_EQ(map.annotations().size(), kPlaces);
    EXPECT_GE(slices, 4);
    EXPECT_EQ(framesOfSlices, slices);
    closeBeforeTheEngine();
}

// A map left while a large reply still comes on it: the step in which the screen goes frees none
// of the places, on the map or still to come; the frames after it do.
TEST_F(FootprintEscapeTest, PlacesOfAMapLeftWhileTheyComeGoOverTheFramesAfterIt) {
    openOverHome();
    constexpr size_t kPlaces = 2500;
    screen->requestFinish(manyPlaces(int(kPlaces)));
    ASSERT_TRUE(screen->isPlacingPlaces());
    std::vector<std::weak_ptr<const foundation::Value>> places(screen->sourceArray().begin(), screen->sourceArray().end());
    const auto alive = [&] {
        return size_t(std::count_if(places.begin(), places.end(), [](const auto& place) { return !place.expired(); }));
    };
    std::weak_ptr<TridimensionalMapViewController> gone = screen;
    screen.reset();
    EXPECT_TRUE(shell::goBack(*window_));
    driver_->settle();   // the slide ends before another slice comes
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(alive(), kPlaces);
    ASSERT_TRUE(framesUntil([&] { return alive() == 0; }));
    EXPECT_EQ(navigation_->topViewController(), home.get());
}

// The back arrow tapped while a large reply comes on the map: the screen slides away at once and no
// place comes on its map after it; the map view, off screen, lets go of its pins and lines a slice
// a display refresh (each ending when its time is spent), then goes itself, and every place with it.
TEST_F(FootprintEscapeTest, TheBackArrowWhileALargeReplyComesLeavesAtOnceAndTheWorkStops) {
    openOverHome();
    screen->requestFinish(manyPlaces(2500));
    // More pins and lines on the map than a slice takes off it.
    ASSERT_TRUE(framesUntil([&] { return screen->mymapview()->annotations().size() > kItemsPerSlice + kBatch; }));
    ASSERT_TRUE(screen->isPlacingPlaces());
    std::weak_ptr<const ui::View> map = screen->mymapview()->weak_from_this();
    // Its pins and lines.
    const auto shown = [&] {
        auto held = std::dynamic_pointer_cast<const sdk::TVQMapView>(map.lock());
        return held ? held->annotations().size() + held->overlays().size() : 0;
    };
    std::vector<std::weak_ptr<const foundation::Value>> places(screen->sourceArray().begin(), screen->sourceArray().end());
    const auto anyPlaceLeft = [&] {
        return std::any_of(places.begin(), places.end(), [](const auto& place) { return !place.expired(); });
    };
    std::weak_ptr<TridimensionalMapViewController> gone = screen;
    screen.reset();
    const double top = net::CommUtils::navHeight() == 64 ? 20 : 0;   // the back arrow's clear button
    driver_->tap({10 + 22, top + 22});
    EXPECT_EQ(navigation_->topViewController(), home.get());
    ASSERT_TRUE(framesUntil([&] { return gone.expired(); }));   // the slide
    size_t before = shown();
    ASSERT_GT(before, kItemsPerSlice + kBatch);
    ASSERT_TRUE(framesUntil([&] {
        const size_t now = shown();
        EXPECT_LE(now, before);
        EXPECT_LE(before - std::min(before, now), kItemsPerSlice + kBatch);
        before = now;
        return map.expired() && !anyPlaceLeft();
    }));
    EXPECT_TRUE(homeOnTop());
}

}  // namespace
}  // namespace footprint
