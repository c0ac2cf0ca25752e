// Pictures of pages on hosts that stall, trickle or share a slow link. A page's fetches once took
// four places in all: four pictures on a host that never answered held every later picture (of
// any host) for two seconds each, and one that trickled for a minute, while a picture still
// coming at a sound rate was cut at a minute. Then each fetch that came slowly gave its place: on
// a slow link the places given started more fetches dividing the same link, until each brought
// less than the floor and every picture was given up. Now a host takes a few places of its own;
// a fetch stuck while its host's others bring gives its place (and takes one again once it picks
// up); a host whose fetches all come slowly tries one more, and starts no more if they do not
// bring more together; the floor gives up a host that brings too little, or a fetch that brings
// next to nothing beside its host's others, from their first bytes; what is in sight goes first.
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

    size_t stalled;

    StalledPictures(int stalledCount, int answering, const std::string& answeringHost) : stalled(size_t(stalledCount)) {
        for (int i = 0; i < stalledCount + answering; ++i) {
            const std::string& host = i < stalledCount ? kStallingHost : answeringHost;
            urls.push_back(*foundation::Url::parse(host + std::to_string(i) + ".png"));
            loader->add(urls.back().text(), testing::pngOf(Color::redColor(), {4, 4}));
            if (i < stalledCount) loader->hold(urls.back().text());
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
    // Every stalled fetch under way has brought `bytes` (a head's first bytes, say).
    void stalledBrought(uint64_t bytes) {
        for (size_t i = 0; i < stalled; ++i) loader->setBytesReceived(urls[i].text(), bytes);
    }
    // Lets `seconds` pass a weighing at a time, the stalled fetches under way having brought their
    // first bytes.
    void advanceStalled(double seconds) {
        for (double passed = 0; passed < seconds - 1e-9; passed += kWeighing) {
            stalledBrought(1);
            time.advance(kWeighing);
        }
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
    // Asked for at once or never, as the clock stands: no wait tells more.
    ASSERT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost + 3);
    EXPECT_TRUE(page.answeredFrom(20));
    EXPECT_TRUE(page.images.isLoading());
}

// On one host whose fetches all bring nothing more after their first bytes, one more is tried
// once they stalled, and no more start when it brings nothing either: the fetches are given up a
// stretch after their first bytes, their host's fetches together having brought less than the
// floor, and the next take their places; the host's later pictures come in their turn. One that
// answers after it was given up shows nothing.
TEST(WebImagesStalledFetches, AHostThatBringsNothingTriesOneMoreAndIsGivenUp) {
    constexpr int kStalled = 3 * int(kMostMovingFetchesPerHost), kAnswering = 3;
    StalledPictures page(kStalled, kAnswering, kStallingHost);
    EXPECT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost);
    // The first six brought their first bytes before the first weighing saw them: a stretch after.
    const double firstBytesSeen = kWeighing;
    page.advanceStalled(firstBytesSeen + kStallSeconds - kWeighing);
    EXPECT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost) << "none stalled yet";
    page.advanceStalled(kWeighing);
    EXPECT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost + 1) << "one more tried";
    page.advanceStalled(2 * kStallSeconds);
    EXPECT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost + 1) << "it brought no more: none else";

    const double passed = firstBytesSeen + 3 * kStallSeconds;
    page.advanceStalled(firstBytesSeen + kLowSpeedSeconds - passed - kWeighing);
    EXPECT_FALSE(page.images.isBroken(page.urls[0])) << "not given up before the stretch ended";
    page.advanceStalled(kWeighing);
    for (size_t i = 0; i < kMostMovingFetchesPerHost; ++i) EXPECT_TRUE(page.images.isBroken(page.urls[i])) << i;
    EXPECT_EQ(page.loader->requested.size(), 2 * kMostMovingFetchesPerHost) << "the next took their places beside the one tried";
    page.advanceStalled(4 * kLowSpeedSeconds);
    ASSERT_EQ(page.loader->requested.size(), size_t(kStalled + kAnswering));
    EXPECT_TRUE(page.answeredFrom(kStalled));
    for (int i = 0; i < kStalled; ++i) EXPECT_TRUE(page.images.isBroken(page.urls[size_t(i)])) << i;
    EXPECT_FALSE(page.images.isLoading());
    page.loader->release(page.urls[0].text());
    page.time.runUntilIdle();
    EXPECT_TRUE(page.images.isBroken(page.urls[0]));
}

