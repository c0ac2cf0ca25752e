// A page's pictures within its bound of decoded pixels: those shown smaller than they are charged
// the size shown; once the page holds its most, the next is left out and shows its text. The
// decoding threads are checked by the large-picture test; this one holds 128 MB of pictures, too
// heavy for the thread checker on a busy machine.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "WebImagesFixture.h"
#include "formats/HostileJpegs.h"
#include "formats/PeakMemory.h"
#include "formats/PngChunks.h"
#include "ui/Compositor.h"

namespace ui {
namespace {

// Answers every fetch with a copy of its one picture on the next turn of the run loop, as a
// loader over the network brings each body anew.
class OnePictureLoader final : public WebLoader {
public:
    explicit OnePictureLoader(std::string picture) : picture_(std::move(picture)) {}

    std::shared_ptr<WebFetch> fetch(const foundation::Url& url, WebFetchCompletion done) override {
        auto fetch = std::make_shared<Fetch>(std::move(done));
        fetch->size = picture_.size();
        std::weak_ptr<Fetch> weak = fetch;
        foundation::RunLoop::current().post([weak, response = WebResponse{url, 200, picture_}]() mutable {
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

TEST(WebImagesPageBound, EightLargePicturesFillThePageAndTheNinthShowsItsText) {
    testing::PicturePage page;
    const std::string square = testing::pngOf(Color::redColor(), {2048, 2048});
    std::string images;
    for (int i = 0; i < 9; ++i) {
        page.loader->add(testing::kBook + std::to_string(i) + ".png", square);
        images += "<img style=\"display:block\" src=\"" + std::to_string(i) + ".png\" alt=\"第" + std::to_string(i) + "张\"/>";
    }
    page.show(testing::page(images));
    const double withoutLast = 8 + 8 * 2048 + 8;
    EXPECT_GT(page.web->contentHeight(), withoutLast + 10);    // the ninth's text
    EXPECT_LT(page.web->contentHeight(), withoutLast + 100);   // and not its picture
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

}  // namespace
}  // namespace ui
