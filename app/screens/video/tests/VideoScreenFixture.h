// The video screen against the stand-in server: opened over a home screen as a list opens it,
// with the resource server's base set, and waited for until its stream plays.
#pragma once

#include <shell/AppSettings.h>
#include <shell/ImageResources.h>
#include <shell/ScreenRouter.h>
#include <shell/testsupport/ScreenTest.h>

#include <media/VolumeView.h>

#include <memory>
#include <string>

#include "screens/video/VideoScreens.h"
#include "screens/video/VideoViewController.h"
#include "ui/AlertPanel.h"
#include "ui/Application.h"
#include "ui/Label.h"

namespace screens::video::testing {

class VideoScreenTest : public shell::testsupport::ScreenTest {
protected:
    VideoScreenTest() {
        shell::addImageResources();
        shell::AppSettings settings;
        const std::string base = server_->baseUrl();
        settings.resourceServerUrl = base.substr(0, base.size() - 1);
        shell::AppSettings::setCurrent(settings);
        registerScreens(shell::ScreenRouter::shared());
        media::SystemVolume::setValue(0.5);
    }
    ~VideoScreenTest() override {
        shell::ScreenRouter::shared().clear();
        ui::Application::shared().setStatusBarHidden(false);
    }

    // The screen for the resource document at `document` ("/res/video/1/index.xml"), pushed
    // over a home screen; waits for the document's reply unless told not to.
    std::shared_ptr<VideoViewController> open(const std::string& document, int dataId = 201, int praisecount = 4,
                                              bool waitForDocument = true) {
        home_ = std::make_shared<shell::BaseViewController>();
        show(home_);
        auto screen = std::static_pointer_cast<VideoViewController>(shell::ScreenRouter::shared().makeScreen(
            shell::screen_names::kVideo,
            foundation::Value::dictionary({{"dataId", dataId},
                                           {"title", "第1讲 先秦诸子百家"},
                                           {"praisecount", praisecount},
                                           {"resourseUrl", shell::AppSettings::current().resourceServerUrl + document}})));
        navigation_->pushViewController(screen, false);
        driver_->settle();
        if (waitForDocument) waitFor([&] { return screen->videov() != nullptr; });
        return screen;
    }

    // Waits until the screen's item is ready (or failed) and a finished stream fully loaded, then
    // lets the main loop settle: from here the virtual clock alone moves playback.
    bool waitUntilPlayable(const VideoViewController& screen) {
        const auto item = [&screen] { return screen.videov() ? screen.videov()->playerItem() : nullptr; };
        waitFor([&] { return item() && item()->status() != media::PlayerItemStatus::Unknown; });
        if (!item() || item()->status() != media::PlayerItemStatus::ReadyToPlay) return false;
        waitFor([&] {
            const media::TimeRanges loaded = item()->loadedTimeRanges();
            const double d = item()->duration().seconds();
            return !std::isfinite(d) || (!loaded.empty() && loaded.back().endSeconds() >= d - 1e-9);
        });
        settle();
        return true;
    }

    std::string label(const VideoView& view, int tag) const {
        return view.bottomBar()->viewWithTagAs<ui::Label>(tag)->text();
    }
    std::string leftText(const VideoView& view) const { return label(view, BottomToolBar::kLeftLabelTag); }
    std::string rightText(const VideoView& view) const { return label(view, BottomToolBar::kRightLabelTag); }

    // A finger down at `from`, moved through `moves`, lifted at the last point (window coordinates).
    void touch(ui::Point from, std::initializer_list<ui::Point> moves) {
        window_->beginTouch(7, from);
        ui::Point last = from;
        for (ui::Point p : moves) window_->moveTouch(7, last = p);
        window_->endTouch(7, last);
    }

    std::shared_ptr<shell::BaseViewController> home_;
};

}  // namespace screens::video::testing
