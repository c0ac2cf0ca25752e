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
#include <foundation/MainLoop.h>
#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "ui/Screen.h"
#include "ui/WebView.h"
#include "ui/Window.h"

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

// The noise pictures on the stand-in resource server, and image views in a window that load them.
struct NoisePictureHost {
    TempFolder home, media;
    std::unique_ptr<content_server::ContentServer> server;
    std::shared_ptr<LinkReports> reports = std::make_shared<LinkReports>();
    std::vector<std::shared_ptr<AsyncImageView>> views;

    NoisePictureHost() {
        foundation::AppFolders::setShared(home.path());
        EXPECT_FALSE(foundation::Files::createDirectories(media.path() / "img"));
        for (int i = 0; i < kNoisePictures; ++i)
            EXPECT_FALSE(foundation::Files::writeFileAtomically(media.path() / "img" / ("noise-" + std::to_string(i) + ".png"),
                                                                noisePng(unsigned(i))));
        server = startServer();
    }
    // The views first: their fetches end before the servers go.
    ~NoisePictureHost() { views.clear(); }

    std::unique_ptr<content_server::ContentServer> startServer() const {
        auto options = content_server::ContentServerOptions::forTests();
        options.mediaDir = media.path().string();
        std::string error;
        auto started = content_server::ContentServer::start(options, error);
        EXPECT_TRUE(started) << error;
        return started;
    }
    // A link in front of the server: at `bytesPerSecond` on the real clock, or paced at 0.
    std::unique_ptr<stand_in::SharedRateLink> startLink(double bytesPerSecond = 0) const {
        std::string error;
        auto link = stand_in::SharedRateLink::start(uint16_t(server->port()), bytesPerSecond, error);
        EXPECT_TRUE(link) << error;
        return link;
    }
    static std::string picture(const std::string& base, int i) { return base + "media/img/noise-" + std::to_string(i) + ".png"; }
    // A chapter of `count` pictures of `base`.
    static std::string chapter(const std::string& base, int count) {
        std::string html;
        for (int i = 0; i < count; ++i) html += "<img src=\"" + picture(base, i) + "\" width=\"70\" height=\"70\"/>";
        return "<html><body>" + html + "</body></html>";
    }

    // `count` image views in `window`, each loading a picture of `base`.
    void loadImageViews(ui::View& window, const std::string& base, int count, int first = 0) {
        for (int i = first; i < first + count; ++i) {
            auto view = std::make_shared<AsyncImageView>(ui::Rect{double(i % 8) * 40, double(i / 8) * 40, 35, 35});
            view->setDownloadDelegate(reports);
            window.addSubview(view);
            view->loadFromUrl(picture(base, i));
            views.push_back(view);
        }
    }
    // Views and reports anew.
    void clearViews() {
        views.clear();
        reports = std::make_shared<LinkReports>();
    }
};

// A reader's web view on the program's loader, watched.
std::shared_ptr<ui::WebView> chapterView(const std::shared_ptr<testsupport::WatchedWebLoader>& loader, const std::string& html) {
    auto web = makeContentWebView({0, 0, 320, 568}, nullptr);
    web->setLoader(loader);
    web->loadHTMLString(html, foundation::Url::parse("http://127.0.0.1/res/p.xhtml"));
    return web;
}

bool allEnded(const testsupport::WatchedWebLoader& loader, int pictures) {
    const auto fetches = loader.of("noise");
    return fetches.size() == size_t(pictures) && std::none_of(fetches.begin(), fetches.end(), [](const auto& f) { return f->isUnderWay(); });
}

class SlowLinkPictures : public testsupport::ShellTest {
protected:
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

    NoisePictureHost host_;
    std::shared_ptr<ui::WebView> web_;
};

// A chapter of twelve pictures on one host behind 3,000 bytes a second, in the reader's web view:
// every one comes, a few at a time.
TEST_F(SlowLinkPictures, AChapterBehindASlowLinkComesWhole) {
    constexpr int kPictures = 12;
    const auto link = host_.startLink();
    auto loader = std::make_shared<testsupport::WatchedWebLoader>();
    web_ = chapterView(loader, NoisePictureHost::chapter(link->baseUrl(), kPictures));
    ASSERT_TRUE(runUntil([&] { return !web_->isLoading(); }));
    runPending();

    ASSERT_TRUE(paceUntil(*link, 3000, 300, [&] { return allEnded(*loader, kPictures); })) << "still on their way";
    for (const auto& fetch : loader->of("noise"))
        EXPECT_TRUE(fetch->answered) << fetch->url << (fetch->cancelled ? " was given up" : " failed");
    // Never divided among them all: a fetch judged stuck gives its place and goes on, so on a
    // loaded machine a few more than the host's places may hold bytes at the link at once.
    EXPECT_LT(link->mostSharingAtOnce(), kPictures) << "the link was divided among every picture";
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
    ui::Window& window = makeWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_.clearViews();
        const auto link = host_.startLink();   // a host of its own: nothing cached of it
        host_.loadImageViews(window, link->baseUrl(), c.views);
        const auto& reports = *host_.reports;
        ASSERT_TRUE(paceUntil(*link, c.bytesPerSecond, 600, [&] { return reports.results.size() == size_t(c.views); }))
            << reports.results.size() << " reported";
        EXPECT_EQ(reports.came(), size_t(c.views));
        EXPECT_LT(link->mostSharingAtOnce(), c.views) << "the link was divided among every picture";
        host_.clearViews();
    }
}

