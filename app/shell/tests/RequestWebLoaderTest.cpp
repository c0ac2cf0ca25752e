// The web views' own loader against the stand-in resource server, beside the application's own
// calls: a page's pictures on a host that trickles took the request library's few places, and
// every content call waited behind them until the web view gave them up a minute later.
#if __has_include(<content_server/ContentServer.h>)
#include "shell/RequestWebLoader.h"

#include <content_server/ContentServer.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <foundation/testsupport/RealTimeWait.h>
#include <net/service/ContentServerSettings.h>
#include <net/service/ResourceServices.h>
#include <net/service/ServiceDelegate.h>

#include <testkit/Patience.h>

#include "ShellTestSupport.h"
#include "WatchedWebLoader.h"

namespace shell {
namespace {

struct MenuCaller : net::ServiceDelegate {
    int replies = 0, failures = 0;
    void finish(const foundation::Value&) { ++replies; }
    void requestFail() override { ++failures; }
};

// A reader's page of eight pictures on a host that sends its head and then a byte every two
// seconds, on the main loop's virtual clock (the sockets are real).
class TricklingPictures : public testsupport::ShellTest {
protected:
    void SetUp() override {
        std::string error;
        server_ = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
        ASSERT_TRUE(server_) << error;
        net::ContentServerSettings::setBaseUrl(server_->baseUrl());
        server_->setFault("/media/img/", {.trickleMs = 2000});
        std::string images;
        for (int i = 0; i < kPictures; ++i)
            images += "<img src=\"" + server_->baseUrl() + "media/img/thumb-1.jpg?n=" + std::to_string(i) +
                      "\" width=\"20\" height=\"20\"/>";
        web_ = makeContentWebView({0, 0, 320, 568}, nullptr);
        web_->setLoader(loader_);
        web_->loadHTMLString("<html><body><p>第一章</p>" + images + "</body></html>",
                             foundation::Url::parse(server_->baseUrl() + "res/book/1/p1.xhtml"));
        // Shown: its pictures are asked for, and on their way.
        ASSERT_TRUE(runUntil([&] { return !web_->isLoading(); }));
        ASSERT_TRUE(web_->isLoadingImages());
    }
    void TearDown() override { web_.reset(); }

    bool runUntil(const std::function<bool()>& done) {
        return foundation::testsupport::runInRealTime(mainLoop_.loop(), done, testkit::seconds());
    }

    static constexpr int kPictures = 8;
    std::unique_ptr<content_server::ContentServer> server_;
    std::shared_ptr<ui::WebView> web_;
    std::shared_ptr<testsupport::WatchedWebLoader> loader_ = std::make_shared<testsupport::WatchedWebLoader>();
};

TEST_F(TricklingPictures, AContentCallDoesNotWaitBehindThem) {
    auto caller = std::make_shared<MenuCaller>();
    net::IndexMenuNetWorkService::sharedIndexMenuNetWorkService().requestMenu(&MenuCaller::finish, caller);
    ASSERT_TRUE(runUntil([&] { return caller->replies + caller->failures > 0; }));
    EXPECT_EQ(caller->replies, 1);
    EXPECT_TRUE(web_->isLoadingImages()) << "the pictures are still coming";
}

// Weighed by what they bring on the main loop's clock, through the loader's count of what came:
// each stalls (the last two start then) and, below the floor over its stretch from its first
// byte, is given up: the page shows them broken.
TEST_F(TricklingPictures, TheyAreGivenUpAfterTheStretchOfTheFloor) {
    constexpr double kWeighing = 0.5;
    double now = 0;
    // A weighing at a time, each picture under way having brought its first byte before it: the
    // first six by the first weighing, the last two by the one after they start.
    const auto advanceTo = [&](double until) {
        for (; now < until; now += kWeighing) {
            ASSERT_TRUE(runUntil([&] {
                const auto fetches = loader_->of("thumb-1");
                return std::all_of(fetches.begin(), fetches.end(), [](const auto& f) { return !f->isUnderWay() || f->bytes() > 0; });
            }));
            advance(kWeighing);
        }
    };
    // The first weighing found the first six's first bytes: a stretch from the start is too soon.
    advanceTo(ui::kLowSpeedSeconds);
    EXPECT_TRUE(web_->isLoadingImages());
    // The last two's, the weighing after they started.
    advanceTo(kWeighing + ui::kStallSeconds + ui::kLowSpeedSeconds);
    EXPECT_TRUE(runUntil([&] {
        web_->layoutIfNeeded();   // as a frame would: what came is laid out
        return !web_->isLoadingImages();
    }));
    EXPECT_EQ(loader_->of("thumb-1").size(), size_t(kPictures));
}

}  // namespace
}  // namespace shell
#endif
