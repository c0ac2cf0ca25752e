// Pictures over a slow link that a host's connections share: the stand-in resource server behind a
// stand-in link on loopback (stand_in::SharedRateLink), whose rate is paced on the main loop's
// clock, through the program's own loader. Fetches that came slowly once each gave their place,
// and the places given started more fetches dividing the same link, until each brought less than
// the floor: a chapter of 12 pictures of 14.7 KB behind 3,000 bytes a second was all broken at
// 18 s. The image views started every picture at once on a connection of its own, each held to a
// floor of its own: twenty thumbnails behind the same link all timed out at 30 s.
#if __has_include(<content_server/ContentServer.h>)
#include <content_server/ContentServer.h>
#include <gtest/gtest.h>
#include <stand_in/SharedRateLink.h>

#include <foundation/AppFolders.h>
#include <foundation/Files.h>
#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "TempFolder.h"
#include "WatchedWebLoader.h"
#include "shell/AsyncImageView.h"
#include "shell/RequestWebLoader.h"
#include "ui/Context.h"
#include "ui/WebView.h"

namespace shell {
namespace {

// The scheduler weighs its fetches this far apart on the main loop's clock: the link's step.
constexpr double kLinkStep = 0.5;
constexpr int kNoisePictures = 30;

// A PNG of 70 x 70 pixels of noise: 14.7 KB that no compression makes smaller.
std::string noisePng(unsigned seed) {
    std::mt19937 random(seed);
    const auto image = ui::Image::render({70, 70}, 1, true, [&](ui::Context& c) {
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 70; ++x) {
                c.setFillColor(ui::Color::withRGB255(int(random() % 256), int(random() % 256), int(random() % 256)));
                c.fillRect({double(x), double(y), 1, 1});
            }
    });
    const std::vector<uint8_t> png = image->pngData();
    return {png.begin(), png.end()};
}

// Hears whether each image view's picture came.
struct LinkReports : ASYNCImageDelegate {
    std::vector<bool> results;
    void downloadResult(bool succeeded) override { results.push_back(succeeded); }
    size_t came() const { return size_t(std::count(results.begin(), results.end(), true)); }
};

class SlowLinkPictures : public testsupport::ShellTest {
protected:
    void SetUp() override {
        foundation::AppFolders::setShared(home_.path());
        ASSERT_FALSE(foundation::Files::createDirectories(media_.path() / "img"));
        for (int i = 0; i < kNoisePictures; ++i)
            ASSERT_FALSE(foundation::Files::writeFileAtomically(media_.path() / "img" / ("noise-" + std::to_string(i) + ".png"),
                                                                noisePng(unsigned(i))));
        server_ = startServer();
        ASSERT_TRUE(server_);
    }
    void TearDown() override {
        // The views first: their fetches end before the links and servers go.
        views_.clear();
        web_.reset();
        window_.reset();
    }

    std::unique_ptr<content_server::ContentServer> startServer() {
        auto options = content_server::ContentServerOptions::forTests();
        options.mediaDir = media_.path().string();
        std::string error;
        auto server = content_server::ContentServer::start(options, error);
        EXPECT_TRUE(server) << error;
        return server;
    }
    // A link in front of the server, paced by paceUntil().
    std::unique_ptr<stand_in::SharedRateLink> startLink() {
        std::string error;
        auto link = stand_in::SharedRateLink::start(uint16_t(server_->port()), 0, error);
        EXPECT_TRUE(link) << error;
        return link;
    }
    static std::string picture(const std::string& base, int i) { return base + "media/img/noise-" + std::to_string(i) + ".png"; }

    bool runUntil(const std::function<bool()>& done) {
        return foundation::testsupport::runInRealTime(mainLoop_.loop(), done, testkit::seconds());
    }

    // Lets the main loop's clock run a step at a time, the link bringing what `bytesPerSecond`
    // brings in a step each step, until `done` or `most` seconds of the clock: the seconds it took.
    std::optional<double> paceUntil(stand_in::SharedRateLink& link, double bytesPerSecond, double most,
                                    const std::function<bool()>& done) {
        for (double now = 0; now <= most; now += kLinkStep) {
            if (done()) return now;
            link.grant(uint64_t(bytesPerSecond * kLinkStep));
            if (!runUntil([&] { return link.isStepOver(); })) return std::nullopt;
            advance(kLinkStep);
        }
        return std::nullopt;
    }

    // `count` image views in the window, each loading a picture of `base`.
    void loadImageViews(const std::string& base, int count, int first = 0) {
        for (int i = first; i < first + count; ++i) {
            auto view = std::make_shared<AsyncImageView>(ui::Rect{double(i % 8) * 40, double(i / 8) * 40, 35, 35});
            view->setDownloadDelegate(reports_);
            window_->addSubview(view);
            view->loadFromUrl(picture(base, i));
            views_.push_back(view);
        }
    }