// A host that sends a byte a second is given up, a stretch after its first bytes, while the
// pictures of another host come at once.
TEST_F(SlowLinkPictures, ATricklingHostIsGivenUpWhileAnotherHostsPicturesCome) {
    auto trickling = host_.startServer();
    ASSERT_TRUE(trickling);
    trickling->setFault("/media/img/", {.trickleMs = 1000});
    ui::Window& window = makeWindow();
    constexpr int kTrickling = 6, kQuick = 3;
    host_.loadImageViews(window, trickling->baseUrl(), kTrickling);
    host_.loadImageViews(window, host_.server->baseUrl(), kQuick, kTrickling);
    const auto& reports = *host_.reports;
    const std::vector tricklingViews(host_.views.begin(), host_.views.begin() + kTrickling);

    ASSERT_TRUE(runUntil([&] { return reports.came() == size_t(kQuick); })) << "the other host's pictures come at once";
    EXPECT_EQ(reports.results.size(), size_t(kQuick));
    // A step of the clock at a time, each trickling picture under way having brought its first byte.
    double now = 0;
    for (; now < 3 * ui::kLowSpeedSeconds && reports.results.size() < size_t(kTrickling + kQuick); now += kLinkStep) {
        ASSERT_TRUE(runUntil([&] {
            return std::all_of(tricklingViews.begin(), tricklingViews.end(), [](const auto& view) {
                return !view->imageConnection() || view->imageConnection()->bytesReceived() > 0;
            });
        }));
        advance(kLinkStep);
    }
    EXPECT_EQ(reports.results.size(), size_t(kTrickling + kQuick));
    EXPECT_EQ(reports.came(), size_t(kQuick)) << "the trickling ones are given up";
    EXPECT_GE(now, ui::kLowSpeedSeconds) << "not before the floor's stretch";
    host_.clearViews();
}

// The figures above on the real clock, the link's rate too: measured by hand, not run by ./test
// (a chapter of 30 takes two and a half minutes), with
//   shell_threaded_tests --gtest_also_run_disabled_tests --gtest_filter='SlowLinkPicturesOnTheRealClock.*'
class SlowLinkPicturesOnTheRealClock : public ::testing::Test {
protected:
    // Runs the loop until `done`, at most `seconds`: the seconds it took.
    double runFor(double seconds, const std::function<bool()>& done) {
        const auto start = std::chrono::steady_clock::now();
        foundation::testsupport::runInRealTime(mainLoop_.loop(), done, seconds);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    foundation::MainLoop mainLoop_;
    NoisePictureHost host_;
};

TEST_F(SlowLinkPicturesOnTheRealClock, DISABLED_AChapterBehindASlowLink) {
    for (int pictures : {12, 30}) {
        const auto link = host_.startLink(3000);
        auto loader = std::make_shared<testsupport::WatchedWebLoader>();
        auto web = chapterView(loader, NoisePictureHost::chapter(link->baseUrl(), pictures));
        const double took = runFor(400, [&] { return allEnded(*loader, pictures); });
        const auto fetches = loader->of("noise");
        const auto came = std::count_if(fetches.begin(), fetches.end(), [](const auto& f) { return f->answered; });
        std::printf("chapter of %d at 3,000 B/s: %ld of %zu came, the rest broken, in %.1f s\n", pictures, long(came),
                    fetches.size(), took);
    }
}

TEST_F(SlowLinkPicturesOnTheRealClock, DISABLED_ImageViewsBehindASlowLink) {
    ui::Window window(ui::Screen::main().bounds());
    window.makeKeyAndVisible();
    for (const auto& load : {std::pair{20, 3000.0}, std::pair{9, 2000.0}}) {
        const int views = load.first;
        const double rate = load.second;
        host_.clearViews();
        const auto link = host_.startLink(rate);
        host_.loadImageViews(window, link->baseUrl(), views);
        const auto& reports = *host_.reports;
        const double took = runFor(400, [&] { return reports.results.size() == size_t(views); });
        std::printf("%d image views at %.0f B/s: %zu of %zu came in %.1f s\n", views, rate, reports.came(),
                    reports.results.size(), took);
        host_.clearViews();
    }
}

}  // namespace
}  // namespace shell
#endif
