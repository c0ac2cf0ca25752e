// What the user-location, compass and ground-image tests share: public map views in the
// map view tests' window, over their stub layers, and the SDK bundle's images drawn as
// plain rectangles of known sizes and colours.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MapViewSrc/TVQMapView.h"
#include "MapViewTestSupport.h"
#include "framework/map/sdkutil/SDKProjection.h"
#include "ui/Context.h"

namespace sdktest {

class PublicMapFixture : public MapViewFixture {
protected:
    PublicMapFixture() {
        writeImage("icon_compass", {20, 30});
        writeImage("icon_compass_background", {39, 39});
        writeImage("icon_center_point", {20, 20});
        writeImage("qorin_icon_location_fixed", {24, 24});
        writeImage("icon_cellphone", {30, 40});
        writeImage("icon_cellphone2", {30, 40});
        writeImage("direction_wheel", {16, 16});
    }
    ~PublicMapFixture() override {
        for (auto& map : maps) map->removeFromSuperview();
        maps.clear();
        loop.loop().runUntilIdle();
    }

    // An opaque image of this size in points in the SDK bundle.
    void writeImage(const std::string& name, ui::Size size, ui::Color colour = ui::Color::withRGB(0, 0, 1)) {
        const std::filesystem::path folder = home.bundle() / "vozori.bundle/images";
        std::filesystem::create_directories(folder);
        const auto image = ui::Image::render(size, 1, true, [&](ui::Context& context) {
            context.setFillColor(colour);
            context.fillRect({0, 0, size.width, size.height});
        });
        ASSERT_TRUE(image->writePng((folder / (name + ".png")).string()));
    }

    // A public map view in the window that has appeared, its control on the test's tick
    // clock, at density 1.
    std::shared_ptr<sdk::TVQMapView> addPublicMap() {
        auto map = sdk::TVQMapView::create(kViewFrame);
        window->addSubview(map);
        sdk::MapView& gl = *map->glMapView();
        loop.loop().runUntil([&] { return gl.hasContext(); });   // made on another thread
        auto& shared = _tavin_framework::CMapControlShared::Get();
        shared.ListLock().Lock();
        control(gl)->SetTickClock(ticks);
        shared.ListLock().Unlock();
        _tavin_framework::SetDisplayDensityScale(1.0f);
        control(gl)->GetRenderCamera()->SetViewSize(int(kViewFrame.width), int(kViewFrame.height));
        map->viewWillAppear();
        loop.loop().runUntilIdle();
        maps.push_back(map);
        return map;
    }

    // The coordinate of a plane point.
    static sdk::CLLocationCoordinate2D coordinateOf(double x, double y) {
        const auto geo = _tavin_framework::PlaneToGeo(x, y);
        return {geo.latitude, geo.longitude};
    }

    // Animations on the control's clock and the main loop's run to their end.
    void settle(double seconds) {
        ticks.Advance(int(seconds * 1000));
        clock.advance(seconds);
        loop.loop().runUntilIdle();
        refresh(2);
    }
    // A move of the map is sized on how far it goes: lets the clocks run until it has ended
    // (within a minute of them).
    void settleUntilAtRest(sdk::TVQMapView& map) {
        for (int step = 0; step < 1200 && map.glMapView()->animationIsRunning(); ++step) settle(0.05);
    }

    std::vector<std::shared_ptr<sdk::TVQMapView>> maps;
};

}  // namespace sdktest
