#include "screens/video/VideoScreens.h"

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
        // The first lecture's row in the home screen's lecture column.
        guide.tapText("名师讲堂");
        guide.tapText("第1讲 先秦诸子百家");
        VideoViewController* video = nullptr;
        if (!guide.expect(guide.waitFor([&] {
                              video = dynamic_cast<VideoViewController*>(guide.root().topViewController());
                              return video != nullptr;
                          }),
                          "the lecture's row opened the video screen"))
            return;
        guide.expectText("第1讲 先秦诸子百家");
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