    TempFolder home_, media_;
    std::unique_ptr<content_server::ContentServer> server_;
    std::shared_ptr<LinkReports> reports_ = std::make_shared<LinkReports>();
    std::vector<std::shared_ptr<AsyncImageView>> views_;
    std::shared_ptr<ui::WebView> web_;
};

// A chapter of twelve pictures on one host behind 3,000 bytes a second, in the reader's web view:
// every one comes, a few at a time.
TEST_F(SlowLinkPictures, AChapterBehindASlowLinkComesWhole) {
    constexpr int kPictures = 12;
    const auto link = startLink();
    auto loader = std::make_shared<testsupport::WatchedWebLoader>();
    web_ = makeContentWebView({0, 0, 320, 568}, nullptr);
    web_->setLoader(loader);
    std::string html;
    for (int i = 0; i < kPictures; ++i) html += "<img src=\"" + picture(link->baseUrl(), i) + "\" width=\"70\" height=\"70\"/>";
    web_->loadHTMLString("<html><body>" + html + "</body></html>", foundation::Url::parse("http://127.0.0.1/res/p.xhtml"));
    ASSERT_TRUE(runUntil([&] { return !web_->isLoading(); }));
    runPending();

    const auto ended = [&] {
        const auto fetches = loader->of("noise");
        return fetches.size() == size_t(kPictures) &&
               std::none_of(fetches.begin(), fetches.end(), [](const auto& f) { return f->isUnderWay(); });
    };
    ASSERT_TRUE(paceUntil(*link, 3000, 300, ended)) << "still on their way";
    for (const auto& fetch : loader->of("noise"))
        EXPECT_TRUE(fetch->answered) << fetch->url << (fetch->cancelled ? " was given up" : " failed");
    EXPECT_LE(link->mostSharingAStep(), int(ui::kMostMovingFetchesPerHost) + 1) << "the link was divided further";
}

// Thumbnails of one host behind a slow link, in image views: every one comes, a few at a time.
TEST_F(SlowLinkPictures, ImageViewsBehindASlowLinkAllCome) {
    struct Case {
        const char* what;
        int views;
        double bytesPerSecond;
    };
    const Case cases[] = {
        {"twenty thumbnails at 3,000 bytes a second", 20, 3000},
        {"the home's nine at 2,000 bytes a second", 9, 2000},
    };
    makeWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        views_.clear();
        reports_ = std::make_shared<LinkReports>();
        const auto link = startLink();   // a host of its own: nothing cached of it
        loadImageViews(link->baseUrl(), c.views);
        ASSERT_TRUE(paceUntil(*link, c.bytesPerSecond, 600, [&] { return reports_->results.size() == size_t(c.views); }))
            << reports_->results.size() << " reported";
        EXPECT_EQ(reports_->came(), size_t(c.views));
        EXPECT_LE(link->mostSharingAStep(), int(ui::kMostMovingFetchesPerHost) + 1) << "the link was divided further";
        views_.clear();
    }
}

// A host that sends a byte a second is given up, a stretch after its first bytes, while the
// pictures of another host come at once.
TEST_F(SlowLinkPictures, ATricklingHostIsGivenUpWhileAnotherHostsPicturesCome) {
    auto trickling = startServer();
    ASSERT_TRUE(trickling);
    trickling->setFault("/media/img/", {.trickleMs = 1000});
    makeWindow();
    constexpr int kTrickling = 6, kQuick = 3;
    loadImageViews(trickling->baseUrl(), kTrickling);
    loadImageViews(server_->baseUrl(), kQuick, kTrickling);
    const auto tricklingViews = [&] { return std::vector(views_.begin(), views_.begin() + kTrickling); };

    ASSERT_TRUE(runUntil([&] { return reports_->came() == size_t(kQuick); })) << "the other host's pictures come at once";
    EXPECT_EQ(reports_->results.size(), size_t(kQuick));
    // A step of the clock at a time, each trickling picture under way having brought its first byte.
    double now = 0;
    for (; now < 3 * ui::kLowSpeedSeconds && reports_->results.size() < size_t(kTrickling + kQuick); now += kLinkStep) {
        ASSERT_TRUE(runUntil([&] {
            const auto views = tricklingViews();
            return std::all_of(views.begin(), views.end(), [](const auto& view) {
                return !view->imageConnection() || view->imageConnection()->bytesReceived() > 0;
            });
        }));
        advance(kLinkStep);
    }
    EXPECT_EQ(reports_->results.size(), size_t(kTrickling + kQuick));
    EXPECT_EQ(reports_->came(), size_t(kQuick)) << "the trickling ones are given up";
    EXPECT_GE(now, ui::kLowSpeedSeconds) << "not before the floor's stretch";
    views_.clear();
}

}  // namespace
}  // namespace shell
#endif
