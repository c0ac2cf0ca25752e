// The web views' own loader against the stand-in resource server, beside the application's own
// calls: a page's pictures on a host that trickles took the request library's few places, and
// every content call waited behind them until the web view gave them up a minute later.
#if __has_include(<content_server/ContentServer.h>)
#include "shell/RequestWebLoader.h"

#include <content_server/ContentServer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <foundation/testsupport/RealTimeWait.h>
#include <net/service/ContentServerSettings.h>
#include <net/service/ResourceServices.h>
#include <net/service/ServiceDelegate.h>

#include <testkit/Patience.h>

#include "ShellTestSupport.h"

namespace shell {
namespace {

struct MenuCaller : net::ServiceDelegate {
    int replies = 0, failures = 0;
    void finish(const foundation::Value&) { ++replies; }
    void requestFail() override { ++failures; }
};

// The shared loader, counting the fetches that ended: answered, failed or given up by the view.
class EndingsCountingLoader final : public ui::WebLoader {
public:
    std::shared_ptr<ui::WebFetch> fetch(const foundation::Url& url, ui::WebFetchCompletion done) override {
        auto fetch = std::make_shared<Counted>(ended_);
        fetch->inner = RequestWebLoader::shared()->fetch(url, [ended = ended_, done](ui::WebResponse* response,
                                                                                     const std::string& error) {
            ++*ended;
            done(response, error);
        });
        return fetch;
    }
    int ended() const { return *ended_; }

private:
    struct Counted final : ui::WebFetch {
        explicit Counted(std::shared_ptr<int> ended) : ended(std::move(ended)) {}
        void cancel() override {
            ++*ended;
            inner->cancel();
        }
        uint64_t bytesReceived() const override { return inner->bytesReceived(); }
        std::shared_ptr<int> ended;
        std::shared_ptr<ui::WebFetch> inner;
    };
    std::shared_ptr<int> ended_ = std::make_shared<int>(0);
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
    }
    void TearDown() override { web_.reset(); }

    void showThePage() {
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

    bool runUntil(const std::function<bool()>& done, double seconds = testkit::seconds()) {
        return foundation::testsupport::runInRealTime(mainLoop_.loop(), done, seconds);
    }
    // Asks for the menu and runs the main loop until the call ended or `seconds` of real time
    // passed: how long it took, or nothing.
    std::optional<double> callTheMenu(const std::shared_ptr<MenuCaller>& caller, double seconds) {
        const auto asked = std::chrono::steady_clock::now();
        net::IndexMenuNetWorkService::sharedIndexMenuNetWorkService().requestMenu(&MenuCaller::finish, caller);
        if (!runUntil([&] { return caller->replies + caller->failures > 0; }, seconds)) return std::nullopt;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    }

    static constexpr int kPictures = 8;
    std::shared_ptr<EndingsCountingLoader> loader_ = std::make_shared<EndingsCountingLoader>();
    std::unique_ptr<content_server::ContentServer> server_;
    std::shared_ptr<ui::WebView> web_;
};

// Held behind them, the call would end only once they are given up, which the standing clock
// never does: it is given ten times as long as the same call took before the page, and a second.
TEST_F(TricklingPictures, AContentCallDoesNotWaitBehindThem) {
    const std::optional<double> alone = callTheMenu(std::make_shared<MenuCaller>(), testkit::seconds());
    ASSERT_TRUE(alone);
    ASSERT_NO_FATAL_FAILURE(showThePage());
    auto caller = std::make_shared<MenuCaller>();
    ASSERT_TRUE(callTheMenu(caller, 10 * *alone + testkit::seconds(1)));
    EXPECT_EQ(caller->replies, 1);
    EXPECT_TRUE(web_->isLoadingImages()) << "the pictures are still coming";
}

// Weighed by what they bring on the main loop's clock, through the loader's count of what came:
// each stalls (the last two start then) and, below the floor over its stretch, is given up: the
// page shows them broken.
TEST_F(TricklingPictures, TheyAreGivenUpAfterTheStretchOfTheFloor) {
    ASSERT_NO_FATAL_FAILURE(showThePage());
    constexpr double kWeighing = 0.5;
    double now = 0;
    const auto advanceTo = [&](double until) {
        for (; now < until; now += kWeighing) advance(kWeighing);
    };
    advanceTo(ui::kLowSpeedSeconds - kWeighing);
    EXPECT_TRUE(web_->isLoadingImages());
    advanceTo(ui::kLowSpeedSeconds + ui::kStallSeconds);
    // Given up on the clock, so by now; only the layout that shows them broken takes real time.
    ASSERT_EQ(loader_->ended(), kPictures);
    EXPECT_TRUE(runUntil([&] {
        web_->layoutIfNeeded();   // as a frame would: what came is laid out
        return !web_->isLoadingImages();
    }));
}

}  // namespace
}  // namespace shell
#endif
