// Pictures of a page that never answer, or trickle in: a page fetches a few at once, and four that
// stalled held back every later picture for the request's time-out (10 s); then sixteen held back
// every later one for good, a host that trickles a byte every few seconds never timing out. A fetch
// that has not answered in time gives its place to the next; the stalled ones still come when
// they answer, and are given up when they have not in a minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

// Pictures fetched one after another through a page's images alone, most of them stalling.
struct StalledPictures {
    testing::VirtualTime time;
    std::shared_ptr<testing::TableLoader> loader = std::make_shared<testing::TableLoader>();
    std::vector<foundation::Url> urls;
    web::WebImages images{loader, [] {}};

    StalledPictures(int stalled, int answering) {
        for (int i = 0; i < stalled + answering; ++i) {
            urls.push_back(*foundation::Url::parse(testing::kBook + std::to_string(i) + ".png"));
            loader->add(urls.back().text(), testing::pngOf(Color::redColor(), {4, 4}));
            if (i < stalled) loader->hold(urls.back().text());
        }
        for (const auto& url : urls) images.request(url);
        time.runUntilIdle();
    }
    // Fetches asked for and neither answered nor given up.
    size_t onTheWay() const {
        size_t ended = 0;
        for (size_t i = 0; i < loader->requested.size(); ++i) ended += images.find(urls[i]) || images.isBroken(urls[i]);
        return loader->requested.size() - ended;
    }
};

// Twenty stalled pictures, more than a page fetches at once and held back for good before, then
// three that answer: each stalled one holds a place no longer than it takes to count as slow, and
// is given up in the end.
TEST(WebImagesStalledFetches, StalledFetchesHoldNoLaterPictureAndAreGivenUpInTheEnd) {
    constexpr int kStalled = 20, kAnswering = 3;
    StalledPictures page(kStalled, kAnswering);
    const double allAskedFor = web::kSlowFetchSeconds * (kStalled / int(web::kMostFetchesAtOnce));
    for (double t = 0; t < allAskedFor; t += web::kSlowFetchSeconds) page.time.advance(web::kSlowFetchSeconds);
    EXPECT_EQ(page.loader->requested.size(), size_t(kStalled + kAnswering));
    EXPECT_TRUE(foundation::testsupport::runInRealTime(page.time.loop(), [&] {
        for (int i = kStalled; i < kStalled + kAnswering; ++i)
            if (!page.images.find(page.urls[size_t(i)])) return false;
        return true;
    }, testkit::seconds()));
    EXPECT_TRUE(page.images.isLoading());

    // A minute after each was asked for, it is given up; one answering later shows nothing.
    page.time.advance(web::kMostFetchSeconds - allAskedFor - 0.01);
    EXPECT_FALSE(page.images.isBroken(page.urls[0]));
    page.time.advance(allAskedFor);
    for (int i = 0; i < kStalled; ++i) EXPECT_TRUE(page.images.isBroken(page.urls[size_t(i)])) << i;
    EXPECT_FALSE(page.images.isLoading());
    page.loader->release(page.urls[0].text());
    page.time.runUntilIdle();
    EXPECT_TRUE(page.images.isBroken(page.urls[0]));
}

// However many stall, places free no oftener than every kSlowFetchSeconds and a fetch is given up
// after kMostFetchSeconds: a page never has more fetches on the way than that lets through.
TEST(WebImagesStalledFetches, NoMoreFetchesWaitThanThePageLets) {
    constexpr size_t kMostOnTheWay =
        web::kMostFetchesAtOnce * (size_t(web::kMostFetchSeconds / web::kSlowFetchSeconds) + 1);
    StalledPictures page(int(2 * kMostOnTheWay), 0);
    size_t most = 0;
    for (double t = 0; t < 2 * web::kMostFetchSeconds; t += web::kSlowFetchSeconds / 4) {
        page.time.advance(web::kSlowFetchSeconds / 4);
        most = std::max(most, page.onTheWay());
    }
    EXPECT_LE(most, kMostOnTheWay);
    EXPECT_GE(most, kMostOnTheWay - web::kMostFetchesAtOnce);
}

}  // namespace
}  // namespace ui
