// The image view against the stand-in resource server: fetched once, then from the local image
// folder; failures (an error answer, whatever its body) show the default image or keep the copy;
// a new load replaces the one running; local names stay inside their folder. And the memory cache
// beside it.
#if __has_include(<content_server/ContentServer.h>)
#include "shell/AsyncImageView.h"

#include <content_server/ContentServer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <foundation/AppFolders.h>
#include <foundation/Files.h>
#include <net/request/HTTPRequest.h>

#include <foundation/MainLoop.h>
#include <foundation/testsupport/RealTimeWait.h>

#include <testkit/Patience.h>

#include "ScriptedServer.h"
#include "ShellTestSupport.h"
#include "TempFolder.h"
#include "formats/PeakMemory.h"
#include "formats/PngChunks.h"
#include "shell/ImageCache.h"
#include "ui/Animation.h"
#include "ui/PictureDecoding.h"
#include "ui/Screen.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using foundation::Files;

// Hears both delegate reports of a view.
struct Reports : ASYNCImageDelegate, WeiBoImageDelegate {
    std::vector<bool> results;
    struct Picture {
        ui::IndexPath indexPath;
        ui::ImagePtr image;
        int imageType;
    };
    std::vector<Picture> pictures;
    void downloadResult(bool succeeded) override { results.push_back(succeeded); }
    void downloadResult(const ui::IndexPath& indexPath, const ui::ImagePtr& image, int imageType) override {
        pictures.push_back({indexPath, image, imageType});
    }
};

// The screen at another scale while it lives (2 is the tests' own).
struct ScreenScale {
    explicit ScreenScale(double scale) { ui::Screen::setMain(ui::Screen::main().bounds().size(), scale); }
    ~ScreenScale() { ui::Screen::setMain(ui::Screen::main().bounds().size(), 2); }
};

using testsupport::threadSeconds;

// Downloads run over real sockets, so the main loop runs on the real clock here.
class AsyncImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::AppFolders::setShared(home.path());
        std::string error;
        server = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
        ASSERT_TRUE(server) << error;
    }

    std::shared_ptr<AsyncImageView> newView() {
        auto view = std::make_shared<AsyncImageView>(ui::Rect{0, 0, 100, 75});
        view->setDownloadDelegate(reports);
        view->setWeiBoImageDelegate(reports);
        return view;
    }
    std::string media(const std::string& file) const { return server->baseUrl() + "media/img/" + file; }
    fs::path localImageFolder() const { return foundation::AppFolders::shared().caches() / "localhost"; }

    // Pumps the main loop until the view has reported (bounded), then ends its fade. Returns the
    // processor time of the main thread's longest pass of the loop meanwhile.
    double waitForReport() {
        const auto deadline = std::chrono::steady_clock::now() + testkit::duration();
        double longest = 0;
        while (reports->results.empty() && std::chrono::steady_clock::now() < deadline) {
            const double start = threadSeconds();
            mainLoop.loop().run(foundation::kDefaultRunLoopMode, 0.01, true);
            longest = std::max(longest, threadSeconds() - start);
        }
        ui::finishAllAnimations();
        return longest;
    }

    bool waitUntil(const std::function<bool()>& done) {
        return foundation::testsupport::runInRealTime(mainLoop.loop(), done, testkit::seconds());
    }

    foundation::MainLoop mainLoop;
    TempFolder home;
    std::unique_ptr<content_server::ContentServer> server;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
};

TEST_F(AsyncImageViewTest, FetchedOnceThenServedFromTheLocalFolder) {
    const std::string address = media("thumb-1.jpg");
    auto view = newView();
    view->setIndexPath({0, 3});
    view->loadFromUrl(address);
    EXPECT_TRUE(reports->results.empty()) << "a download reports later, on the main loop";
    ASSERT_TRUE(view->imageConnection());
    waitForReport();
    ASSERT_EQ(reports->results, std::vector<bool>{true});
    ASSERT_EQ(reports->pictures.size(), 1u);
    EXPECT_EQ(reports->pictures[0].indexPath.row, 3);
    EXPECT_EQ(reports->pictures[0].image, view->image());
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), (ui::Size{200, 150}));
    EXPECT_FALSE(view->imageConnection());
    EXPECT_TRUE(Files::exists(localImageFolder() / AsyncImageView::cacheFileNameOf(address)));

    // With the server refusing every picture now, the next view still shows it, at once.
    server->setFault("/media/img/", {.drop = true});
    auto again = newView();
    again->loadFromUrl(address);
    EXPECT_EQ(reports->results, (std::vector<bool>{true, true}));
    ASSERT_TRUE(again->image());
    EXPECT_EQ(again->image()->size(), (ui::Size{200, 150}));
    EXPECT_FALSE(again->imageConnection());
    EXPECT_TRUE(AsyncImageView::getImage(address));
}

