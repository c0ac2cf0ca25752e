// What the GL map view tests share: a main loop on a virtual clock, a temporary home, stub
// layers and engine stand-ins registered before the first control, the engine's messages
// delivered on the main loop, a window of 320 x 480 points at scale 1 (one pixel a point),
// the engine at density 1, and map views whose controls read a tick clock the test moves.
#pragma once

#include <foundation/MainLoop.h>

#include <functional>
#include <memory>
#include <vector>

#include "ControlTestSupport.h"
#include "ManagerSrc/QXEngineHost.h"
#include "MapViewSrc/MapView.h"
#include "MapViewSrc/QXMapViewManager.h"
#include "framework/map/control/MapControlShared.h"
#include "SdkTestSupport.h"
#include "framework/map/base/DisplayDensity.h"
#include "ui/HeadlessHost.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace sdktest {

// Sets the main screen for the scope, and back to the default after.
struct ScopedScreen {
    ScopedScreen(ui::Size points, double scale) { ui::Screen::setMain(points, scale); }
    ~ScopedScreen() { ui::Screen::setMain({320, 568}, 2); }
};

class MapViewFixture : public ::testing::Test {
protected:
    static constexpr ui::Rect kViewFrame{0, 0, 320, 480};

    MapViewFixture() {
        sdk::QXInstallEngineHost();
        window->makeKeyAndVisible();
    }
    ~MapViewFixture() override { removeMapViews(); }

    // The views go (and with them their controls).
    void removeMapViews() {
        for (auto& view : views) view->removeFromSuperview();
        views.clear();
        loop.loop().runUntilIdle();
    }

    // A map view in the window, its control on the test's tick clock and resumed (the data
    // thread's hooks are set before).
    std::shared_ptr<sdk::MapView> addMapView(ui::Rect frame = kViewFrame,
                                             const std::function<void(sdk::MapView&)>& beforeResume = {}) {
        auto view = sdk::MapView::create(frame);
        window->addSubview(view);
        views.push_back(view);
        startMapView(*view, frame, beforeResume);
        return view;
    }
    // A map view already in the window (on its own or inside a public map view) started as
    // addMapView starts its views.
    void startMapView(sdk::MapView& view, ui::Rect frame, const std::function<void(sdk::MapView&)>& beforeResume = {}) {
        loop.loop().runUntil([&] { return view.hasContext(); });   // made on another thread
        // The data thread already reads the control's clock: it is swapped under the list lock.
        auto& shared = _tavin_framework::CMapControlShared::Get();
        shared.ListLock().Lock();
        control(view)->SetTickClock(ticks);
        shared.ListLock().Unlock();
        if (beforeResume) beforeResume(view);
        // The engine's density follows the screen's dots per inch from the first control's
        // start; the tests work at density 1 (one plane unit a pixel at level 18).
        _tavin_framework::SetDisplayDensityScale(1.0f);
        control(view)->GetRenderCamera()->SetViewSize(int(frame.width), int(frame.height));
        view.controller()->OnResume();
        loop.loop().runUntilIdle();
    }
    static _tavin_framework::CVMapControl* control(sdk::MapView& view) {
        return static_cast<_tavin_framework::CVMapControl*>(view.controller()->getCMapControl());
    }
    static maptest::StubLayer* layer(sdk::MapView& view, const char* name) {
        return maptest::StubOf(view.controller()->getCMapControl()->FindLayerByName(_tavin_vi::CVString(name)));
    }
    // A status at this level over this centre, set at once.
    static void lookAt(sdk::MapView& view, double x, double y, double level) {
        sdk::QXMapStatus status = view.getMapStatus();
        status.ptCenter = {x, y};
        status.fLevel = level;
        view.setMapStatus(status);
    }
    // One display refresh: due ticks fire and the frames they asked for are drawn.
    void refresh(int times = 1) {
        for (int i = 0; i < times; ++i) {
            clock.advance(sdk::QXMapViewManager::kDisplayRefreshSeconds);
            loop.loop().runUntilIdle();
        }
    }
    ui::ImagePtr snapshot() { return ui::HeadlessHost(*window, 1).compose(); }

    foundation::VirtualClock clock;
    foundation::MainLoop loop{clock};
    ScopedScreen screen{{320, 480}, 1};
    maptest::StubRegistry registry;
    SdkHome home;
    maptest::ManualTickClock ticks;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
    std::vector<std::shared_ptr<sdk::MapView>> views;
};

}  // namespace sdktest
