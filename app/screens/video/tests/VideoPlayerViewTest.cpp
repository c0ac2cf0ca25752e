// The player view inside its screen: drags that seek, swipes for volume and brightness, the
// live stream, advertisement cues, full screen, taps on the picture and "clearnotification".
#include "VideoScreenFixture.h"

#include <cmath>
#include <numbers>

#include "ui/Button.h"
#include "ui/Screen.h"

namespace screens::video::testing {
namespace {

using VideoPlayerViewTest = VideoScreenTest;

TEST_F(VideoPlayerViewTest, HorizontalDragsSeekOnceTheyArePast30Points) {
    auto screen = open("/res/video/4/index.xml");   // six seconds long
    ASSERT_TRUE(waitUntilPlayable(*screen));
    media::Player& player = *screen->videov()->player();
    player.pause();
    const double start = player.currentTime().seconds();
    // Exactly 30 points either way does nothing.
    touch({100, 200}, {{130, 200}, {70, 200}});
    EXPECT_DOUBLE_EQ(player.currentTime().seconds(), start);
    // 50 points seeks 50/30 s from where playback is, on every move while the finger stays there.
    touch({100, 200}, {{150, 200}});
    EXPECT_NEAR(player.currentTime().seconds(), start + 50.0 / 30, 1e-6);
    touch({100, 200}, {{150, 200}, {150, 200}});
    EXPECT_NEAR(player.currentTime().seconds(), start + 3 * 50.0 / 30, 1e-6);
    touch({200, 200}, {{150, 200}});
    EXPECT_NEAR(player.currentTime().seconds(), start + 2 * 50.0 / 30, 1e-6);
}

TEST_F(VideoPlayerViewTest, VerticalSwipesAtTheSidesSetVolumeAndBrightness) {
    auto screen = open("/res/video/1/index.xml");
    const double w = 320;
    const struct {
        const char* what;
        double x;
        double dy;
        double volume;
        double brightness;
    } cases[] = {
        {"up 128 on the left third raises the volume by 0.1", 50, -128, 0.6, 0.5},
        {"down 128 on the left third lowers it", 50, 128, 0.4, 0.5},
        {"up 128 on the right third raises the brightness", 300, -128, 0.5, 0.6},
        {"exactly 50 points changes nothing", 50, -50, 0.5, 0.5},
        {"ending at a third of the width changes nothing", w / 3, -128, 0.5, 0.5},
        {"ending at two thirds changes nothing", 2 * w / 3, -128, 0.5, 0.5},
        {"the middle is neither", 160, -200, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        media::SystemVolume::setValue(0.5);
        ui::Screen::setMainBrightness(0.5);
        touch({c.x, 300}, {{c.x, 300 + c.dy}});
        EXPECT_NEAR(media::SystemVolume::value(), c.volume, 1e-6);
        EXPECT_NEAR(ui::Screen::main().brightness(), c.brightness, 1e-6);
    }
    ui::Screen::setMainBrightness(0.5);
}

TEST_F(VideoPlayerViewTest, ALiveStreamShowsLiveAndNeitherMovesTheSliderNorSeeks) {
    auto screen = open("/res/video/3/index.xml");
    ASSERT_TRUE(waitUntilPlayable(*screen));
    const VideoView& video = *screen->videov();
    EXPECT_EQ(rightText(video), "直播");
    EXPECT_EQ(video.player()->rate(), 1);
    advance(2.5);
    EXPECT_GT(video.player()->currentTime().seconds(), 0);
    EXPECT_EQ(video.movieTimeControl()->value(), 0);
    EXPECT_EQ(leftText(video), "--:--");
    const double before = video.player()->currentTime().seconds();
    touch({100, 200}, {{180, 200}});
    EXPECT_DOUBLE_EQ(video.player()->currentTime().seconds(), before);
}

TEST_F(VideoPlayerViewTest, AnAdvertisementCueLocksTheSliderUntilTheEmptyOneReleasesIt) {
    auto screen = open("/res/video/4/index.xml");
    ASSERT_TRUE(waitUntilPlayable(*screen));
    VideoView& video = *screen->videov();
    auto notice = std::make_shared<ui::Label>(ui::Rect{0, 0, 300, 20});
    video.setIsPlayingAdText(notice);
    ui::Slider& slider = *video.movieTimeControl();
    EXPECT_TRUE(slider.isEnabled());
    advance(0.9);
    EXPECT_TRUE(slider.isEnabled());
    advance(0.2);   // past the cue at 1 s
    EXPECT_FALSE(slider.isEnabled());
    EXPECT_EQ(notice->text(), VideoView::kAdvertisementText);
    // Its advertisement list spans the slider over the seekable range.
    EXPECT_DOUBLE_EQ(slider.minimumValue(), 0);
    EXPECT_DOUBLE_EQ(slider.maximumValue(), 6);
    advance(2);     // past the release at 3 s
    EXPECT_TRUE(slider.isEnabled());

    // The same list again leaves the range alone.
    slider.setMaximumValue(1);
    video.updateAdList(foundation::Value::array({foundation::Value::dictionary({{"start", 1}, {"duration", 2}})}));
    EXPECT_DOUBLE_EQ(slider.maximumValue(), 1);
    video.updateAdList(foundation::Value::array());
    EXPECT_DOUBLE_EQ(slider.maximumValue(), 6);
}

TEST_F(VideoPlayerViewTest, FullScreenTurnsThePlayerAndComesBackToItsStoredFrame) {
    auto screen = open("/res/video/1/index.xml");
    std::shared_ptr<VideoView> video = screen->videov();
    ASSERT_TRUE(video);
    auto& zoom = *video->bottomBar()->viewWithTagAs<ui::Button>(BottomToolBar::kZoomButtonTag);

    zoom.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(1);
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    EXPECT_NEAR(video->transform().b, 1, 1e-9);   // a quarter turn
    const ui::Rect turned = video->frame();
    EXPECT_NEAR(turned.width, 320, 1e-6);
    EXPECT_NEAR(turned.height, 568, 1e-6);
    EXPECT_NEAR(video->bounds().width, 568, 1e-6);
    EXPECT_NEAR(video->playerLayerView()->frame().width, 568, 1e-6);
    EXPECT_NEAR(video->playerLayerView()->frame().height, 276, 1e-6);
    EXPECT_NEAR(video->bottomBar()->frame().y, 280, 1e-6);

    zoom.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(1);
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
    EXPECT_TRUE(video->transform().isIdentity());
    EXPECT_EQ(video->frame(), (ui::Rect{0, 64, 320, 504}));
    EXPECT_EQ(video->playerLayerView()->frame(), (ui::Rect{0, 0, 320, 460}));
    EXPECT_EQ(video->bottomBar()->frame(), (ui::Rect{0, 464, 320, 40}));
}

TEST_F(VideoPlayerViewTest, LeavingFullScreenWithTheInterfaceInLandscapeSwapsTheStoredSize) {
    // The application's root stays in portrait; a root that turns shows this branch.
    struct TurningRoot : ui::ViewController {
        unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskAll; }
    };
    auto root = std::make_shared<TurningRoot>();
    window_ = std::make_unique<ui::Window>(ui::Screen::main().bounds());
    window_->setRootViewController(root);
    window_->makeKeyAndVisible();
    driver_ = std::make_unique<ui::Driver>(*window_, &clock_);
    auto video = VideoView::make({0, 64, 320, 504});
    root->view().addSubview(video);
    video->videoViewFramechange();
    advance(1);
    ASSERT_TRUE(window_->rotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeRight, 0));
    video->videoViewFramechange();
    advance(1);
    EXPECT_EQ(video->frame(), (ui::Rect{0, 64, 504, 320}));
}

TEST_F(VideoPlayerViewTest, TapsOnThePictureHideAndShowTheBar) {
    auto screen = open("/res/video/1/index.xml");
    // Held still: the taps below take five seconds of the clock, and a playing four-second clip
    // would reach its end, which closes the screen under the fingers.
    ASSERT_TRUE(waitUntilPlayable(*screen));
    std::shared_ptr<VideoView> video = screen->videov();
    video->player()->pause();
    BottomToolBar& bar = *video->bottomBar();
    driver_->tap({160, 200});
    advance(1);
    EXPECT_EQ(bar.alpha(), 0);
    EXPECT_EQ(video->playerLayerView()->frame().height, 460);   // embedded: the picture keeps its frame
    driver_->tap({160, 200});
    advance(1);
    EXPECT_EQ(bar.alpha(), 1);
    // A tap on the bar is the bar's.
    driver_->tap({70, 64 + 480});
    advance(1);
    EXPECT_EQ(bar.alpha(), 1);

    // In full screen the picture takes the bar's room while it is hidden.
    video->videoViewFramechange();
    bar.viewWithTagAs<ui::Button>(BottomToolBar::kZoomButtonTag)->setSelected(true);
    advance(1);
    const double full = video->playerLayerView()->frame().height;
    video->singleOne(*std::static_pointer_cast<ui::TapGestureRecognizer>(video->gestureRecognizers().front()));
    advance(1);
    EXPECT_EQ(bar.alpha(), 0);
    EXPECT_NEAR(video->playerLayerView()->frame().height, full + 40, 1e-6);
}

TEST_F(VideoPlayerViewTest, AfterClearNotificationTheRefreshStopsAndTheSliderMinimumIsReset) {
    auto screen = open("/res/video/1/index.xml");
    ASSERT_TRUE(waitUntilPlayable(*screen));
    VideoView& video = *screen->videov();
    advance(1);
    video.movieTimeControl()->setMinimumValue(0.5);
    foundation::NotificationCenter::defaultCenter().post(kClearNotification, &video);
    EXPECT_FALSE(video.playerItem());
    EXPECT_FALSE(video.playerItemDuration().isValid());
    const std::string left = leftText(video);
    advance(1.1);   // the refresh's next turn finds no time and stops
    EXPECT_EQ(video.movieTimeControl()->minimumValue(), 0);
    EXPECT_EQ(leftText(video), left);
    // The play/pause notification no longer reaches the view.
    const double rate = video.player()->rate();
    foundation::NotificationCenter::defaultCenter().post(kVideoViewPlayNotification, video.bottomBar().get());
    EXPECT_EQ(video.player()->rate(), rate);
}

TEST_F(VideoPlayerViewTest, ScrubbingPausesSeeksAndGivesTheRateBack) {
    auto screen = open("/res/video/1/index.xml");
    ASSERT_TRUE(waitUntilPlayable(*screen));
    VideoView& video = *screen->videov();
    ui::Slider& slider = *video.movieTimeControl();
    video.beginScrubbing(slider);
    EXPECT_EQ(video.player()->rate(), 0);
    EXPECT_TRUE(video.isPlaying());   // scrubbing counts as playing
    slider.setValue(0.5);
    video.scrub(slider);
    EXPECT_NEAR(video.player()->currentTime().seconds(), 2.0, 1e-6);
    EXPECT_EQ(leftText(video), "00:02");
    advance(1);   // no time passes while the finger holds the slider
    EXPECT_NEAR(video.player()->currentTime().seconds(), 2.0, 1e-6);
    video.endScrubbing(slider);
    EXPECT_EQ(video.player()->rate(), 1);
    advance(1);
    EXPECT_NEAR(slider.value(), 0.75, 0.005);
}

}  // namespace
}  // namespace screens::video::testing
