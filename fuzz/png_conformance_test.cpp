// The project's three PNG decoders (the engine's packed rows and bitmaps, the view layer's
// surfaces) against the reference decode of the generated conformance set. The bitmap
// refuses what its header says it refuses: 16-bit colour, and interlaced images other
// than 8-bit palette or grey. "png_conformance_test --write-set FOLDER" writes the files
// instead (seeds for the fuzz targets).
#include <cairo.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <filesystem>
#include <fstream>
#include <span>

#include "PngConformance.h"
#include "draw/ImageDecoders.h"
#include "vi/com/gdi/VOSPng.h"
#include "vi/vos/VMem.h"

using pngfuzz::Bytes;
using pngfuzz::ConformanceImage;

namespace {

// Builds the conformance set once, on first use. Every test and WriteSet share this vector, so the
// reference images are generated only once per process.
const std::vector<ConformanceImage>& Set() {
    static const std::vector<ConformanceImage> set = pngfuzz::ConformanceSet();
    return set;
}

// Premultiplies a channel by alpha, rounding to nearest. For example, c=200 and a=128 give
// (25600+127)/255 = 100, and c=255 and a=255 give 255.
uint8_t Premultiplied(uint8_t c, uint8_t a) { return uint8_t((c * a + 127) / 255); }

TEST(PngConformance, PackedRowsMatchTheReference) {
    for (const ConformanceImage& image : Set()) {
        SCOPED_TRACE(image.name);
        unsigned size = unsigned(image.png.size()), width = 0, height = 0, depth = 0;
        // size goes in as the PNG's length and comes back as the length of the returned pixel
        // buffer. depth comes back as bits per pixel.
        unsigned char* pixels = _tavin_vi::DecodePngFromMemory(image.png.data(), &size, &width, &height, &depth);
        ASSERT_NE(pixels, nullptr);
        const Bytes got(pixels, pixels + size);
        _tavin_vi::CVMem::Deallocate(pixels);
        ASSERT_EQ(width, image.width);
        ASSERT_EQ(height, image.height);
        // Packed rows carry alpha only when the image has it. That means 3 channels and 24 bits
        // without alpha, or 4 channels and 32 bits with it.
        const unsigned channels = image.HasAlpha() ? 4 : 3;
        ASSERT_EQ(depth, channels * 8);
        ASSERT_EQ(got.size(), size_t(width) * height * channels);
        // The reference is always RGBA with 4 bytes per pixel. With three channels, only the first
        // three bytes of each reference pixel are compared.
        for (size_t p = 0; p < size_t(width) * height; ++p)
            for (unsigned c = 0; c < channels; ++c)
                ASSERT_EQ(got[p * channels + c], image.rgba[p * 4 + c]) << "pixel " << p << " channel " << c;
    }
}

TEST(PngConformance, BitmapsMatchTheReference) {
    int decoded = 0;
    for (const ConformanceImage& image : Set()) {
        SCOPED_TRACE(image.name);
        // Bits per pixel decide refusal. 16-bit RGBA gives 64, above 32, so it is refused.
        // Interlaced 8-bit RGB gives 24, not 8, so it is refused too. Non-interlaced 8-bit RGB is
        // decoded.
        const int pixelDepth = image.bitDepth * image.Channels();
        const bool refused = pixelDepth > 32 || (image.interlaced && pixelDepth != 8);
        unsigned size = unsigned(image.png.size());
        _tavin_vi::GDI_Bitmap* bitmap = _tavin_vi::DecodePngToBitmap(image.png.data(), &size);
        if (refused) {
            EXPECT_EQ(bitmap, nullptr);
            // Released here as well, so a bitmap returned for a refused image does not outlive the
            // test.
            _tavin_vi::GDI_DeleteBitmap(bitmap);
            continue;
        }
        ASSERT_NE(bitmap, nullptr);
        ++decoded;
        // Alpha is a separate plane of one byte per pixel, indexed by image width rather than
        // stride. It is present exactly when the image has alpha.
        EXPECT_EQ(bitmap->alpha != nullptr, image.HasAlpha());
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) {
                const uint8_t* word = bitmap->pixels + size_t(y) * bitmap->stride + 4 * size_t(x);
                const uint8_t* want = &image.rgba[(size_t(y) * image.width + x) * 4];
                const uint8_t alpha = bitmap->alpha ? bitmap->alpha[size_t(y) * image.width + x] : 255;
                // Colour words are stored as blue, green, red, then 0xFF, and are not
                // premultiplied, because alpha lives in its own plane.
                ASSERT_EQ(Bytes(word, word + 4), (Bytes{want[2], want[1], want[0], 0xFF})) << x << "," << y;
                ASSERT_EQ(alpha, want[3]) << x << "," << y;
            }
        _tavin_vi::GDI_DeleteBitmap(bitmap);
    }
    // Stops the test from passing with a decoder that refuses everything: more than half of the
    // set must decode.
    EXPECT_GT(decoded, int(Set().size()) / 2);
}

TEST(PngConformance, ViewSurfacesMatchTheReference) {
    for (const ConformanceImage& image : Set()) {
        SCOPED_TRACE(image.name);
        cairo_surface_t* surface = ui::image_decoders::decodePng(std::span<const uint8_t>(image.png));
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(uint32_t(cairo_image_surface_get_width(surface)), image.width);
        ASSERT_EQ(uint32_t(cairo_image_surface_get_height(surface)), image.height);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) {
                // ARGB32: a native-endian word of premultiplied colour.
                const uint8_t* p = data + size_t(y) * size_t(stride) + 4 * size_t(x);
                // Reassembles the 32-bit word from bytes in machine order, so alpha ends up in the
                // top byte on either endianness.
                const uint32_t word = std::endian::native == std::endian::little
                                          ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                                          : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
                const uint8_t* want = &image.rgba[(size_t(y) * image.width + x) * 4];
                const uint8_t a = want[3];
                // The expected word has alpha in the top byte, then premultiplied red, green and
                // blue. A fully transparent pixel therefore expects 0.
                const uint32_t expected = uint32_t(a) << 24 | uint32_t(Premultiplied(want[0], a)) << 16 |
                                          uint32_t(Premultiplied(want[1], a)) << 8 | Premultiplied(want[2], a);
                ASSERT_EQ(word, expected) << x << "," << y;
            }
        cairo_surface_destroy(surface);
    }
}

// Creates the folder and its parents, then writes each image's encoded bytes to a file named after
// the image with ".png" added.
int WriteSet(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const ConformanceImage& image : Set())
        std::ofstream(folder / (image.name + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.png.data()), std::streamsize(image.png.size()));
    std::printf("wrote %zu files to %s\n", Set().size(), folder.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed the flags it recognises, so argc counts only the program
    // name, the option and the folder.
    if (argc == 3 && std::string(argv[1]) == "--write-set") return WriteSet(argv[2]);
    return RUN_ALL_TESTS();
}
