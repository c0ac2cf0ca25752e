// Pictures of pages on hosts that stall or trickle. A page's fetches once took four places in
// all: four pictures on a host that never answered held every later picture (of any host) for two
// seconds each, and one that trickled for a minute, while a picture still coming at a sound rate
// was cut at a minute. Now a host takes a few places of its own, a fetch that stalls gives its
// place, one that brings less than a floor over a stretch is given up, and what is in sight
// goes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include "WebImagesFixture.h"
#include "ui/Compositor.h"
#include "ui/ScrollView.h"
#include "web/FetchScheduler.h"
#include "web/WebImages.h"

namespace ui {
namespace {

const std::string kStallingHost = "http://stalls.test/";
const std::string kAnsweringHost = "http://answers.test/";

// The weighings are kWeighSeconds apart: a stretch ends at the first one after it.
constexpr double kWeighing = 0.5;

// Pictures fetched through a page's images alone: `stalled` on one host that holds them, then
// `answering` ones, on `answeringHost`.
struct StalledPictures {
    testing::VirtualTime time;
    std::shared_ptr<testing::TableLoader> loader = std::make_shared<testing::TableLoader>();
    std::vector<foundation::Url> urls;
    web::WebImages images{loader, nullptr};

    StalledPictures(int stalled, int answering, const std::string& answeringHost) {
        for (int i = 0; i < stalled + answering; ++i) {
            const std::string& host = i < stalled ? kStallingHost : answeringHost;
            urls.push_back(*foundation::Url::parse(host + std::to_string(i) + ".png"));
            loader->add(urls.back().text(), testing::pngOf(Color::redColor(), {4, 4}));
            if (i < stalled) loader->hold(urls.back().text());
        }
        for (const auto& url : urls) images.request(url, true);
        time.runUntilIdle();
    }
    bool asked(int i) const {
        return std::count(loader->requested.begin(), loader->requested.end(), urls[size_t(i)].text()) > 0;
    }
    // Fetches asked for and neither answered nor given up.
    size_t onTheWay() const {
        size_t ended = 0;
        for (const auto& url : urls) ended += asked(int(&url - urls.data())) && (images.find(url) || images.isBroken(url));
        return loader->requested.size() - ended;
    }
    bool answeredFrom(int first) {
        return foundation::testsupport::runInRealTime(time.loop(), [&] {
            for (size_t i = size_t(first); i < urls.size(); ++i)
                if (!images.find(urls[i])) return false;
            return true;
        }, testkit::seconds());
    }
};

// Twenty pictures on a host that never answers hold none of another host's: those come at once,
// while the stalling host has its few places.
TEST(WebImagesStalledFetches, AStalledHostHoldsNoOtherHostsPictures) {
    StalledPictures page(20, 3, kAnsweringHost);
    EXPECT_TRUE(page.answeredFrom(20));
    EXPECT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost + 3);
    EXPECT_TRUE(page.images.isLoading());
}

// On one host, a fetch that brings nothing gives its place once it stalled; later pictures of
// that host come in turn, and the stalled ones are given up after the stretch of the floor. One
// that answers after that shows nothing.
TEST(WebImagesStalledFetches, StalledFetchesGiveTheirPlaceAndAreGivenUp) {
    constexpr int kStalled = 3 * int(kMostMovingFetchesPerHost), kAnswering = 3;
    StalledPictures page(kStalled, kAnswering, kStallingHost);
    EXPECT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost);
    page.time.advance(kStallSeconds - kWeighing);
    EXPECT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost) << "none stalled yet";
    page.time.advance(kWeighing);
    EXPECT_EQ(page.loader->requested.size(), 2 * kMostMovingFetchesPerHost);
    for (int turn = 0; turn < 2; ++turn) page.time.advance(kStallSeconds);
    EXPECT_EQ(page.loader->requested.size(), size_t(kStalled + kAnswering));
    EXPECT_TRUE(page.answeredFrom(kStalled));

    const double stalledSince = 3 * kStallSeconds;
    page.time.advance(kLowSpeedSeconds - stalledSince - kWeighing);
    EXPECT_FALSE(page.images.isBroken(page.urls[0])) << "not given up before the stretch ended";
    page.time.advance(kWeighing);
    EXPECT_TRUE(page.images.isBroken(page.urls[0]));
    page.time.advance(stalledSince);
    for (int i = 0; i < kStalled; ++i) EXPECT_TRUE(page.images.isBroken(page.urls[size_t(i)])) << i;
    EXPECT_FALSE(page.images.isLoading());
    page.loader->release(page.urls[0].text());
    page.time.runUntilIdle();
    EXPECT_TRUE(page.images.isBroken(page.urls[0]));
}

