// Images the painters draw, read back as the engine reads them.
#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Painter.h"

namespace {

struct PngSource {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto& source = *static_cast<PngSource*>(closure);
    if (length > source.bytes.size() - source.at) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(source.bytes.begin() + std::ptrdiff_t(source.at), length, data);
    source.at += length;
    return CAIRO_STATUS_SUCCESS;
}

// Mean alpha (0-255) of the w x h level whose top row is y.
double meanAlpha(cairo_surface_t* image, int y, int w, int h) {
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    double sum = 0;
    for (int row = y; row < y + h; ++row)
        for (int x = 0; x < w; ++x) sum += double(reinterpret_cast<const uint32_t*>(data + row * stride)[x] >> 24);
    return sum / (w * h);
}

}  // namespace

// A road texture's smaller levels are what the map samples for roads a few pixels wide: each
// must cover as much as the first level does, or thin roads and rivers are drawn faint.
TEST(Painter, EveryLevelOfAMipAtlasCoversAsTheFirstDoes) {
    struct Case {
        const char* edge;
        const char* edgeWidth;
    };
    for (const Case c : {Case{"#FFFFFF", "0"}, Case{"#FFFFFF00", "4"}}) {
        SCOPED_TRACE(c.edge);
        packgen::DrawDecl draw;
        draw.names = {"road.png"};
        draw.width = 32;
        draw.height = 64;
        draw.painter = "ribbon";
        draw.attributes = {{"fill", "#FFFFFF"}, {"edge", c.edge}, {"edge-width", c.edgeWidth}, {"mip-atlas", ""}};
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(packgen::paintImage(draw, png, error)) << error;
        PngSource source{png};
        cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readPng, &source);
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
        const double first = meanAlpha(image, 0, 32, 32);
        int y = 32;
        for (int w = 16; w >= 1; y += w, w /= 2) {
            SCOPED_TRACE(w);
            EXPECT_NEAR(meanAlpha(image, y, w, w), first, 2.0);
        }
        cairo_surface_destroy(image);
    }
}

// The map filters its textures and blends them by straight alpha: a clear pixel beside a
// picture must carry the picture's colour, or the picture's edge fades out through black
// and darkens what lies under it. A road body with clear edges, at every level of its atlas.
TEST(Painter, ClearPixelsCarryTheColourOfThePictureBesideThem) {
    packgen::DrawDecl draw;
    draw.names = {"roadhat.png"};
    draw.width = 32;
    draw.height = 64;
    draw.painter = "ribbon";
    draw.attributes = {{"fill", "#3366CC"}, {"edge", "#3366CC00"}, {"edge-width", "4"}, {"mip-atlas", ""}};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(packgen::paintImage(draw, bytes, error)) << error;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()));
    png.format = PNG_FORMAT_RGBA;  // straight, as the engine's decoder gives it
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr));
    int clear = 0;
    for (int w = 32, y = 0, h = 32; w >= 1; y += h, w /= 2, h /= 2) {
        for (int row = y; row < y + h; ++row) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &rgba[(size_t(row) * 32 + size_t(x)) * 4];
                SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << row);
                clear += p[3] == 0 ? 1 : 0;
                // Faint pixels of the smaller levels lose a step or two to premultiplied storage.
                EXPECT_NEAR(p[0], 0x33, 2);
                EXPECT_NEAR(p[1], 0x66, 2);
                EXPECT_NEAR(p[2], 0xCC, 2);
            }
        }
    }
    EXPECT_GT(clear, 0);
}
