// A page of sixteen camera photos (46 to 131 MB each) from the stand-in resource server running
// in a process of its own, in a reader's web view and in image views, on the real clock: measured
// by hand, not run by ./test (it wants 1.4 GB of photos and minutes). Make the photos once, start
// the server on them, then measure with the program pinned beside busy loops (in the release tree):
//   MIRAVEL_PHOTO_DIR=/tmp/photos shell_threaded_tests --gtest_also_run_disabled_tests
//       --gtest_filter='PhotoPageOnTheRealClockPhotos.*'
//   content-server --port 0 --media /tmp/photos &
//   MIRAVEL_PHOTO_SERVER=http://127.0.0.1:PORT/ taskset -c 0,1 shell_threaded_tests
//       --gtest_also_run_disabled_tests --gtest_filter='PhotoPageOnTheRealClock.*'
#if __has_include(<content_server/ContentServer.h>)
#include <gtest/gtest.h>

#include <foundation/AppFolders.h>
#include <foundation/Files.h>
#include <foundation/MainLoop.h>
#include <foundation/testsupport/RealTimeWait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "TempFolder.h"
#include "WatchedWebLoader.h"
#include "formats/HostileJpegs.h"
#include "shell/AsyncImageView.h"
#include "shell/RequestWebLoader.h"
#include "ui/Compositor.h"
#include "ui/Screen.h"
#include "ui/WebView.h"
#include "ui/Window.h"

namespace shell {
namespace {

constexpr int kPagePhotos = 16;
// Long enough for a loaded machine to bring and decode them all however slowly.
constexpr double kPhotoPageMostSeconds = 900;

std::string photoName(int i) { return "photo-" + std::to_string(i) + ".jpg"; }

// Hears whether each image view's photo came.
struct PhotoReports : ASYNCImageDelegate {
    int came = 0, broken = 0;
    void downloadResult(bool succeeded) override { ++(succeeded ? came : broken); }
};

// What a run of the main loop until a condition showed.
struct PhotoPagePasses {
    double longestThread = 0;   // one pass's main-thread processor time
    double longestWall = 0;     // one pass's real time, the machine's other work in it
    double seconds = 0;
    bool came = false;
};

// The process's resident peak since the last reset, in MB; resetting it (Linux's clear_refs 5).
long peakMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
    return -1;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string loadNow() {
    std::ifstream average("/proc/loadavg");
    std::string one, five;
    average >> one >> five;
    return one + " " + five;
}

class PhotoPageOnTheRealClock : public ::testing::Test {
protected:
    void SetUp() override {
        const char* server = std::getenv("MIRAVEL_PHOTO_SERVER");
        if (!server) GTEST_SKIP() << "MIRAVEL_PHOTO_SERVER names no server with the photos";
        base_ = server;
        foundation::AppFolders::setShared(home_.path());
    }

    PhotoPagePasses runUntil(const std::function<bool()>& done) {
        PhotoPagePasses passes;
        const auto start = std::chrono::steady_clock::now();
        double lastThread = testsupport::threadSeconds();
        auto lastWall = start;
        passes.came = foundation::testsupport::runInRealTime(mainLoop_.loop(), [&] {
            const double thread = testsupport::threadSeconds();
            const auto wall = std::chrono::steady_clock::now();
            passes.longestThread = std::max(passes.longestThread, thread - lastThread);
            passes.longestWall = std::max(passes.longestWall, std::chrono::duration<double>(wall - lastWall).count());
            lastThread = thread;
            lastWall = wall;
            return done();
        }, kPhotoPageMostSeconds);
        passes.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return passes;
    }

    static void print(const char* what, int shown, int broken, const PhotoPagePasses& passes, long peak, const std::string& loadBefore) {
        std::printf("%s: %d shown, %d broken, %s in %.1f s; longest pass %.1f ms of the main thread, %.1f ms of real time; "
                    "peak %ld MB; load %s -> %s\n",
                    what, shown, broken, passes.came ? "all ended" : "NOT ALL ENDED", passes.seconds,
                    passes.longestThread * 1000, passes.longestWall * 1000, peak, loadBefore.c_str(), loadNow().c_str());
    }