// A PNG of 80 KB claiming 8192 x 8192 pixels was decoded whole on the main loop (269 MB), written
// again as a PNG of that size and read back: 525 MB and 12-15 s. Pictures come at no more than the
// size the view shows them (100 x 75 points, 200 x 150 pixels), decoded and copied off the main
// loop (no pass of it costs the main thread half what the decode of the large one costs a thread,
// both counted in processor time in the same run); a thumbnail or an icon no larger than that
// comes whole, pixel for pixel.
TEST_F(AsyncImageViewTest, APictureComesAtTheSizeTheViewShowsIt) {
    TempFolder pictures;
    ASSERT_FALSE(Files::createDirectories(pictures.path() / "img"));
    const auto forged = formats::png_chunks::GreyPng(8192, 8192, 128);
    ASSERT_FALSE(Files::writeFileAtomically(pictures.path() / "img" / "forged.png",
                                            std::string_view(reinterpret_cast<const char*>(forged.data()), forged.size())));
    const fs::path served = fs::path(content_server::ContentServerOptions::forTests().mediaDir) / "img";
    for (const char* file : {"logo.jpg", "thumb-1.jpg", "person-1.png"})
        fs::copy_file(served / file, pictures.path() / "img" / file);
    auto options = content_server::ContentServerOptions::forTests();
    options.mediaDir = pictures.path().string();
    std::string error;
    server = content_server::ContentServer::start(options, error);
    ASSERT_TRUE(server) << error;

    const struct {
        const char* file;
        int width, height;   // pixels shown and copied
        bool whole;          // as the picture's own: pixel for pixel the picture decoded whole
        bool costly;         // its decode costs a thread far more than a pass of the loop
    } cases[] = {
        {"forged.png", 200, 200, false, true},     // by a whole factor of 8192 that keeps 200 x 150
        {"logo.jpg", 400, 163, false, false},      // a photo of 640 x 260 by the eighths that keep 200 x 150
        {"thumb-1.jpg", 200, 150, true, false},    // a thumbnail shown at its size
        {"person-1.png", 160, 160, true, false},   // an icon smaller than it is shown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        reports = std::make_shared<Reports>();
        auto view = newView();
        double longestPass = 0;
        const auto peak = formats::testing::peakBytesDuring([&] {
            view->loadFromUrl(media(c.file));
            longestPass = waitForReport();
        });
        ASSERT_EQ(reports->results, std::vector<bool>{true});
        ASSERT_TRUE(view->image());
        EXPECT_EQ(view->image()->pixelWidth(), c.width);
        EXPECT_EQ(view->image()->pixelHeight(), c.height);
        EXPECT_LT(peak.value_or(0), size_t(8) << 20);
        if (c.costly) {
            // The same decode on this thread, as the view asks for it.
            const auto file = Files::readFile(pictures.path() / "img" / c.file);
            ASSERT_TRUE(file);
            const double before = threadSeconds();
            const ui::ImagePtr decoded = ui::Image::fromBytes(
                std::span(reinterpret_cast<const uint8_t*>(file->data()), file->size()), 1, std::numeric_limits<uint64_t>::max(),
                ui::Size{200, 150});
            const double decode = threadSeconds() - before;
            ASSERT_TRUE(decoded);
            EXPECT_LT(longestPass, decode / 2) << "the main loop went on while the picture was decoded";
        }
        const ui::ImagePtr copy = AsyncImageView::getImage(media(c.file));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->pixelWidth(), c.width);
        EXPECT_EQ(copy->pixelHeight(), c.height);
        if (!c.whole) continue;
        std::ifstream in(served / c.file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const ui::ImagePtr whole = ui::Image::fromBytes(bytes);
        ASSERT_TRUE(whole);
        for (int y = 0; y < c.height; y += 3)
            for (int x = 0; x < c.width; x += 3) ASSERT_EQ(view->image()->pixel(x, y), whole->pixel(x, y)) << x << "," << y;
    }
}

