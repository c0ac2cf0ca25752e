// A page's pictures within its bound of decoded pixels: those shown smaller than they are charged
// the size shown; once the page holds its most, the next is left out and shows its text. The
// decoding threads are checked by the large-picture test; this one holds 128 MB of pictures, too
// heavy for the thread checker on a busy machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <string>
#include <vector>

#include "WebImagesFixture.h"
#include "ui/Compositor.h"

namespace ui {
namespace {

// A JPEG file of one colour: a camera photo's pixels in few bytes.
std::string jpegOf(Image::Rgba colour, int width, int height) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row;
    for (int x = 0; x < width; ++x)
        for (const int component : {colour.r, colour.g, colour.b}) row.push_back(static_cast<unsigned char>(component));
    JSAMPROW rows[] = {row.data()};
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

// Ten camera photos of 4000x3000 (12 M pixels, 96 M the page) shown at 280x210 points: each
// takes the pixels it is shown at (1000x750 decoded, 560x420 shown on the screen), so all ten
// are shown however the page gives their size.
TEST(WebImagesPageBound, PhotosShownSmallAreChargedTheSizeTheyAreShownAt) {
    const std::string photo = jpegOf({255, 0, 0, 255}, 4000, 3000);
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
        const ImagePtr shown = snapshotView(*page.web, 1, true);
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

}  // namespace
}  // namespace ui
