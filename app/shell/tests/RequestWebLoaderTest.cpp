// The web views' own loader against the stand-in resource server, beside the application's own
// calls: a page's pictures on a host that trickles took the request library's few places, and
// every content call waited behind them until the web view gave them up a minute later.
#if __has_include(<content_server/ContentServer.h>)
#include "shell/RequestWebLoader.h"

#include <content_server/ContentServer.h>
#include <gtest/gtest.h>

#include <foundation/testsupport/RealTimeWait.h>
#include <net/service/ContentServerSettings.h>
#include <net/service/ResourceServices.h>
#include <net/service/ServiceDelegate.h>

#include <testkit/Patience.h>

#include "ShellTestSupport.h"
#include "TempFolder.h"
#include "formats/HostileJpegs.h"
#include "ui/Compositor.h"

#include <fstream>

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
};

TEST_F(TricklingPictures, AContentCallDoesNotWaitBehindThem) {
    auto caller = std::make_shared<MenuCaller>();
    net::IndexMenuNetWorkService::sharedIndexMenuNetWorkService().requestMenu(&MenuCaller::finish, caller);
    ASSERT_TRUE(runUntil([&] { return caller->replies + caller->failures > 0; }));
    EXPECT_EQ(caller->replies, 1);
    EXPECT_TRUE(web_->isLoadingImages()) << "the pictures are still coming";
}

// Weighed by what they bring on the main loop's clock, through the loader's count of what came:
// each stalls (the last two start then) and, below the floor over its stretch, is given up: the
// page shows them broken.
TEST_F(TricklingPictures, TheyAreGivenUpAfterTheStretchOfTheFloor) {
    constexpr double kWeighing = 0.5;
    double now = 0;
    const auto advanceTo = [&](double until) {
        for (; now < until; now += kWeighing) advance(kWeighing);
    };
    advanceTo(ui::kLowSpeedSeconds - kWeighing);
    EXPECT_TRUE(web_->isLoadingImages());
    advanceTo(ui::kLowSpeedSeconds + ui::kStallSeconds);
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

}  // namespace
}  // namespace shell
#endif