// A copy was written at the size the view first showed it and read ever after: made at screen
// scale 1, the picture was shown blurred, scaled up, in every later run at scale 2. The copy is
// shown at once, the picture fetched again and shown sharp, and the copy kept at the larger size;
// a picture smaller than the view is not fetched again, nor is one whose copy is large enough.
TEST_F(AsyncImageViewTest, ACopyMadeForASmallerViewIsMadeAgainAtTheSizeShown) {
    const std::string logo = media("logo.jpg");   // 640 x 260, shown in 100 x 75 points
    {
        ScreenScale scale(1);
        auto view = newView();
        view->loadFromUrl(logo);
        waitForReport();
        ASSERT_TRUE(view->image());
        EXPECT_EQ(view->image()->pixelHeight(), 98);   // by the eighths that keep 100 x 75
    }
    ASSERT_EQ(AsyncImageView::getImage(logo)->pixelHeight(), 98);

    const struct {
        const char* what;
        double scale;
        bool fetched;
        int height;   // of the picture shown at once
    } loads[] = {
        {"at scale 2: the small copy at once, then fetched again", 2, true, 98},
        {"at scale 2 again: the copy made at that size", 2, false, 163},
        {"at scale 1: the larger copy, kept", 1, false, 163},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.what);
        ScreenScale scale(load.scale);
        reports = std::make_shared<Reports>();
        auto view = newView();
        view->loadFromUrl(logo);
        EXPECT_EQ(reports->results, std::vector<bool>{true}) << "told at once";
        ASSERT_TRUE(view->image());
        EXPECT_EQ(view->image()->pixelHeight(), load.height);
        EXPECT_EQ(view->imageConnection() != nullptr, load.fetched);
        if (load.fetched) {
            EXPECT_TRUE(waitUntil([&] { return view->image()->pixelHeight() == 163; }));
        }
        EXPECT_EQ(reports->results.size(), 1u) << "told once";
        EXPECT_EQ(AsyncImageView::getImage(logo)->pixelHeight(), 163);
    }

    // An icon of 160 x 160 pixels in a view of 200 x 150: its copy holds all it has.
    const std::string icon = media("person-1.png");
    reports = std::make_shared<Reports>();
    auto first = newView();
    first->loadFromUrl(icon);
    waitForReport();
    ASSERT_EQ(reports->results, std::vector<bool>{true});
    auto again = newView();
    again->loadFromUrl(icon);
    EXPECT_FALSE(again->imageConnection());
}

// A host whose error answers carry a picture, as one that sends a placeholder with its 404: it
// answers `status` with a red picture, and 200 with a green one.
struct PictureHost {
    static std::string pngOf(int red, int green) {
        const std::vector<uint8_t> png = ui::Image::withColor(ui::Color::withRGB255(red, green, 0), {400, 300})->pngData();
        return std::string(png.begin(), png.end());
    }
    std::atomic<int> status{200};
    const std::string good = pngOf(0, 160);
    const std::string error = pngOf(200, 0);
    ::testsupport::ScriptedServer server{[this](::testsupport::Peer& peer) {
        while (peer.readRequest()) {
            const int answer = status.load();
            if (!peer.send(::testsupport::response(answer, answer == 200 ? good : error, {"Content-Type: image/png"}))) return;
        }
    }};
};