// One host behind a slow link its fetches share (what it brings each weighing divided among the
// fetches under way): every picture comes, a few at a time, and none is given up, down to a link
// that brings each of six fetches little more than the floor. Fetches that came slowly once gave
// their places and started more on the same link: at 3,000 bytes a second, 12 pictures of 14.7 KB
// were all given up.
TEST(WebImagesStalledFetches, PicturesSharingASlowLinkAllCome) {
    struct Case {
        const char* what;
        int pictures;
        double bytesPerSecond;
    };
    const Case cases[] = {
        {"a chapter of 12 at 3,000 bytes a second", 12, 3000},
        {"a chapter of 30 at 3,000 bytes a second", 30, 3000},
        {"the home's nine at 2,000 bytes a second", 9, 2000},
        {"48 at 6,000 bytes a second", 48, 6000},
    };
    constexpr uint64_t kPictureBytes = 14700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StalledPictures page(c.pictures, 0, kAnsweringHost);
        std::vector<uint64_t> brought(size_t(c.pictures), 0);
        std::vector<bool> done(size_t(c.pictures), false);
        size_t mostAtOnce = 0;
        double now = 0;
        const auto underWay = [&] {
            std::vector<size_t> found;
            for (size_t i = 0; i < size_t(c.pictures); ++i)
                if (page.asked(int(i)) && !done[i] && !page.images.isBroken(page.urls[i])) found.push_back(i);
            return found;
        };
        // The link's bytes of a weighing, shared among the fetches under way; one whole is answered.
        for (; now < 600 && !underWay().empty(); now += kWeighing) {
            const auto sharing = underWay();
            mostAtOnce = std::max(mostAtOnce, sharing.size());
            for (size_t i : sharing) {
                brought[i] = std::min(kPictureBytes, brought[i] + uint64_t(c.bytesPerSecond * kWeighing / double(sharing.size())));
                page.loader->setBytesReceived(page.urls[i].text(), brought[i]);
            }
            for (size_t i : sharing)
                if (brought[i] == kPictureBytes) {
                    page.loader->release(page.urls[i].text());
                    done[i] = true;
                }
            page.time.advance(kWeighing);
        }
        for (size_t i = 0; i < size_t(c.pictures); ++i) EXPECT_FALSE(page.images.isBroken(page.urls[i])) << i;
        EXPECT_TRUE(page.answeredFrom(0));
        EXPECT_LE(mostAtOnce, kMostMovingFetchesPerHost + 1) << "one more tried at most";
        // The link brings its pictures in the time it takes to bring their bytes, and some weighings.
        EXPECT_LT(now, double(c.pictures) * kPictureBytes / c.bytesPerSecond + 2 * kStallSeconds + kWeighing * c.pictures);
    }
}

