// The web views' own loader against the stand-in resource server, beside the application's own
// calls: a page's pictures on a host that trickles took the request library's few places, and
// every content call waited behind them until the web view gave them up a minute later.
#if __has_include(<content_server/ContentServer.h>)
#include "shell/RequestWebLoader.h"

#include <content_server/ContentServer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <time.h>

#include <foundation/testsupport/RealTimeWait.h>
#include <net/service/ContentServerSettings.h>
#include <net/service/ResourceServices.h>
#include <net/service/ServiceDelegate.h>

#include <testkit/Patience.h>

#include "ShellTestSupport.h"
#include "TempFolder.h"
#include "WatchedWebLoader.h"
#include "formats/HostileJpegs.h"
#include "ui/Compositor.h"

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
    std::unique_ptr<content_server::ContentServer> server_;
    std::shared_ptr<ui::WebView> web_;
    std::shared_ptr<testsupport::WatchedWebLoader> loader_ = std::make_shared<testsupport::WatchedWebLoader>();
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
// the six under way stall, one more is tried and brings no more, and below the floor over their
// stretch from their first bytes, their host bringing less than it too, they are given up; the
// last starts then and is given up a stretch later: the page shows them broken.
TEST_F(TricklingPictures, TheyAreGivenUpAfterTheStretchOfTheFloor) {
    ASSERT_NO_FATAL_FAILURE(showThePage());
    constexpr double kWeighing = 0.5;
    double now = 0;
    // A weighing at a time, each picture under way having brought its first byte before it: the
    // first six by the first weighing, the others by the one after they start.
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
    // The last one's, the weighing after it started, once the first six were given up.
    advanceTo(2 * (kWeighing + ui::kLowSpeedSeconds) + kWeighing);
    // Given up on the clock, so by now; only the layout that shows them broken takes real time.
    const auto fetches = loader_->of("thumb-1");
    ASSERT_EQ(fetches.size(), size_t(kPictures));
    ASSERT_TRUE(std::none_of(fetches.begin(), fetches.end(), [](const auto& f) { return f->isUnderWay(); }));
    EXPECT_TRUE(runUntil([&] {
        web_->layoutIfNeeded();   // as a frame would: what came is laid out
        return !web_->isLoadingImages();
    }));
}

class LargePicture : public testsupport::ShellTest {};

// A picture's body is kept up to what the largest picture the decoders show may take, apart from
// a page's bound: one of 19 MB (past the 16 MB a page's body may take) is shown.
TEST_F(LargePicture, LargerThanAPageMayBeIsShown) {
    TempFolder media;
    std::filesystem::create_directories(media.path() / "img");
    const formats::testing::JpegBytes noise = formats::testing::noiseJpeg(2048, 2048);
    const std::string photo(noise.begin(), noise.end());
    ASSERT_GT(photo.size(), size_t(16) << 20);
    std::ofstream(media.path() / "img" / "photo.jpg", std::ios::binary) << photo;
    content_server::ContentServerOptions options = content_server::ContentServerOptions::forTests();
    options.mediaDir = media.path().string();
    std::string error;
    const auto server = content_server::ContentServer::start(options, error);
    ASSERT_TRUE(server) << error;
    const auto web = makeContentWebView({0, 0, 320, 568}, nullptr);
    web->setBackgroundColor(ui::Color::whiteColor());
    web->loadHTMLString("<html><body style=\"margin:0\"><img src=\"" + server->baseUrl() +
                            "media/img/photo.jpg\" width=\"160\" height=\"160\" alt=\"\"/></body></html>",
                        foundation::Url::parse(server->baseUrl() + "res/book/1/p1.xhtml"));
    ASSERT_TRUE(foundation::testsupport::runInRealTime(mainLoop_.loop(), [&] {
        web->layoutIfNeeded();
        return !web->isLoading() && !web->isLoadingImages() && !web->isDrawing();
    }, testkit::seconds()));
    // Noise is grey at the size it is shown; a broken picture of no text would leave the page white.
    // (The first frame at a scale lays the tiles drawn for it once they came.)
    ui::snapshotView(*web, 1, true);
    ASSERT_TRUE(foundation::testsupport::runInRealTime(mainLoop_.loop(), [&] { return !web->isDrawing(); }, testkit::seconds()));
    const ui::ImagePtr shown = ui::snapshotView(*web, 1, true);
    const ui::Image::Rgba middle = shown->rgbaAt(80, 80);
    EXPECT_LT(middle.r + middle.g + middle.b, 3 * 200);
}

