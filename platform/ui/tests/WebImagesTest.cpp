// A picture past what one may hold decoded: decoded smaller on a worker thread, shown at its size.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ui
