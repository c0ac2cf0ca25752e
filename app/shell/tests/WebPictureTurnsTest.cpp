// The web views' pictures taking their turns against hosts that stall, think or bring slowly,
// through the views' own loader and stand-in resource servers on loopback (each server a host of
// its own; its /hop/0/ route serves the same files without the faults). A chapter behind whose
// pictures came slowly held every picture of the page in front on that host; pictures that came
// steadily slowly, above the floor, held all of a page's places, and pictures of hosts that
// stalled took them all for their first seconds; a host that thought long before its first byte
// had its pictures broken by the rate floor.
#if __has_include(<content_server/ContentServer.h>)
#include <content_server/ContentServer.h>
#include <gtest/gtest.h>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>
#include <ui/Button.h>
#include <ui/Driver.h>
#include <ui/NavigationController.h>
#include <ui/ViewController.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "WatchedWebLoader.h"
#include "shell/RequestWebLoader.h"

namespace shell {
namespace {

using WatchedFetches = std::vector<std::shared_ptr<const testsupport::WatchedWebLoader::Fetch>>;

// The weighings of the fetches under way are this far apart on the main loop's clock.
constexpr double kWeighing = 0.5;

bool allAnswered(const WatchedFetches& fetches) {
    return std::all_of(fetches.begin(), fetches.end(), [](const auto& f) { return f->answered; });
}

class WebPictureTurns : public testsupport::ShellTest {
protected:
    void TearDown() override {
        // The views first: their fetches are cancelled before the servers go.
        views_.clear();
        window_.reset();
    }

    content_server::ContentServer& startServer() {
        std::string error;
        auto server = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
        EXPECT_TRUE(server) << error;
        servers_.push_back(std::move(server));
        return *servers_.back();
    }

    // `count` pictures of 20 by 20 points at `address` followed by a number: a line holds sixteen.
    static std::string pictures(const std::string& address, int count) {
        std::string html;
        for (int i = 0; i < count; ++i) html += "<img src=\"" + address + std::to_string(i) + "\" width=\"20\" height=\"20\"/>";
        return html;
    }
    // `html` below the first screen.
    static std::string outOfSight(const std::string& html) { return "<div style=\"height:2000px\">　</div>" + html; }

    std::shared_ptr<ui::WebView> webView(const std::string& body) {
        auto web = makeContentWebView({0, 0, 320, 568}, nullptr);
        web->setLoader(loader_);
        web->loadHTMLString("<html><body>" + body + "</body></html>", foundation::Url::parse("http://127.0.0.1/res/p.xhtml"));
        views_.push_back(web);
        return web;
    }

    bool runUntil(const std::function<bool()>& done) {
        return foundation::testsupport::runInRealTime(mainLoop_.loop(), done, testkit::seconds());
    }
    bool isShown(ui::WebView& web) {
        return runUntil([&] { return !web.isLoading(); });
    }

    // Lets the main loop's clock run as the slow pictures' bytes come: a weighing further each time
    // every fetch of theirs under way brought what `bytesPerSecond` brings in a weighing, until
    // `done` or `most` seconds. So on the clock they come at that rate, however fast the server
    // sends them in real time.
    bool paceUntil(const std::string& slowPart, double bytesPerSecond, double most, const std::function<bool()>& done) {
        std::vector<uint64_t> at;
        const auto slow = [&] { return loader_->of(slowPart); };
        const auto mark = [&] {
            at.clear();
            for (const auto& fetch : slow()) at.push_back(fetch->bytes());
        };
        mark();
        for (double now = 0; now < most; now += kWeighing) {
            if (done()) return true;
            const bool brought = runUntil([&] {
                const auto fetches = slow();
                for (size_t i = 0; i < fetches.size(); ++i)
                    if (fetches[i]->isUnderWay() && fetches[i]->bytes() < (i < at.size() ? at[i] : 0) + bytesPerSecond * kWeighing)
                        return false;
                return true;
            });
            if (!brought) return false;
            advance(kWeighing);
            mark();
        }
        return done();
    }

