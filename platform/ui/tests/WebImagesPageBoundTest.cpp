// A page's pictures within its bound of decoded pixels: each decoded at the size its element was
// laid out at and charged that; those far from the reader give their share back to those the
// reader comes to; once the pictures near sight hold the page's most, the next is left out and
// shows its text. And its pictures' files within what it lets wait, those kept to decode pictures
// again giving way to those that come. The decoding threads are checked by the large-picture
// test; this one holds 128 MB of pictures, too heavy for the thread checker on a busy machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include "WebImagesFixture.h"
#include "formats/HostileJpegs.h"
#include "formats/PeakMemory.h"
#include "formats/PngChunks.h"
#include "ui/Compositor.h"
#include "web/WebImages.h"

namespace ui {
namespace {

// Answers every fetch with a copy of its one picture on the next turn of the run loop, as a
// loader over the network brings each body anew; or, once told to hold its answers, never.
class OnePictureLoader final : public WebLoader {
public:
    explicit OnePictureLoader(std::string picture) : picture_(std::move(picture)) {}

    // The fetches from now on bring their bodies and never answer.
    void holdAnswers() { holding_ = true; }
    size_t answersHeld() const { return held_.size(); }

    std::shared_ptr<WebFetch> fetch(const foundation::Url& url, WebFetchCompletion done) override {
        auto fetch = std::make_shared<Fetch>(std::move(done));
        fetch->size = picture_.size();
        std::weak_ptr<Fetch> weak = fetch;
        WebResponse response{url, 200, picture_};
        if (holding_) {
            held_.push_back(std::move(response));
            return fetch;
        }
        foundation::RunLoop::current().post([weak, response = std::move(response)]() mutable {
            if (auto f = weak.lock())
                if (auto done = std::move(f->done)) done(&response, "");
        });
        return fetch;
    }

private:
    struct Fetch final : WebFetch {
        explicit Fetch(WebFetchCompletion d) : done(std::move(d)) {}
        void cancel() override { done = nullptr; }
        // The body is held from the start, as a loader holds what came before it answers.
        uint64_t bytesReceived() const override { return done ? size : 0; }
        WebFetchCompletion done;
        uint64_t size = 0;
    };
    std::string picture_;
    bool holding_ = false;
    std::vector<WebResponse> held_;
};

// Ten camera photos of 4000x3000 (12 M pixels, 96 M the page) shown at 280x210 points: each
// takes the pixels it is shown at (1000x750 decoded, 560x420 shown on the screen), so all ten
// are shown however the page gives their size.
TEST(WebImagesPageBound, PhotosShownSmallAreChargedTheSizeTheyAreShownAt) {
    const std::vector<uint8_t> jpeg = formats::testing::jpegOf({255, 0, 0}, 4000, 3000);
    const std::string photo(jpeg.begin(), jpeg.end());
    const char* sizes[] = {"width=\"280\" height=\"210\" style=\"display:block\"", "style=\"display:block;width:280px\"",
                           "style=\"display:block;height:210px\"",
                           "style=\"display:block;width:92.1%\""};   // of the 320-point body's 304
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        testing::PicturePage page;
        std::string images;
        for (int i = 0; i < 10; ++i) {
            page.loader->add(testing::kBook + std::to_string(i) + ".jpg", photo);
            images += "<img src=\"" + std::to_string(i) + ".jpg\" " + size + " alt=\"照片\"/>";
        }
        page.web->setFrame({0, 0, 320, 2200});
        page.show(testing::page(images));
        const ImagePtr shown = testing::drawnSnapshot(*page.web, *page.web, page.time.loop());
        int redRows = 0;
        for (int y = 0; y < shown->pixelHeight(); ++y) redRows += shown->rgbaAt(100, y).r > 240 && shown->rgbaAt(100, y).g < 20;
        EXPECT_NEAR(redRows, 10 * 210, 10 * 2);
    }
}

// `jpeg` with comments after its start that make it `bytes` longer: a picture whose file is far
// larger than its pixels take decoded.
std::string withComments(const std::vector<uint8_t>& jpeg, size_t bytes) {
    std::string out(jpeg.begin(), jpeg.begin() + 2);
    while (bytes > 4) {
        const size_t length = std::min<size_t>(bytes - 2, 65535);   // the segment's, its own two bytes in
        out += "\xFF\xFE";
        out += char(length >> 8);
        out += char(length & 0xFF);
        out.append(length - 2, 'c');
        bytes -= length + 2;
    }
    return out.append(jpeg.begin() + 2, jpeg.end());
}

bool isRed(const Image::Rgba& p) { return p.r > 240 && p.g < 20 && p.b < 20; }

// The page's part in sight once the reader has scrolled to `offset` and the page is drawn there:
// drawn once, so that the page knows where the reader is, then again once it is all drawn.
ImagePtr shownAt(testing::PicturePage& page, double offset) {
    page.web->scrollView().setContentOffset({0, std::min(offset, page.web->scrollView().maximumContentOffset().y)});
    snapshotView(*page.web, 1, true);
    EXPECT_TRUE(testing::settle(*page.web, page.time.loop()));
    return testing::drawnSnapshot(*page.web, *page.web, page.time.loop());
}

// The rows of the part in sight that show a red picture at x.
double redRowsShare(const Image& shown, int x = 160) {
    int red = 0;
    for (int y = 0; y < shown.pixelHeight(); ++y) red += isRed(shown.rgbaAt(x, y));
    return double(red) / shown.pixelHeight();
}

// A chapter of 200 ordinary pictures (600 x 400) across the page at scale 2: 608 x 405 pixels
// each shown, 240,000 decoded, 48 M pixels in all, past the page's share. Those far behind the
// reader give theirs back to those the reader comes to, and are decoded again when the reader
// goes back: every picture is shown where the reader is, and none is left out.
TEST(WebImagesPageBound, EveryPictureOfALongChapterIsShownWhereTheReaderIs) {
    const testing::LoggedLines trouble("web view: image");   // decoded smaller, left out or broken
    testing::PicturePage page;
    const std::vector<uint8_t> jpeg = formats::testing::jpegOf({255, 0, 0}, 600, 400);
    std::string pictures;
    for (int i = 0; i < 200; ++i) {
        page.loader->add(testing::kBook + std::to_string(i) + ".jpg", std::string(jpeg.begin(), jpeg.end()));
        pictures += "<img src=\"" + std::to_string(i) + ".jpg\" style=\"display:block;width:100%\" alt=\"图\"/>";
    }
    page.show(testing::page(pictures));
    const double pictureHeight = std::round(304.0 * 400 / 600);
    EXPECT_NEAR(page.web->contentHeight(), 8 + 200 * pictureHeight + 8, 200);
    for (const double offset : {0.0, 15'000.0, 1e9, 20'000.0, 0.0}) {
        SCOPED_TRACE("at " + std::to_string(offset));
        EXPECT_GT(redRowsShare(*shownAt(page, offset)), 0.97);
    }
    // Fetched once each: their files are kept to decode them again.
    EXPECT_EQ(page.loader->requested.size(), 200u);
    EXPECT_EQ(trouble.lines, std::vector<std::string>{});
}

// A column of pictures, one a screen, and a reader somewhere along it: each picture shown at its
// own size, as many screens from sight as it lies from the reader.
class PicturesOneAScreen final : public web::WebImages::Page {
public:
    double reader = 0;                    // in screens from the top
    std::map<std::string, double> at;     // where each picture lies, by address