// A fetch is weighed by what it brings from its first byte: one that keeps bringing at a sound
// rate holds on however long it takes, also after a host that thought long before it answered;
// one that trickles below the floor is given up a stretch after its first byte came; one that has
// not answered at all is its loader's to end (its time-out), not the floor's.
TEST(WebImagesStalledFetches, AFetchIsGivenUpByItsRateFromItsFirstByte) {
    struct Case {
        const char* what;
        double thinkingSeconds;   // before its first byte
        double bytesPerSecond;    // after it
        bool givenUp;
    };
    const Case cases[] = {
        {"a large picture over a slow link", 0, 4 * kLowestBytesPerSecond, false},
        {"a host that thinks 14 s, then brings steadily above the floor", 14, 300, false},
        {"a host that never answers", 1000, 0, false},
        {"a host that sends a byte every two seconds", 0, 0.5, true},
        {"a host just below the floor", 0, kLowestBytesPerSecond * 0.9, true},
        {"a host that thinks 5 s, then trickles below the floor", 5, kLowestBytesPerSecond * 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StalledPictures page(1, 0, kAnsweringHost);
        double firstSeen = -1, givenUpAt = -1;
        for (double now = kWeighing; now < 180 && givenUpAt < 0; now += kWeighing) {
            const double bringing = now - c.thinkingSeconds;
            const uint64_t bytes = bringing < 0 ? 0 : 1 + uint64_t(c.bytesPerSecond * bringing);
            page.loader->setBytesReceived(page.urls[0].text(), bytes);
            page.time.advance(kWeighing);
            if (bytes > 0 && firstSeen < 0) firstSeen = now;
            if (page.images.isBroken(page.urls[0])) givenUpAt = now;
        }
        if (!c.givenUp) {
            EXPECT_LT(givenUpAt, 0) << "given up at " << givenUpAt << " s";
            continue;
        }
        EXPECT_GE(givenUpAt - firstSeen, kLowSpeedSeconds);
        EXPECT_LE(givenUpAt - firstSeen, kLowSpeedSeconds + kWeighing);
    }
}

// Fetches of one host that hang after their first bytes while its others come give their places
// a stretch later, and later ones start; however many hang, no more fetches of a page to the host
// are on the way than its bound.
TEST(WebImagesStalledFetches, FetchesThatHangBesideOthersGiveTheirPlacesWithinTheBound) {
    constexpr int kPictures = int(4 * kMostFetchesOnTheWayPerHost);
    testing::VirtualTime time;
    auto loader = std::make_shared<testing::TableLoader>();
    web::WebImages images{loader, nullptr};
    std::vector<foundation::Url> urls;
    for (int i = 0; i < kPictures; ++i) {
        // Every other one hangs; the others come at once, 4 KB each.
        urls.push_back(*foundation::Url::parse(kStallingHost + std::to_string(i) + ".png"));
        loader->add(urls.back().text(), i % 2 == 0 ? testing::pngOf(Color::redColor(), {4, 4}) : std::string(4096, 'x'));
        if (i % 2 == 0) loader->hold(urls.back().text());
    }
    for (const auto& url : urls) images.request(url, true);
    time.runUntilIdle();
    size_t most = 0;
    for (double t = 0; t < 4 * kLowSpeedSeconds; t += kWeighing) {
        size_t hanging = 0;
        for (size_t i = 0; i < urls.size(); i += 2) {
            loader->setBytesReceived(urls[i].text(), 1);   // their first bytes, then nothing
            hanging += std::count(loader->requested.begin(), loader->requested.end(), urls[i].text()) > 0 && !images.isBroken(urls[i]);
        }
        most = std::max(most, hanging);
        time.advance(kWeighing);
    }
    EXPECT_GT(most, kMostMovingFetchesPerHost) << "those that hang gave their places";
    EXPECT_LE(most, kMostFetchesOnTheWayPerHost);
}

// A fetch that stalled after its first byte while its host's others bring gives its place, and
// takes it again once it picks up: while its host has more
// fetches bringing at once than its places, none starts, and the next starts only once they are
// back under them.
TEST(WebImagesStalledFetches, AFetchThatPicksUpAgainHoldsAPlaceAgain) {
    constexpr int kPictures = int(kMostMovingFetchesPerHost) + 2;
    StalledPictures page(kPictures, 0, kAnsweringHost);
    std::vector<uint64_t> bytes(kPictures, 0);
    // Each picture under way but `silent` brings 4 KB a second; the silent one brings nothing.
    const auto weighFor = [&](double seconds, int silent) {
        for (double passed = 0; passed < seconds - 1e-9; passed += kWeighing) {
            for (int i = 0; i < kPictures; ++i)
                if (i != silent && page.asked(i)) page.loader->setBytesReceived(page.urls[size_t(i)].text(), bytes[size_t(i)] += 2048);
            page.time.advance(kWeighing);
        }
    };
    ASSERT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost);
    // It brought its first bytes, then nothing more.
    page.loader->setBytesReceived(page.urls[0].text(), 1);
    weighFor(kStallSeconds, 0);
    ASSERT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost) << "weighed a stretch from its first byte";
    weighFor(kWeighing, 0);
    ASSERT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost + 1) << "the silent one gave its place";
    weighFor(kStallSeconds, -1);
    // It picked up: seven bring at once. One ends, and six still do: the last picture waits.
    page.loader->release(page.urls[1].text());
    page.time.runUntilIdle();
    EXPECT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost + 1);
    page.loader->release(page.urls[2].text());
    page.time.runUntilIdle();
    EXPECT_EQ(page.loader->requested.size(), kMostMovingFetchesPerHost + 2);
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

    // Scrolled to the end, where the last six are: drawn, the view says what it shows. The first
    // six come then.
    ScrollView& scroller = page.web->scrollView();
    scroller.setContentOffset({0, scroller.contentSize().height - scroller.bounds().height});
    (void)snapshotView(*page.web, 1, true);
    for (int i = 0; i < int(kMostMovingFetchesPerHost); ++i) page.loader->release(testing::kBook + std::to_string(i) + ".png");
    page.time.runUntilIdle();
    ASSERT_EQ(page.loader->requested.size(), 2 * kMostMovingFetchesPerHost);
    for (size_t i = kMostMovingFetchesPerHost; i < page.loader->requested.size(); ++i)
        EXPECT_GE(indexOf(i), kPictures - 6) << page.loader->requested[i];
}

}  // namespace
}  // namespace ui