    std::vector<std::unique_ptr<content_server::ContentServer>> servers_;
    std::shared_ptr<testsupport::WatchedWebLoader> loader_ = std::make_shared<testsupport::WatchedWebLoader>();
    std::vector<std::shared_ptr<ui::WebView>> views_;
};

// A reader's chapter whose pictures trickle holds its host's places; the contents page pushed in
// front of it asks for its own pictures on that host at once, and they come.
TEST_F(WebPictureTurns, APageInFrontDoesNotWaitForThePicturesOfAPageBehind) {
    auto& host = startServer();
    host.setFault("/media/img/", {.trickleMs = 2000});
    auto readerScreen = std::make_shared<ui::ViewController>();
    auto reader = webView(pictures(host.baseUrl() + "media/img/thumb-1.jpg?n=", 8));
    readerScreen->view().addSubview(reader);
    auto stack = std::make_shared<ui::NavigationController>(readerScreen);
    // Its button pushes the contents screen, whose page shows three pictures of the same host.
    std::shared_ptr<ui::WebView> contents;
    auto button = std::make_shared<ui::Button>(ui::Rect{100, 300, 120, 44});
    button->setTitle("目录", ui::ControlStateNormal);
    button->addTarget(
        [&](ui::Control&) {
            auto contentsScreen = std::make_shared<ui::ViewController>();
            contents = webView(pictures(host.baseUrl() + "hop/0/media/img/thumb-2.jpg?n=", 3));
            contentsScreen->view().addSubview(contents);
            stack->pushViewController(contentsScreen, false);
        },
        ui::ControlEventTouchUpInside);
    readerScreen->view().addSubview(button);
    makeWindow().setRootViewController(stack);
    ASSERT_TRUE(isShown(*reader));
    ASSERT_EQ(loader_->of("thumb-1").size(), ui::kMostMovingFetchesPerHost);

    ui::Driver driver(*window_, &clock_);
    ASSERT_TRUE(driver.tapText("目录"));
    ASSERT_TRUE(contents);
    ASSERT_TRUE(isShown(*contents));
    runPending();
    const auto front = loader_->of("thumb-2");
    ASSERT_EQ(front.size(), 3u) << "asked for while the chapter behind holds the host's places";
    EXPECT_TRUE(runUntil([&] { return allAnswered(front); }));
    EXPECT_EQ(loader_->of("thumb-1").size(), ui::kMostMovingFetchesPerHost) << "the chapter's other pictures wait";
}

// Pictures that come steadily slowly, above the floor, hold no place once weighed: the pictures
// waiting behind them start, and come. Those that hold a page's places, on three hosts, and those
// that hold a host's places alike.
TEST_F(WebPictureTurns, PicturesThatComeSlowlyDoNotHoldThePlaces) {
    struct Case {
        const char* what;
        const char* key;   // in the pictures' addresses
        int slowHosts;
        bool quickOnASlowHost;
    };
    const Case cases[] = {
        {"a page's places", "page", 3, false},
        {"a host's places", "host", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A byte every millisecond, paced on the clock at 300 a second.
        std::vector<content_server::ContentServer*> slow;
        std::string page;
        for (int i = 0; i < c.slowHosts; ++i) {
            slow.push_back(&startServer());
            slow.back()->setFault("/media/img/", {.trickleMs = 1});
            page += pictures(slow.back()->baseUrl() + "media/img/thumb-3.jpg?" + c.key + std::to_string(i) + "=", 6);
        }
        const std::string quickHost = c.quickOnASlowHost ? slow[0]->baseUrl() : startServer().baseUrl();
        auto web = webView(page + outOfSight(pictures(quickHost + "hop/0/media/img/thumb-4.jpg?" + c.key + "=", 4)));
        ASSERT_TRUE(isShown(*web));
        runPending();
        ASSERT_EQ(loader_->of(std::string("thumb-4.jpg?") + c.key).size(), 0u) << "the slow ones hold every place";

        const auto quick = [&] { return loader_->of(std::string("thumb-4.jpg?") + c.key); };
        EXPECT_TRUE(paceUntil(std::string("thumb-3.jpg?") + c.key, 300, ui::kStallSeconds + 2 * kWeighing,
                              [&] { return quick().size() == 4; }));
        EXPECT_TRUE(runUntil([&] { return allAnswered(quick()); }));
        views_.clear();
    }
}

// Pictures of hosts that do not answer take each host's turn, not all of a page's places: the
// page's pictures of a host that answers are asked for at once, and come, before any is weighed.
TEST_F(WebPictureTurns, HostsThatStallDoNotTakeAllOfAPagesPlaces) {
    std::string page;
    for (int i = 0; i < 3; ++i) {
        auto& stalling = startServer();
        stalling.setFault("/media/img/", {.delayMs = 60000});
        page += pictures(stalling.baseUrl() + "media/img/thumb-5.jpg?host" + std::to_string(i) + "=", 6);
    }
    auto web = webView(page + pictures(startServer().baseUrl() + "media/img/thumb-6.jpg?n=", 4));
    ASSERT_TRUE(isShown(*web));
    runPending();
    const auto good = loader_->of("thumb-6");
    ASSERT_EQ(good.size(), 4u);
    EXPECT_TRUE(runUntil([&] { return allAnswered(good); }));
}

// A host that thinks before its first byte has its pictures weighed by the floor only from there:
// however long the silence on the clock, none is given up, and they come once it answers.
TEST_F(WebPictureTurns, AHostThatThinksLongLosesNoPicture) {
    auto& host = startServer();
    host.setFault("/media/img/", {.delayMs = 1500});
    auto web = webView(pictures(host.baseUrl() + "media/img/thumb-7.jpg?n=", 2));
    ASSERT_TRUE(isShown(*web));
    const auto thinking = loader_->of("thumb-7");
    ASSERT_EQ(thinking.size(), 2u);
    for (double now = 0; now < ui::kLowSpeedSeconds + ui::kStallSeconds; now += kWeighing) advance(kWeighing);
    for (const auto& fetch : thinking) ASSERT_FALSE(fetch->cancelled) << fetch->url << " given up";
    EXPECT_TRUE(runUntil([&] { return allAnswered(thinking); }));
}

}  // namespace
}  // namespace shell
#endif
