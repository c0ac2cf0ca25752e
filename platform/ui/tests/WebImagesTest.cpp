// Pictures of a page decode on the picture workers: one past what one may hold decoded comes
// smaller, shown at its size; none, however small its header says it is, is decoded on the main
// thread, where a small progressive JPEG of thousands of scans held every frame for seconds; a
// page of thousands of them shows each; and one that comes broken says why in the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include "PictureWorkerGate.h"
#include "WebImagesFixture.h"
#include "ui/Compositor.h"

namespace ui {
namespace {

TEST(WebImages, APictureTooLargeToHoldComesSmallerAtItsSize) {
    testing::PicturePage page;
    page.loader->add(testing::kBook + "large.png", testing::pngOf(Color::redColor(), {3000, 3000}));
    page.show(testing::page("<img style=\"display:block\" src=\"large.png\"/>"));
    EXPECT_NEAR(page.web->contentHeight(), 8 + 3000 + 8, 2);
    const ImagePtr shown = testing::drawnSnapshot(*page.web, *page.web, page.time.loop());
    EXPECT_EQ(shown->rgbaAt(160, 300).r, 255);
    EXPECT_EQ(shown->rgbaAt(160, 300).g, 0);
}

TEST(WebImages, NoPictureIsDecodedOnTheMainThread) {
    testing::PicturePage page;
    page.loader->add(testing::kBook + "small.png", testing::pngOf(Color::redColor(), {20, 20}));
    const auto showsPicture = [&] {
        const Image::Rgba at = snapshotView(*page.web, 1, true)->rgbaAt(8 + 10, 8 + 10);
        return at.r > 240 && at.g < 20;
    };
    testing::PictureWorkerGate gate;
    gate.occupyEveryWorker();
    page.web->loadHTMLString(testing::page("<img src=\"small.png\" width=\"20\" height=\"20\"/>"),
                             foundation::Url::parse(testing::kBook + "p.xhtml"));
    ASSERT_TRUE(foundation::testsupport::runInRealTime(page.time.loop(), [&] {
        page.web->layoutIfNeeded();
        return !page.web->isLoading() && !page.loader->requested.empty();
    }, testkit::seconds()));
    page.time.runUntilIdle();   // the picture's body arrives
    page.web->layoutIfNeeded();
    EXPECT_TRUE(page.web->isLoadingImages()) << "the picture waits for a worker";
    EXPECT_FALSE(showsPicture());
    gate.open();
    EXPECT_TRUE(testing::settle(*page.web, page.time.loop()));
    EXPECT_TRUE(showsPicture());
}

// A page of thousands of pictures is asked for a slice at a time, and each layout is told only
// of the pictures that ended since the one before: every one that came is laid out at its size,
// and every one that failed at none.
TEST(WebImages, APageOfThousandsOfPicturesIsLaidOutWithEachOfThem) {
    constexpr int kPictures = 2500, kEveryFailing = 7, kTall = 4;
    testing::PicturePage page;
    const std::string png = testing::pngOf(Color::redColor(), {8, kTall});
    std::string images;
    int came = 0;
    for (int i = 0; i < kPictures; ++i) {
        if (i % kEveryFailing != 0) {
            page.loader->add(testing::kBook + std::to_string(i) + ".png", png);
            ++came;
        }
        images += "<img style=\"display:block\" src=\"" + std::to_string(i) + ".png\"/>";
    }
    page.show(testing::page(images));
    EXPECT_EQ(page.loader->requested.size(), size_t(kPictures));
    EXPECT_NEAR(page.web->contentHeight(), 8 + came * kTall + 8, 1);
}

TEST(WebImages, APictureThatComesBrokenSaysWhyInTheLog) {
    struct Case {
        const char* file;
        const char* why;
    };
    const Case cases[] = {
        {"missing.png", "no such page"},   // the loader's own words
        {"gone.png", "the server answered HTTP 404"},
        {"text.png", "its bytes are no picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const testing::LoggedLines broken("is broken");
        testing::PicturePage page;
        page.loader->add(testing::kBook + "gone.png", "Not Found", 404);
        page.loader->add(testing::kBook + "text.png", "not a picture");
        page.show(testing::page(std::string("<p><img src=\"") + c.file + "\" alt=\"插图\"/></p>"));
        EXPECT_EQ(broken.lines, std::vector<std::string>{"web view: image " + testing::kBook + c.file + " is broken: " + c.why});
    }
}

}  // namespace
}  // namespace ui