// Only a 2xx answer is a picture. An error answer whose body was one was shown as the picture,
// and on the fetch that sharpens a copy it replaced the good copy, on screen and on disk.
TEST_F(AsyncImageViewTest, AnErrorAnswerIsNoPictureWhateverItsBody) {
    PictureHost host;
    const struct Case {
        const char* what;
        int status;
        bool pictureBody;   // from the host above, else the stand-in's error page
        bool copyFirst;     // the answer to the fetch that sharpens a copy shown, else to the first
    } cases[] = {
        {"a picture with a 404, first fetch", 404, true, false},
        {"a picture with a 500, first fetch", 500, true, false},
        {"a picture with a 404, second fetch", 404, true, true},
        {"a picture with a 500, second fetch", 500, true, true},
        {"the stand-in's 404 page, second fetch", 404, false, true},
        {"the stand-in's 500 page, second fetch", 500, false, true},
    };
    const ui::ImagePtr placeholder = ui::Image::withColor(ui::Color::withRGB255(0, 0, 200), {4, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.status = 200;
        server->clearFaults();
        const std::string address = c.pictureBody ? host.server.url("/picture.png") : media("logo.jpg");
        AsyncImageView::deleteByPath(address);
        const fs::path copyFile = localImageFolder() / AsyncImageView::cacheFileNameOf(address);
        std::optional<std::string> copy;
        if (c.copyFirst) {
            // Made at scale 1, the copy is smaller than the view shows it at scale 2.
            ScreenScale smaller(1);
            reports = std::make_shared<Reports>();
            auto first = newView();
            first->loadFromUrl(address);
            waitForReport();
            ASSERT_EQ(reports->results, std::vector<bool>{true});
            copy = Files::readFile(copyFile);
            ASSERT_TRUE(copy);
        }

        if (c.pictureBody) host.status = c.status;
        else server->setFault("/media/img/logo.jpg", {.httpStatus = c.status});
        reports = std::make_shared<Reports>();
        auto view = newView();
        view->setDefaultImage(placeholder);
        view->loadFromUrl(address);
        if (!c.copyFirst) {
            waitForReport();
            EXPECT_EQ(reports->results, std::vector<bool>{false});
            EXPECT_TRUE(reports->pictures.empty());
            EXPECT_EQ(view->image(), placeholder);
            EXPECT_FALSE(Files::exists(copyFile));
            continue;
        }
        const ui::ImagePtr shown = view->image();
        EXPECT_EQ(reports->results, std::vector<bool>{true}) << "the copy, told at once";
        ASSERT_TRUE(view->imageConnection()) << "fetched again to be shown sharp";
        ASSERT_TRUE(waitUntil([&] { return !view->imageConnection() && ui::picturesBeingDecoded() == 0; }));
        EXPECT_EQ(view->image(), shown) << "the copy stays shown";
        EXPECT_EQ(reports->results.size(), 1u);
        EXPECT_TRUE(Files::readFile(copyFile) == copy) << "and stays on disk";
    }
}

TEST_F(AsyncImageViewTest, FailedDownloadShowsTheDefaultImageAndSaysSo) {
    struct Case {
        const char* name;
        const char* file;
        content_server::Fault fault;
    };
    const Case cases[] = {
        {"not found", "missing.png", {}},
        {"not an image", "broken.jpg", {}},
        {"connection dropped", "thumb-2.jpg", {.drop = true}},
    };
    const ui::ImagePtr placeholder = ui::Image::withColor(ui::Color::withRGB255(200, 0, 0), {4, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports = std::make_shared<Reports>();
        server->setFault("/media/img/" + std::string(c.file), c.fault);
        auto view = newView();
        view->setDefaultImage(placeholder);
        view->loadFromUrl(media(c.file));
        EXPECT_EQ(view->image(), placeholder) << "shown while loading";
        waitForReport();
        EXPECT_EQ(reports->results, std::vector<bool>{false});
        EXPECT_TRUE(reports->pictures.empty());
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_FALSE(AsyncImageView::getImage(media(c.file)));
    }
}

// The home's nine pictures from a host that sends their first byte and then a byte a second: a
// call the user waits on goes out and comes back while every picture is still on its way. Had the
// pictures taken the library's shared places, the call would have waited until the floor gave
// them up, and they would have failed before it came back.
TEST_F(AsyncImageViewTest, PicturesOnTheWayHoldNoCallBack) {
    std::string error;
    auto trickling = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
    ASSERT_TRUE(trickling) << error;
    trickling->setFault("/media/img/", {.trickleMs = 1000});
    std::vector<std::shared_ptr<AsyncImageView>> views;
    for (int i = 0; i < 9; ++i) {
        views.push_back(newView());
        views.back()->loadFromUrl(trickling->baseUrl() + "media/img/thumb-1.jpg?n=" + std::to_string(i));
    }
    // At least as many bringing their first bytes as the library's shared queue has places.
    ASSERT_TRUE(waitUntil([&] {
        return std::count_if(views.begin(), views.end(), [](const auto& view) {
                   return view->imageConnection() && view->imageConnection()->bytesReceived() > 0;
               }) >= 4;
    }));

    auto call = net::HTTPRequest::requestWithURL(foundation::Url::parse(server->baseUrl() + "mobile.json?call=979"));
    bool answered = false;
    call->setCompletionBlock([&] { answered = true; });
    call->setFailedBlock([&] { answered = true; });
    call->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return answered || !reports->results.empty(); }));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(reports->results.empty()) << "the call came back only once the pictures had failed";
    EXPECT_FALSE(call->error());
    EXPECT_EQ(call->responseStatusCode(), 200);
    for (const auto& view : views) EXPECT_TRUE(view->imageConnection());
    views.clear();   // their fetches end before the host goes
}

