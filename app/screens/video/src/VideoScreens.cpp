#include "screens/video/VideoScreens.h"

#include <shell/AppSettings.h>
#include <shell/PanNavigationController.h>
#include <shell/ScreenRouter.h>
#include <shell/Tour.h>

#include "screens/video/VideoViewController.h"

namespace screens::video {
namespace {

// The tour waits until the lesson has played this far, so that its picture has moved.
constexpr double kTourPlaySeconds = 2;

}  // namespace

void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kVideo, [](const shell::ScreenSetup& setup) {
        auto screen = std::make_shared<VideoViewController>();
        screen->setDataId(setup["dataId"].intValue());
        screen->setTitle(setup["title"].string());
        screen->setPraisecount(setup["praisecount"].intValue());
        screen->setResourseUrl(setup["resourseUrl"].string());
        return screen;
    });
    router.registerResourceType(3, shell::screen_names::kVideo);
    router.registerResourceType(9, shell::screen_names::kVideo);
}

void addTourSteps(shell::Tour& tour) {
    tour.addStep("video", 700, [](shell::TourGuide& guide) {
        guide.returnHome();
        // Opened as a list opens a lecture of type 3.
        auto screen = shell::ScreenRouter::shared().makeScreen(
            shell::screen_names::kVideo,
            foundation::Value::dictionary({{"dataId", 201},
                                           {"title", "第1讲 先秦诸子百家"},
                                           {"praisecount", 4},
                                           {"resourseUrl", shell::AppSettings::current().resourceServerUrl +
                                                               "/res/video/1/index.xml"}}));
        if (!guide.expect(screen != nullptr, "the router makes the video screen")) return;
        guide.root().pushViewController(screen, true);
        guide.expectText("第1讲 先秦诸子百家");
        auto* video = static_cast<VideoViewController*>(screen.get());
        guide.expect(guide.waitFor([video] {
                         return video->videov() && video->videov()->playerItem() &&
                                video->videov()->playerItem()->status() == media::PlayerItemStatus::ReadyToPlay;
                     }),
                     "the lesson is ready to play");
        guide.expectText("00:04");
        guide.expect(guide.waitFor([video] {
                         const auto* player = video->videov() ? video->videov()->player().get() : nullptr;
                         return player && player->currentTime().seconds() >= kTourPlaySeconds &&
                                player->currentVideoFrame();
                     }),
                     "the lesson plays with its picture shown");
    });
}

}  // namespace screens::video
