// A page's pictures within its bound of decoded pixels: once it holds its most, the next is left
// out and shows its text. The decoding threads are checked by the large-picture test; this one
// holds 128 MB of pictures, too heavy for the thread checker on a busy machine.
#include <gtest/gtest.h>

#include <string>

#include "WebImagesFixture.h"

namespace ui {
namespace {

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

}  // namespace
}  // namespace ui