    TempFolder home_;
    foundation::MainLoop mainLoop_;
    std::string base_;
};

// Noise at the highest quality, as a sensor's noise makes a camera photo large: 46 to 131 MB (of a
// million bytes: the largest within the most a picture's body may take, ui::kMostPictureBytes).
TEST(PhotoPageOnTheRealClockPhotos, DISABLED_MakePhotos) {
    const char* folder = std::getenv("MIRAVEL_PHOTO_DIR");
    ASSERT_TRUE(folder) << "MIRAVEL_PHOTO_DIR names the folder to make them in";
    const std::filesystem::path img = std::filesystem::path(folder) / "img";
    std::filesystem::create_directories(img);
    constexpr double kBytesAPixel = 4.1, kFirstMB = 46, kLastMB = 131;
    for (int i = 0; i < kPagePhotos; ++i) {
        const double megabytes = kFirstMB + (kLastMB - kFirstMB) * i / (kPagePhotos - 1);
        const int side = int(std::sqrt(megabytes * 1e6 / kBytesAPixel));
        const formats::testing::JpegBytes photo = formats::testing::noiseJpeg(side, side);
        std::ofstream(img / photoName(i), std::ios::binary).write(reinterpret_cast<const char*>(photo.data()), std::streamsize(photo.size()));
        std::printf("%s: %d x %d, %.1f MB\n", photoName(i).c_str(), side, side, double(photo.size()) / 1e6);
    }
}

// Four rows of four at 80 x 80 points: each photo's middle is grey noise once shown, white broken.
TEST_F(PhotoPageOnTheRealClock, DISABLED_AReadersPageShowsThemAll) {
    std::string images;
    for (int i = 0; i < kPagePhotos; ++i)
        images += "<img src=\"" + base_ + "media/img/" + photoName(i) + "\" width=\"80\" height=\"80\" alt=\"\"/>";
    const auto loader = std::make_shared<testsupport::WatchedWebLoader>();
    const auto web = makeContentWebView({0, 0, 320, 568}, nullptr);
    web->setBackgroundColor(ui::Color::whiteColor());
    web->setLoader(loader);
    const std::string loadBefore = loadNow();
    resetPeak();
    web->loadHTMLString("<html><body style=\"margin:0;line-height:0\">" + images + "</body></html>",
                        foundation::Url::parse(base_ + "res/book/1/p1.xhtml"));
    const PhotoPagePasses passes = runUntil([&] {
        web->layoutIfNeeded();   // as a frame would
        return !web->isLoading() && !web->isLoadingImages();
    });
    const long peak = peakMegabytes();
    ui::snapshotView(*web, 1, true);
    foundation::testsupport::runInRealTime(mainLoop_.loop(), [&] { return !web->isDrawing(); }, kPhotoPageMostSeconds);
    const ui::ImagePtr page = ui::snapshotView(*web, 1, true);
    int shown = 0;
    for (int i = 0; i < kPagePhotos; ++i) {
        const ui::Image::Rgba middle = page->rgbaAt(80 * (i % 4) + 40, 80 * (i / 4) + 40);
        shown += middle.r + middle.g + middle.b < 3 * 200;
    }
    const auto fetches = loader->of("photo-");
    for (const auto& fetch : fetches)
        if (!fetch->answered) std::printf("  %s %s\n", fetch->url.c_str(), fetch->cancelled ? "given up" : "failed");
    print("reader's page", shown, kPagePhotos - shown, passes, peak, loadBefore);
    EXPECT_TRUE(passes.came);
    EXPECT_EQ(shown, kPagePhotos);
}

TEST_F(PhotoPageOnTheRealClock, DISABLED_ImageViewsShowThemAll) {
    ui::Window window(ui::Screen::main().bounds());
    window.makeKeyAndVisible();
    const auto reports = std::make_shared<PhotoReports>();
    std::vector<std::shared_ptr<AsyncImageView>> views;
    const std::string loadBefore = loadNow();
    resetPeak();
    for (int i = 0; i < kPagePhotos; ++i) {
        auto view = std::make_shared<AsyncImageView>(ui::Rect{double(i % 4) * 80, double(i / 4) * 80, 80, 80});
        view->setDownloadDelegate(reports);
        window.addSubview(view);
        view->loadFromUrl(base_ + "media/img/" + photoName(i));
        views.push_back(view);
    }
    const PhotoPagePasses passes = runUntil([&] { return reports->came + reports->broken == kPagePhotos; });
    const long peak = peakMegabytes();
    print("image views", reports->came, kPagePhotos - reports->came, passes, peak, loadBefore);
    views.clear();
    EXPECT_EQ(reports->came, kPagePhotos);
}

}  // namespace
}  // namespace shell
#endif
