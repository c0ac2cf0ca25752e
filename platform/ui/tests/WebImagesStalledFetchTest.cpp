// Pictures of a page that never answer: a page fetches a few at once, and four that stalled held
// back every later picture for the request's time-out (10 s). A fetch that has not answered in
// time gives its place to the next; the stalled ones still come when they answer.
#include <gtest/gtest.h>

#include <string>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include "WebImagesFixture.h"
#include "ui/Compositor.h"
#include "web/WebImages.h"

namespace ui {
namespace {

// Whether the page shows the red picture of the 20-point square at `column` of its first line.
bool showsPictureAt(WebView& web, int column) {
    const ImagePtr shown = snapshotView(web, 1, true);
    const Image::Rgba at = shown->rgbaAt(8 + 20 * column + 10, 8 + 10);
    return at.r > 240 && at.g < 20 && at.b < 20;
}

// Runs the page's loop, laying it out as each frame would, until it shows the pictures from
// `column` on (and what came is laid out).
bool picturesShownFrom(testing::PicturePage& page, int column, int pictures) {
    return foundation::testsupport::runInRealTime(page.time.loop(), [&] {
        page.web->layoutIfNeeded();
        for (int i = column; i < pictures; ++i)
            if (!showsPictureAt(*page.web, i)) return false;
        return true;
    }, testkit::seconds());
}

// Shows the page, and runs the loop until its layout asked for its pictures.
void showPictures(testing::PicturePage& page, const std::string& images) {
    page.web->loadHTMLString(testing::page(images), foundation::Url::parse(testing::kBook + "p.xhtml"));
    EXPECT_TRUE(foundation::testsupport::runInRealTime(page.time.loop(), [&] { return !page.web->isLoading(); }, testkit::seconds()));
    page.time.runUntilIdle();
}

TEST(WebImagesStalledFetches, LaterPicturesDoNotWaitOnStalledOnes) {
    constexpr int kStalled = int(web::kMostFetchesAtOnce), kPictures = 2 * kStalled + 2;
    testing::PicturePage page;
    std::string images;
    for (int i = 0; i < kPictures; ++i) {
        const std::string address = testing::kBook + std::to_string(i) + ".png";
        page.loader->add(address, testing::pngOf(Color::redColor(), {20, 20}));
        if (i < kStalled) page.loader->hold(address);
        images += "<img src=\"" + std::to_string(i) + ".png\" width=\"20\" height=\"20\"/>";
    }
    showPictures(page, images);
    EXPECT_EQ(page.loader->requested.size(), size_t(kStalled)) << "a few fetches at once";

    // Just before the stalled ones count as slow, nothing else was asked for; then the rest come.
    page.time.advance(web::kSlowFetchSeconds - 0.01);
    EXPECT_EQ(page.loader->requested.size(), size_t(kStalled));
    page.time.advance(0.01);
    EXPECT_EQ(page.loader->requested.size(), size_t(kPictures));
    EXPECT_TRUE(picturesShownFrom(page, kStalled, kPictures));
    EXPECT_TRUE(page.web->isLoadingImages());
    for (int i = 0; i < kStalled; ++i) EXPECT_FALSE(showsPictureAt(*page.web, i)) << i;

    // The stalled ones answer after all.
    for (int i = 0; i < kStalled; ++i) page.loader->release(testing::kBook + std::to_string(i) + ".png");
    EXPECT_TRUE(testing::settle(*page.web, page.time.loop()));
    EXPECT_TRUE(picturesShownFrom(page, 0, kPictures));
}

// However many stall, a page has no more fetches on the way than the few at once and the slow ones
// it lets wait: the bodies that may still come stay bounded.
TEST(WebImagesStalledFetches, NoMoreFetchesWaitThanThePageLets) {
    constexpr size_t kMostOnTheWay = web::kMostFetchesAtOnce + web::kMostSlowFetches;
    testing::PicturePage page;
    std::string images;
    for (size_t i = 0; i < kMostOnTheWay + 4; ++i) {
        const std::string address = testing::kBook + std::to_string(i) + ".png";
        page.loader->add(address, testing::pngOf(Color::redColor(), {20, 20}));
        page.loader->hold(address);
        images += "<img src=\"" + std::to_string(i) + ".png\" width=\"20\" height=\"20\"/>";
    }
    showPictures(page, images);
    for (size_t round = 0; round < kMostOnTheWay; ++round) page.time.advance(web::kSlowFetchSeconds);
    EXPECT_EQ(page.loader->requested.size(), kMostOnTheWay);
    // One answers: the next starts in its place.
    page.loader->release(testing::kBook + "0.png");
    page.time.runUntilIdle();
    EXPECT_EQ(page.loader->requested.size(), kMostOnTheWay + 1);
}

}  // namespace
}  // namespace ui