// A fetch is weighed by what it brings: one that keeps bringing at a sound rate holds its place
// and is never cut however long it takes; one that trickles below the floor is given up.
TEST(WebImagesStalledFetches, AFetchIsGivenUpByItsRateNotByItsAge) {
    struct Case {
        const char* what;
        double bytesPerSecond;
        bool givenUp;
    };
    const Case cases[] = {
        {"a large picture over a slow link", 4 * kLowestBytesPerSecond, false},
        {"a host that sends a byte every two seconds", 0.5, true},
        {"a host just below the floor", kLowestBytesPerSecond * 0.9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StalledPictures page(1, 0, kAnsweringHost);
        double givenUpAt = -1;
        for (double now = kWeighing; now < 180 && givenUpAt < 0; now += kWeighing) {
            page.loader->setBytesReceived(page.urls[0].text(), uint64_t(c.bytesPerSecond * now));
            page.time.advance(kWeighing);
            if (page.images.isBroken(page.urls[0])) givenUpAt = now;
        }
        if (!c.givenUp) {
            EXPECT_LT(givenUpAt, 0) << "given up at " << givenUpAt << " s";
            continue;
        }
        EXPECT_GE(givenUpAt, kLowSpeedSeconds);
        EXPECT_LE(givenUpAt, kLowSpeedSeconds + kWeighing);
    }
}

// However many stall, a host's places free no oftener than each stretch of kStallSeconds and a
// fetch is given up after kLowSpeedSeconds: no more fetches to a host are on the way than that
// lets through.
TEST(WebImagesStalledFetches, NoMoreFetchesToAHostAreOnTheWayThanItsPlacesLet) {
    constexpr size_t kMostOnTheWay =
        kMostMovingFetchesPerHost * (size_t(kLowSpeedSeconds / kStallSeconds) + 1);
    StalledPictures page(int(2 * kMostOnTheWay), 0, kStallingHost);
    size_t most = 0;
    for (double t = 0; t < 4 * kLowSpeedSeconds; t += kWeighing) {
        page.time.advance(kWeighing);
        most = std::max(most, page.onTheWay());
    }
    EXPECT_LE(most, kMostOnTheWay);
    EXPECT_GE(most, kMostOnTheWay - kMostMovingFetchesPerHost);
}

// A column of pictures taller than the screen, all on one host that holds them: those in sight
// are asked for first, and once the page is scrolled to its end, the ones there go before those
// between.
TEST(WebImagesStalledFetches, PicturesInSightAreFetchedFirst) {
    constexpr int kPictures = 24, kTall = 100;
    testing::PicturePage page;
    std::string images;
    for (int i = 0; i < kPictures; ++i) {
        const std::string address = testing::kBook + std::to_string(i) + ".png";
        page.loader->add(address, testing::pngOf(Color::redColor(), {20, kTall}));
        page.loader->hold(address);
        images += "<img src=\"" + std::to_string(i) + ".png\" width=\"20\" height=\"" + std::to_string(kTall) +
                  "\" style=\"display:block\"/>";
    }
    page.web->loadHTMLString(testing::page(images), foundation::Url::parse(testing::kBook + "p.xhtml"));
    ASSERT_TRUE(foundation::testsupport::runInRealTime(page.time.loop(), [&] { return !page.web->isLoading(); },
                                                       testkit::seconds()));
    page.time.runUntilIdle();
    const auto indexOf = [&](size_t at) { return std::stoi(page.loader->requested[at].substr(testing::kBook.size())); };
    ASSERT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost);
    // The first screen (568 points) shows the first six.
    for (size_t i = 0; i < page.loader->requested.size(); ++i) EXPECT_EQ(indexOf(i), int(i));

    // Scrolled to the end, where the last six are: drawn, the view says what it shows.
    ScrollView& scroller = page.web->scrollView();
    scroller.setContentOffset({0, scroller.contentSize().height - scroller.bounds().height});
    (void)snapshotView(*page.web, 1, true);
    page.time.advance(kStallSeconds);
    ASSERT_EQ(page.loader->requested.size(), 2 * kMostMovingFetchesPerHost);
    for (size_t i = kMostMovingFetchesPerHost; i < page.loader->requested.size(); ++i)
        EXPECT_GE(indexOf(i), kPictures - 6) << page.loader->requested[i];
}

}  // namespace
}  // namespace ui