// The first picture comes at once and the second late: whatever of the first reaches the main
// loop while the second is awaited must be dropped.
TEST_F(AsyncImageViewTest, SecondLoadCancelsTheFirst) {
    server->setFault("/media/img/cover-1.jpg", {.delayMs = 200});
    auto view = newView();
    view->loadFromUrl(media("thumb-3.jpg"));
    const auto first = view->imageConnection();
    ASSERT_TRUE(first);
    view->loadFromUrl(media("cover-1.jpg"));
    EXPECT_NE(view->imageConnection(), first);
    waitForReport();
    EXPECT_EQ(reports->results, std::vector<bool>{true});
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), (ui::Size{120, 160})) << "the second picture, not the 200 x 150 thumbnail";
    EXPECT_FALSE(AsyncImageView::getImage(media("thumb-3.jpg")));
}

TEST_F(AsyncImageViewTest, OfflineNamesReadOnlyPlainFilesOfTheLocalFolder) {
    const ui::ImagePtr photo = ui::Image::withColor(ui::Color::withRGB255(0, 0, 200), {3, 2});
    auto saver = newView();
    saver->saveImage(photo, "photo.png");
    ASSERT_TRUE(Files::exists(localImageFolder() / "photo.png"));
    ASSERT_FALSE(Files::createDirectories(localImageFolder() / "sub"));
    ASSERT_TRUE(photo->writePng((localImageFolder() / "sub" / "inner.png").string()));
    ASSERT_TRUE(photo->writePng((localImageFolder().parent_path() / "outside.png").string()));

    auto view = newView();
    view->loadFromUrl("offline://photo.png");
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), (ui::Size{3, 2}));
    EXPECT_FALSE(view->imageConnection()) << "no request for a local file";

    const ui::ImagePtr placeholder = ui::Image::withColor(ui::Color::withRGB255(200, 0, 0), {4, 4});
    for (const char* refused : {"offline://../outside.png", "offline://sub/inner.png", "offline://..", "offline://"}) {
        SCOPED_TRACE(refused);
        reports = std::make_shared<Reports>();
        auto other = newView();
        other->setDefaultImage(placeholder);
        other->loadFromUrl(refused);
        EXPECT_EQ(other->image(), placeholder);
        EXPECT_FALSE(other->imageConnection());
        EXPECT_EQ(reports->results, std::vector<bool>{false});
        EXPECT_FALSE(other->createImageFromFile(std::string(refused).substr(10)));
    }
}

TEST_F(AsyncImageViewTest, CacheNamesOfAddresses) {
    const auto name = &AsyncImageView::cacheFileNameOf;
    // Addresses that differ only in "/", "." or ":" share a picture.
    EXPECT_EQ(name("http://h/a/b.jpg"), "localCacheImagehttphabjpg.png");
    EXPECT_EQ(name("http://h/ab.jpg"), name("http://h/a/b.jpg"));
    // What may not stand in a URL is escaped once; an escape already there is kept.
    EXPECT_EQ(name("http://h/a b.jpg"), "localCacheImagehttpha%20bjpg.png");
    EXPECT_EQ(name("http://h/a%20b.jpg"), name("http://h/a b.jpg"));
    EXPECT_EQ(name("http://h/图.jpg"), "localCacheImagehttph%E5%9B%BEjpg.png");

    // Up to the file system's 255 bytes the name keeps its form; past them it is hashed.
    const std::string fits(255 - std::string("localCacheImage.png").size(), 'a');
    EXPECT_EQ(name(fits), "localCacheImage" + fits + ".png");
    const std::string hashed = name(fits + "a");
    EXPECT_EQ(hashed.size(), std::string("localCacheImage.png").size() + 64);
    EXPECT_NE(hashed, name(fits + "b"));
}