    web::WebImages::Shown shown(const foundation::Url&, image_decoders::PixelSize, bool) const override { return {}; }
    double screensFromSight(const std::string& url) const override {
        const auto it = at.find(url);
        return it == at.end() ? 0 : std::abs(it->second - reader);
    }
    void forEachPictureNearSight(double screens, const std::function<void(const std::string& url)>& each) const override {
        for (const auto& [url, place] : at)
            if (std::abs(place - reader) <= screens) each(url);
    }
    void sizesChanged() override {}
    void picturesChanged() override {}
};

// Pictures give their shares back farthest from where the reader is now: one the reader left far
// behind gives its share before one beside the reader, though that was the farthest when the page
// last looked for shares to take back.
TEST(WebImagesPageBound, SharesAreGivenBackFarthestFromWhereTheReaderIsNow) {
    const std::vector<uint8_t> square = formats::testing::jpegOf({255, 0, 0}, 1024, 1024);
    constexpr int kFilling = int(web::kMostPixelsPerPage / (1024 * 1024));   // the page's share
    testing::VirtualTime time;
    auto loader = std::make_shared<testing::TableLoader>();
    PicturesOneAScreen page;
    web::WebImages images(loader, &page);
    const auto address = [](int i) { return testing::kBook + std::to_string(i) + ".jpg"; };
    const auto settled = [&] {
        return foundation::testsupport::runInRealTime(time.loop(), [&] { return !images.isLoading(); }, testkit::seconds());
    };
    for (int i = 0; i <= kFilling; ++i) {
        loader->add(address(i), std::string(square.begin(), square.end()));
        page.at[address(i)] = i;
    }
    for (int i = 0; i < kFilling; ++i) images.request(*foundation::Url::parse(address(i)), true);
    ASSERT_TRUE(settled());
    // The last, below them all, finds the share taken, and none farther to give it back: it waits.
    images.request(*foundation::Url::parse(address(kFilling)), false);
    ASSERT_TRUE(settled());
    ASSERT_EQ(images.find(address(kFilling)), nullptr);
    // The reader goes down to it.
    page.reader = kFilling - 1;
    images.sightMoved();
    ASSERT_TRUE(settled());
    EXPECT_NE(images.find(address(kFilling)), nullptr);
    EXPECT_NE(images.find(address(kFilling - 1)), nullptr) << "beside the reader";
    EXPECT_EQ(images.find(address(0)), nullptr) << "the farthest behind";
}

// A picture far from sight that was decoded while there was room gives its share back to one in
// sight, though the page had looked for shares to take back before it came, and found none then.
TEST(WebImagesPageBound, APictureDecodedFarFromSightGivesItsShareToOneInSight) {
    const testing::LoggedLines leftOut("left out");
    const std::vector<uint8_t> square = formats::testing::jpegOf({255, 0, 0}, 1024, 1024);
    const std::vector<uint8_t> tall = formats::testing::jpegOf({255, 0, 0}, 1024, 2048);
    constexpr int kInSight = int(web::kMostPixelsPerPage / (1024 * 1024)) - 1;   // all but a square of the share
    testing::VirtualTime time;
    auto loader = std::make_shared<testing::TableLoader>();
    PicturesOneAScreen page;
    web::WebImages images(loader, &page);
    const auto settled = [&] {
        return foundation::testsupport::runInRealTime(time.loop(), [&] { return !images.isLoading(); }, testkit::seconds());
    };
    const auto comes = [&](const std::string& name, const std::vector<uint8_t>& picture, double screensDown) {
        loader->add(testing::kBook + name, std::string(picture.begin(), picture.end()));
        page.at[testing::kBook + name] = screensDown;
        images.request(*foundation::Url::parse(testing::kBook + name), screensDown == 0);
        EXPECT_TRUE(settled()) << name;
    };
    for (int i = 0; i < kInSight; ++i) comes(std::to_string(i) + ".jpg", square, 0);
    // Too large for what is left, and nothing is farther: it waits.
    comes("tall-far.jpg", tall, 50);
    // Small enough: decoded where it is.
    comes("far.jpg", square, 50);
    comes("in-sight.jpg", square, 0);
    EXPECT_NE(images.find(testing::kBook + "in-sight.jpg"), nullptr);
    EXPECT_EQ(images.find(testing::kBook + "far.jpg"), nullptr) << "given back";
    EXPECT_EQ(leftOut.lines, std::vector<std::string>{});
}

// Nine pictures of 2048 x 2048 shown at their size (4 M pixels each; eight fill the page's share).
// In sight together, the ninth is left out and shows its text. On a phone's screen, each is shown
// when the reader comes to it, the ninth and then, given back for it, the first: their files are
// so large that the page keeps one at most, and fetches the other again.
TEST(WebImagesPageBound, NineLargePicturesTakeTurnsWhereTheReaderIs) {
    const std::vector<uint8_t> square = formats::testing::jpegOf({255, 0, 0}, 2048, 2048);
    const std::string file = withComments(square, web::kMostBytesWaiting / 2 + (1 << 20));
    const auto nine = [&](testing::PicturePage& page) {
        std::string images;
        for (int i = 0; i < 9; ++i) {
            page.loader->add(testing::kBook + std::to_string(i) + ".jpg", file);
            images += "<img style=\"display:block\" src=\"" + std::to_string(i) + ".jpg\" alt=\"第" + std::to_string(i) + "张\"/>";
        }
        return testing::page(images);
    };
    const double whole = 8 + 9 * 2048 + 8;
    {
        SCOPED_TRACE("all in sight");
        testing::PicturePage page;
        page.web->setFrame({0, 0, 320, whole});
        // Laid out with every picture that came (a view so tall is never drawn whole: it takes
        // more tiles than a view keeps).
        page.web->loadHTMLString(nine(page), foundation::Url::parse(testing::kBook + "p.xhtml"));
        EXPECT_TRUE(foundation::testsupport::runInRealTime(page.time.loop(), [&] {
            page.web->layoutIfNeeded();
            return !page.web->isLoading() && !page.web->isLoadingImages();
        }, testkit::seconds()));
        EXPECT_GT(page.web->contentHeight(), whole - 2048 + 10);   // the ninth's text
        EXPECT_LT(page.web->contentHeight(), whole - 2048 + 100);  // and not its picture
    }
    SCOPED_TRACE("on a phone's screen");
    testing::PicturePage page;
    page.show(nine(page));
    EXPECT_EQ(page.web->contentHeight(), whole);
    EXPECT_GT(redRowsShare(*shownAt(page, 8 * 2048 + 8)), 0.97);
    EXPECT_GT(redRowsShare(*shownAt(page, 0)), 0.97);
    EXPECT_GT(page.loader->requested.size(), 9u);
}

// A picture taller than the screen, given back far from sight, is decoded again as the reader
// comes into it, however far above sight its top lies: nine of 2048 x 2048 shown at their size,
// the ninth left to wait (eight fill the page's share), the reader 1,200 points into it.
TEST(WebImagesPageBound, APictureTallerThanTheScreenIsShownWhereverTheReaderIsInIt) {
    const std::vector<uint8_t> square = formats::testing::jpegOf({255, 0, 0}, 2048, 2048);
    testing::PicturePage page;
    std::string images;
    for (int i = 0; i < 9; ++i) {
        page.loader->add(testing::kBook + std::to_string(i) + ".jpg", std::string(square.begin(), square.end()));
        images += "<img style=\"display:block\" src=\"" + std::to_string(i) + ".jpg\" alt=\"第" + std::to_string(i) + "张\"/>";
    }
    page.show(testing::page(images));
    EXPECT_GT(redRowsShare(*shownAt(page, 8 + 8 * 2048 + 1200)), 0.97);
}

// Eight photos of 3400 x 2300 whose size only the page's style gives (as wide as the page at
// most), 608 x 412 pixels each on the screen: each is decoded at the size its box was laid out
// at (a quarter, 850 x 575), not at its own (7.8 M pixels, four of which took the page's share).
TEST(WebImagesPageBound, PhotosSizedByStyleAreDecodedAtTheirBoxes) {
    const testing::LoggedLines trouble("web view: image");   // decoded smaller, left out or broken
    testing::PicturePage page;
    const std::vector<uint8_t> jpeg = formats::testing::jpegOf({255, 0, 0}, 3400, 2300);
    std::string photos = "<style>img { max-width: 100%; display: block }</style>";
    for (int i = 0; i < 8; ++i) {
        page.loader->add(testing::kBook + std::to_string(i) + ".jpg", std::string(jpeg.begin(), jpeg.end()));
        photos += "<img src=\"" + std::to_string(i) + ".jpg\" alt=\"照片\"/>";
    }
    page.web->setFrame({0, 0, 320, 8 + 8 * 206 + 8});
    page.show(testing::page(photos));
    EXPECT_NEAR(page.web->contentHeight(), 8 + 8 * 304.0 * 2300 / 3400 + 8, 8);
    EXPECT_GT(redRowsShare(*testing::drawnSnapshot(*page.web, *page.web, page.time.loop(), 2), 320), 0.97);
    EXPECT_EQ(trouble.lines, std::vector<std::string>{});
}

// 32 pictures of opaque noise, 3.6 MB each as packed, shown 64 points square: each
// body was copied into the decoding queue as it came, and every one of the page's waited there
// for the one worker at once (40 such pictures of 10.7 MB held 446 MB). The page lets wait no more
// than one picture may hold decoded, fetches the rest as the worker catches up, and shows them all.
TEST(WebImagesPageBound, PicturesWaitingForTheWorkerHoldNoMoreThanThePageLetsWait) {
    std::mt19937 random(7);
    formats::png_chunks::Bytes noise(size_t(1024) * 1024 * 4);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = i % 4 == 3 ? 255 : uint8_t(random());
    const formats::png_chunks::Bytes png = formats::png_chunks::RgbaPng(1024, 1024, noise);
    ASSERT_GT(png.size(), size_t(3) << 20);
    testing::VirtualTime time;
    auto web = std::make_shared<WebView>(Rect{0, 0, 320, 8 + 32 * 64 + 8});
    web->setLoader(std::make_shared<OnePictureLoader>(std::string(png.begin(), png.end())));
    std::string images;
    for (int i = 0; i < 32; ++i)
        images += "<img style=\"display:block\" width=\"64\" height=\"64\" src=\"" + std::to_string(i) + ".png\"/>";
    const auto peak = formats::testing::peakBytesDuring([&] {
        web->loadHTMLString(testing::page(images), foundation::Url::parse(testing::kBook + "p.xhtml"));
        EXPECT_TRUE(testing::settle(*web, time.loop()));
    });
    EXPECT_LT(peak.value_or(0), size_t(64) << 20);
    const ImagePtr shown = testing::drawnSnapshot(*web, *web, time.loop());
    for (int i = 0; i < 32; ++i) EXPECT_NEAR(shown->rgbaAt(40, 8 + 64 * i + 32).r, 127, 24) << i;
}

// The files of decoded pictures a page keeps, to decode them again, give their room to the
// pictures that come next, as their fetches start: kept, they would hold the page's bound a second
// time over while those come.
TEST(WebImagesPageBound, FilesKeptGiveTheirRoomToTheFetchesThatStart) {
    // Eight pixels square, in a file of 3 MB: ten such fill what a page lets wait.
    const std::vector<uint8_t> dot = formats::testing::jpegOf({255, 0, 0}, 8, 8);
    const std::string file = withComments(dot, size_t(3) << 20);
    testing::VirtualTime time;
    auto loader = std::make_shared<OnePictureLoader>(file);
    web::WebImages images(loader, nullptr);
    const auto askFor = [&](const std::string& host) {
        for (int i = 0; i < 9; ++i) images.request(*foundation::Url::parse(host + std::to_string(i) + ".jpg"), true);
    };
    const auto peak = formats::testing::peakBytesDuring([&] {
        // Nine come and are decoded: their files are kept, but for what the page lets wait.
        askFor("http://first.test/");
        ASSERT_TRUE(foundation::testsupport::runInRealTime(time.loop(), [&] { return !images.isLoading(); }, testkit::seconds()));
        // Eighteen more, on two hosts: as many start as the page lets wait, and hold their bodies.
        loader->holdAnswers();
        askFor("http://second.test/");
        askFor("http://third.test/");
        time.runUntilIdle();
    });
    EXPECT_GE(loader->answersHeld(), web::kMostBytesWaiting / file.size());
    EXPECT_LT(peak.value_or(0), web::kMostBytesWaiting + 2 * file.size());
}

}  // namespace
}  // namespace ui
