// Where the player layer view puts a picture, and that it shows the player's frames.
#include "PlayerFixture.h"

#include "media/PlayerLayerView.h"
#include "media/VolumeView.h"
#include "ui/Compositor.h"

namespace media::testing {
namespace {

TEST(PlayerLayerView, PlacesThePictureByTheGravity) {
    auto view = std::make_shared<PlayerLayerView>(ui::Rect{0, 0, 320, 200});
    PlayerLayer& layer = view->playerLayer();
    // A new layer starts with aspect-preserving gravity.
    EXPECT_EQ(layer.videoGravity(), VideoGravity::ResizeAspect);
    struct Case {
        VideoGravity gravity;
        ui::Size picture;
        ui::Rect expected;
    };
    // 320×240 in 320×200 scales by min(1, 200/240) = 0.8333 to 266.67 wide, leaving (320 −
    // 266.67)/2 = 26.67 on each side. 640×200 scales by 0.5 to 320×100 at y = 50. Fill takes the
    // larger scale, 1, so 240 high overflows by 20 above and below. Resize stretches to the whole
    // bounds.
    const Case cases[] = {
        {VideoGravity::ResizeAspect, {320, 240}, {26.6666667, 0, 266.6666667, 200}},   // pillar-boxed
        {VideoGravity::ResizeAspect, {640, 200}, {0, 50, 320, 100}},                               // letter-boxed
        {VideoGravity::ResizeAspectFill, {320, 240}, {0, -20, 320, 240}},
        {VideoGravity::Resize, {320, 240}, {0, 0, 320, 200}},
    };
    for (const Case& c : cases) {
        layer.setVideoGravity(c.gravity);
        const ui::Rect r = layer.videoRectFor(c.picture);
        EXPECT_NEAR(r.x, c.expected.x, 1e-6);
        EXPECT_NEAR(r.y, c.expected.y, 1e-6);
        EXPECT_NEAR(r.width, c.expected.width, 1e-6);
        EXPECT_NEAR(r.height, c.expected.height, 1e-6);
    }
}

using PlayerLayerViewPlayback = PlayerTest;

TEST_F(PlayerLayerViewPlayback, DrawsThePlayersFrameInsideItsBlackBars) {
    auto player = open("/media/hls/lesson.m3u8");
    auto view = std::make_shared<PlayerLayerView>(ui::Rect{0, 0, 320, 180});
    view->playerLayer().setBackgroundColor(ui::Color::blackColor());
    view->playerLayer().setPlayer(player);
    player->play();
    // Moves the virtual clock one second so a frame is due.
    advance(1);
    ASSERT_TRUE(player->currentVideoFrame());
    const ui::ImagePtr shot = ui::snapshotView(*view, 1, true);
    // 320x240 in 320x180: 240 points wide, centred, black beside it.
    const auto bar = shot->rgbaAt(10, 90);
    EXPECT_LT(bar.r + bar.g + bar.b, 10);
    int lit = 0;
    // The picture spans x 40 to 280. The grid samples 23 columns by 17 rows, 391 points, inside
    // it.
    for (int x = 45; x < 275; x += 10)
        for (int y = 5; y < 175; y += 10) {
            const auto p = shot->rgbaAt(x, y);
            if (p.r + p.g + p.b > 60) ++lit;
        }
    EXPECT_GT(lit, 200);   // a picture, not black
}

TEST(VolumeView, ItsSliderSetsTheSystemVolumeOnRelease) {
    SystemVolume::setValue(0.5);
    VolumeView view({0, 0, 200, 30});
    ASSERT_EQ(view.subviews().size(), 1u);
    auto* slider = dynamic_cast<VolumeSlider*>(view.subviews()[0].get());
    ASSERT_TRUE(slider);
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    slider->setValue(0.6);
    // Moving the slider does not change the system volume on its own.
    EXPECT_DOUBLE_EQ(SystemVolume::value(), 0.5);   // not until released
    slider->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_DOUBLE_EQ(SystemVolume::value(), 0.6);
    // Values above 1 are held to 1.
    SystemVolume::setValue(2);
    EXPECT_DOUBLE_EQ(SystemVolume::value(), 1);
    // Puts back the value this test started from.
    SystemVolume::setValue(0.5);
}

}  // namespace
}  // namespace media::testing