TEST_F(AsyncImageViewTest, OverLongAddressIsCachedUnderItsHashedName) {
    const std::string address = media("thumb-4.jpg") + "?pad=" + std::string(300, 'x');
    auto view = newView();
    view->loadFromUrl(address);
    waitForReport();
    ASSERT_EQ(reports->results, std::vector<bool>{true});
    const std::string file = AsyncImageView::cacheFileNameOf(address);
    EXPECT_LE(file.size(), 255u);
    EXPECT_TRUE(Files::exists(localImageFolder() / file));
    auto again = newView();
    again->loadFromUrl(address);
    EXPECT_FALSE(again->imageConnection()) << "served from the local folder";
    EXPECT_TRUE(again->image());
}

TEST_F(AsyncImageViewTest, MemoryCachedTypeFillsTheImageCache) {
    const std::string address = media("person-1.png");
    auto view = newView();
    view->setImageType(AsyncImageView::kMemoryCachedImageType);
    view->loadFromUrl(address);
    waitForReport();
    ASSERT_EQ(reports->pictures.size(), 1u);
    EXPECT_EQ(reports->pictures[0].imageType, AsyncImageView::kMemoryCachedImageType);
    EXPECT_EQ(ImageCache::sharedImageCache().readKey(AsyncImageView::cacheFileNameOf(address)), view->image());
}

TEST_F(AsyncImageViewTest, SavedImagesAndTheirNames) {
    const ui::ImagePtr image = ui::Image::withColor(ui::Color::withRGB255(0, 120, 0), {5, 5});
    const std::string photo = AsyncImageView::saveImage(image);
    EXPECT_EQ(photo, (localImageFolder() / "kQuelmoUserPhoto.png").string());
    ASSERT_TRUE(ui::Image::fromFile(photo));
    EXPECT_EQ(AsyncImageView::saveImage(nullptr), "");
    EXPECT_EQ(AsyncImageView::saveImageRandomName(nullptr), "");
    for (int i = 0; i < 20; ++i) {
        const fs::path random = AsyncImageView::saveImageRandomName(image);
        EXPECT_EQ(random.parent_path(), localImageFolder());
        const long number = std::stol(random.stem().string());
        EXPECT_GE(number, 1);
        EXPECT_LE(number, 100000000);
        EXPECT_EQ(random.extension(), ".png");
    }

    const std::string address = "http://h/picture.png";
    auto view = newView();
    view->saveImage(image, AsyncImageView::cacheFileNameOf(address));
    EXPECT_TRUE(AsyncImageView::getImage(address));
    AsyncImageView::deleteByPath(address);
    EXPECT_FALSE(AsyncImageView::getImage(address));
    AsyncImageView::deleteByPath(address);   // nothing there: nothing happens
}

TEST(ImageCache, HoldsThirtyOneImagesAndDropsTheOldestFirst) {
    ImageCache& cache = ImageCache::sharedImageCache();
    const ui::ImagePtr image = ui::Image::withColor(ui::Color::whiteColor());
    for (int i = 0; i < 31; ++i) cache.addImage(image, "k" + std::to_string(i));
    for (int i = 0; i < 31; ++i) EXPECT_TRUE(cache.readKey("k" + std::to_string(i))) << i;

    cache.addImage(image, "k31");
    EXPECT_FALSE(cache.readKey("k0"));
    for (int i = 1; i <= 31; ++i) EXPECT_TRUE(cache.readKey("k" + std::to_string(i))) << i;

    // A full cache makes room even when nothing is stored after all.
    cache.addImage(nullptr, "k32");
    EXPECT_FALSE(cache.readKey("k1"));
    EXPECT_FALSE(cache.readKey("k32"));
    cache.addImage(image, "");
    EXPECT_TRUE(cache.readKey("k2"));   // 30 held: nothing needed to go
    EXPECT_FALSE(cache.readKey("missing"));
}

}  // namespace
}  // namespace shell
#endif
