#include <gtest/gtest.h>

#include <cstdlib>

#include "SampleScreen.h"
#include "SnapshotProbes.h"
#include "UiTestSupport.h"
#include "ui/Driver.h"
#include "ui/HeadlessHost.h"

namespace ui {
namespace {

// Colour at a point (in points) of a picture at scale 2.
Image::Rgba at(const Image& image, double x, double y) { return image.rgbaAt(int(x * 2), int(y * 2)); }

struct Rgb { int r, g, b; };

void expectNear(Image::Rgba got, Rgb want, int tolerance = 3) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
    EXPECT_EQ(got.a, 255);
}

}  // namespace

TEST(ScreenSnapshot, SampleScreenComposesWithDimmedContentUnderTheAlert) {
    testing::VirtualTime time;
    testing::SampleScreen screen;
    HeadlessHost host(*screen.window);
    const ImagePtr shot = host.compose();
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->pixelWidth(), 640);
    ASSERT_EQ(shot->pixelHeight(), 1136);
    ASSERT_TRUE(host.writeSnapshot(testing::snapshotPath("sample-screen.png")));

    // Under the 40 % black cover: the bar (247 grey), the button (header red), the table (white).
    expectNear(at(*shot, 300, 40), {148, 148, 148});
    expectNear(at(*shot, 30, 538), {136, 22, 23});
    expectNear(at(*shot, 250, 90), {153, 153, 153});
    // The alert box is light and not dimmed.
    Button* ok = screen.alert->buttonWithTitle("确定");
    ASSERT_NE(ok, nullptr);
    const Rect box = ok->superview()->convertRectTo(ok->superview()->bounds(), nullptr);
    expectNear(at(*shot, box.x + 4, box.y + 4), {247, 247, 247});
    // Text was drawn: the first row's title, the alert's title and the bar's title.
    EXPECT_TRUE(testing::hasInk(*shot, {15, 64, 120, 50}));
    EXPECT_TRUE(testing::hasInk(*shot, {box.x + 90, box.y + 15, 90, 25}));
    EXPECT_TRUE(testing::hasInk(*shot, {120, 20, 80, 44}));
}

TEST(ScreenSnapshot, DriverTapsTheAlertAwayAndThenReachesTheButtonAndRows) {
    testing::VirtualTime time;
    testing::SampleScreen screen;
    Driver driver(*screen.window, &time.clock());
    ASSERT_NE(driver.visibleAlert(), nullptr);
    EXPECT_EQ(driver.visibleAlert()->title(), "温馨提示");
    driver.tap(*screen.list->refresh);
    EXPECT_EQ(screen.list->refreshTaps, 0);  // the alert covers the screen
    ASSERT_TRUE(driver.tapAlertButton("确定"));
    driver.settle();
    EXPECT_EQ(driver.visibleAlert(), nullptr);
    ASSERT_TRUE(driver.tapText("刷新"));
    EXPECT_EQ(screen.list->refreshTaps, 1);
    ASSERT_NE(driver.findByText("线性代数"), nullptr);
    const ImagePtr shot = driver.snapshot();
    expectNear(at(*shot, 30, 538), {226, 36, 39});
    expectNear(at(*shot, 300, 40), {247, 247, 247});
}

}  // namespace ui