// The longest one pass of the main loop held its thread (in processor time, which a loaded
// machine does not lengthen) while it ran until `done`, or nothing when `done` did not come.
std::optional<double> longestPassUntil(foundation::RunLoop& loop, const std::function<bool()>& done) {
    using testsupport::threadSeconds;
    double longest = 0, last = threadSeconds();
    const bool came = foundation::testsupport::runInRealTime(loop, [&] {
        const double now = threadSeconds();
        longest = std::max(longest, now - last);
        last = now;
        return done();
    }, testkit::seconds());
    if (!came) return std::nullopt;
    return longest;
}

// A photo's body came to the main thread as a copy, copied again there into the web view's
// response (131 MB: one pass of 4.8 s), and a gzip picture was inflated there: the pass that
// hands either over takes no longer than a frame, however large the picture.
TEST_F(LargePicture, ItsArrivalHoldsNoPassOfTheMainLoopLong) {
    // Sizes the sanitized build affords (the copies took 2.3 s of 64 MB there); the server packs
    // its gzip picture as it is asked for, silent meanwhile, so that one is smaller.
    constexpr size_t kPhotoBytes = size_t(32) << 20, kPackedBytes = size_t(8) << 20;
    TempFolder media;
    std::filesystem::create_directories(media.path() / "img");
    std::ofstream(media.path() / "img" / "photo.jpg", std::ios::binary) << std::string(kPhotoBytes, 'p');
    std::ofstream(media.path() / "img" / "packed.jpg", std::ios::binary) << std::string(kPackedBytes, '\0');
    content_server::ContentServerOptions options = content_server::ContentServerOptions::forTests();
    options.mediaDir = media.path().string();
    std::string error;
    const auto server = content_server::ContentServer::start(options, error);
    ASSERT_TRUE(server) << error;
    server->setFault("/media/img/packed", {.gzip = true});
    struct Case {
        const char* name;
        size_t bytes;
        double mostPassSeconds;
    };
    for (const Case c : {Case{"photo.jpg", kPhotoBytes, 0.05}, Case{"packed.jpg", kPackedBytes, 0.016}}) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> body;
        std::string failure;
        bool ended = false;
        const auto fetch = RequestWebLoader::shared()->fetch(
            foundation::Url::parse(server->baseUrl() + "media/img/" + c.name).value(),
            [&](ui::WebResponse* response, const std::string& why) {
                if (response) body = std::move(response->body);
                failure = why;
                ended = true;
            });
        const std::optional<double> longest = longestPassUntil(mainLoop_.loop(), [&] { return ended; });
        ASSERT_TRUE(longest);
        ASSERT_TRUE(body) << failure;
        EXPECT_EQ(body->size(), c.bytes);
        EXPECT_LT(*longest, c.mostPassSeconds);
    }
}

// A page of sixteen camera photos from one host, each several megabytes: every one comes and
// is shown, none given up as too slow or timed out while others are handed over (a loaded
// machine's main thread copying each one's body held the rest's sockets unread for seconds).
TEST_F(LargePicture, APageOfSixteenPhotosShowsThemAll) {
    constexpr int kPhotos = 16;
    TempFolder media;
    std::filesystem::create_directories(media.path() / "img");
    const formats::testing::JpegBytes noise = formats::testing::noiseJpeg(1024, 1024);
    std::ofstream(media.path() / "img" / "photo.jpg", std::ios::binary) << std::string(noise.begin(), noise.end());
    content_server::ContentServerOptions options = content_server::ContentServerOptions::forTests();
    options.mediaDir = media.path().string();
    std::string error;
    const auto server = content_server::ContentServer::start(options, error);
    ASSERT_TRUE(server) << error;
    std::string images;
    for (int i = 0; i < kPhotos; ++i)
        images += "<img src=\"" + server->baseUrl() + "media/img/photo.jpg?n=" + std::to_string(i) +
                  "\" width=\"80\" height=\"80\" alt=\"\"/>";
    const auto loader = std::make_shared<testsupport::WatchedWebLoader>();
    const auto web = makeContentWebView({0, 0, 320, 568}, nullptr);
    web->setLoader(loader);
    web->loadHTMLString("<html><body style=\"margin:0\">" + images + "</body></html>",
                        foundation::Url::parse(server->baseUrl() + "res/book/1/p1.xhtml"));
    ASSERT_TRUE(foundation::testsupport::runInRealTime(mainLoop_.loop(), [&] {
        web->layoutIfNeeded();
        return !web->isLoading() && !web->isLoadingImages();
    }, testkit::seconds()));
    const auto fetches = loader->of("photo.jpg");
    ASSERT_EQ(fetches.size(), size_t(kPhotos));
    for (const auto& fetch : fetches) {
        SCOPED_TRACE(fetch->url);
        EXPECT_TRUE(fetch->answered);
    }
}

}  // namespace
}  // namespace shell
#endif
