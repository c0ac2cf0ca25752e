#include "screens/video/VideoScreens.h"

#include <memory>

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

void watchTheLessonOnTour(shell::TourGuide& guide) {
    std::weak_ptr<VideoViewController> screen;
    if (!guide.expect(guide.waitFor([&] {
                          screen = guide.screenOnTop<VideoViewController>();
                          return !screen.expired();
                      }),
                      "the lecture's row opened the video screen"))
        return;
    // The screen closes itself at the lesson's end, and on a busy machine that can come before
    // the tour sees it play: each look reads its player only while the screen is still on top.
    const auto shownPlayer = [&]() -> std::shared_ptr<VideoView> {
        const auto shown = screen.lock();
        return shown && shown == guide.screenOnTop<VideoViewController>().lock() ? shown->videov() : nullptr;
    };
    guide.expectText("第1讲 先秦诸子百家");
    guide.expect(guide.waitFor([&] {
                     const auto video = shownPlayer();
                     return video && video->playerItem() &&
                            video->playerItem()->status() == media::PlayerItemStatus::ReadyToPlay;
                 }),
                 "the lesson is ready to play");
    guide.expectText("00:04");
    guide.expect(guide.waitFor([&] {
                     const auto video = shownPlayer();
                     const media::Player* player = video ? video->player().get() : nullptr;
                     return player && player->currentTime().seconds() >= kTourPlaySeconds &&
                            player->currentVideoFrame();
                 }),
                 "the lesson plays with its picture shown");
    // Held where the tour saw it, as the pause button holds it: played on, the lesson would close
    // its screen at its end, under the step's snapshot or the next step's way home.
    if (const auto video = shownPlayer()) video->holdPlayback();
}

void addTourSteps(shell::Tour& tour) {
    tour.addStep("video", 700, [](shell::TourGuide& guide) {
        guide.returnHome();
        // The first lecture's row in the home screen's lecture column.
        guide.tapText("名师讲堂");
        guide.tapText("第1讲 先秦诸子百家");
        watchTheLessonOnTour(guide);
    });
}

}  // namespace screens::video
