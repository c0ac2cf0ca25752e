#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ImageFixtures.h"
#include "formats/FlatJpegs.h"
#include "formats/HostileJpegs.h"
#include "formats/HostilePngs.h"
#include "formats/JpegGuard.h"
#include "formats/PeakMemory.h"
#include "vi/com/gdi/GDI_Bitmap.h"
#include "vi/com/gdi/VBitmap.h"
#include "vi/com/gdi/VOSJpeg.h"
#include "vi/com/gdi/VOSPng.h"
#include "vi/vos/VMem.h"

using namespace _tavin_vi;
using vitest::Bytes;
using vitest::PngImage;

namespace {

// The bitmap's pixel word at (x, y): 0xFF000000 | R << 16 | G << 8 | B, little-endian.
uint32_t Word(const GDI_Bitmap* b, int x, int y) {
    const unsigned char* p = b->pixels + y * b->stride + 4 * x;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Decoded {
    GDI_Bitmap* bitmap = nullptr;
    unsigned int size = 0;
    explicit Decoded(const Bytes& png) : size(unsigned(png.size())) { bitmap = DecodePngToBitmap(png.data(), &size); }
    ~Decoded() { GDI_DeleteBitmap(bitmap); }
};

struct Packed {
    Bytes pixels;
    unsigned int width = 0, height = 0, depth = 0;
    bool ok = false;
    explicit Packed(const Bytes& png) {
        unsigned int size = unsigned(png.size());
        unsigned char* out = DecodePngFromMemory(png.data(), &size, &width, &height, &depth);
        if (!out) return;
        ok = true;
        pixels.assign(out, out + size);
        CVMem::Deallocate(out);
    }
};

const PngImage kRgba = {3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                       {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};

TEST(ImageDecodeTest, RgbaPngGivesWordsAndAlphaPlane) {
    Decoded d(vitest::EncodePng(kRgba));
    ASSERT_NE(d.bitmap, nullptr);
    EXPECT_EQ(d.bitmap->width, 3);
    EXPECT_EQ(d.bitmap->height, 2);
    EXPECT_EQ(d.bitmap->stride, 12);
    EXPECT_EQ(d.bitmap->bitsPerPixel, 32);
    EXPECT_EQ(d.size, 12u * 2 + 6);
    EXPECT_EQ(Word(d.bitmap, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Word(d.bitmap, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(Word(d.bitmap, 2, 0), 0xFF0000FFu);
    EXPECT_EQ(Word(d.bitmap, 0, 1), 0xFF010203u);
    ASSERT_NE(d.bitmap->alpha, nullptr);
    EXPECT_EQ(Bytes(d.bitmap->alpha, d.bitmap->alpha + 6), (Bytes{255, 128, 0, 4, 8, 12}));

    Packed p(vitest::EncodePng(kRgba));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.depth, 32u);
    EXPECT_EQ(p.pixels, kRgba.rows);
}

TEST(ImageDecodeTest, PalettePng) {
    PngImage image = {4, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x23}, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}}};
    Decoded d(vitest::EncodePng(image));
    ASSERT_NE(d.bitmap, nullptr);
    EXPECT_EQ(Word(d.bitmap, 0, 0), 0xFF0A141Eu);
    EXPECT_EQ(Word(d.bitmap, 3, 0), 0xFF010203u);
    EXPECT_EQ(d.bitmap->alpha, nullptr);

    Packed p(vitest::EncodePng(image));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.depth, 24u);
    EXPECT_EQ(p.pixels, (Bytes{10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3}));
}

// The alpha plane of a decoded bitmap, or nothing.
Bytes AlphaOf(const GDI_Bitmap* b) {
    return b->alpha ? Bytes(b->alpha, b->alpha + b->width * b->height) : Bytes();
}

TEST(ImageDecodeTest, GrayPngs) {
    // Grey of 1, 2 and 4 bits: both decoders scale the samples to 0-255, so white is 255.
    struct Depth {
        int bits;
        Bytes row;  // samples 0, 1, ..., then the largest
        Bytes want;
    };
    const Depth depths[] = {{1, {0x40}, {0, 255, 0, 0}},
                            {2, {0x1B}, {0, 85, 170, 255}},
                            {4, {0x05, 0xAF}, {0, 85, 170, 255}}};
    for (const Depth& c : depths) {
        SCOPED_TRACE(c.bits);
        const Bytes png = vitest::EncodePng({4, 1, PNG_COLOR_TYPE_GRAY, c.bits, c.row});
        Decoded d(png);
        ASSERT_NE(d.bitmap, nullptr);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Word(d.bitmap, x, 0), 0xFF000000u | c.want[size_t(x)] * 0x010101u) << x;
        EXPECT_EQ(d.bitmap->alpha, nullptr);
        Packed p(png);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.depth, 24u);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(p.pixels[size_t(3 * x)], c.want[size_t(x)]) << x;
    }

    // Grey with alpha, of 8 and 16 bits: the grey (its high byte) and the alpha plane.
    struct Case {
        const char* name;
        PngImage image;
    };
    const Case withAlpha[] = {
        {"8 bits", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x12, 7, 200, 9}}},
        {"16 bits", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x12, 0x34, 0x07, 0xFF, 200, 1, 9, 0}}},
    };
    for (const Case& c : withAlpha) {
        SCOPED_TRACE(c.name);
        Decoded ga(vitest::EncodePng(c.image));
        ASSERT_NE(ga.bitmap, nullptr);
        EXPECT_EQ(Word(ga.bitmap, 0, 0), 0xFF121212u);
        EXPECT_EQ(Word(ga.bitmap, 1, 0), 0xFFC8C8C8u);
        EXPECT_EQ(AlphaOf(ga.bitmap), (Bytes{7, 9}));
    }
    Decoded wide(vitest::EncodePng({1, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34}}));
    ASSERT_NE(wide.bitmap, nullptr);
    EXPECT_EQ(Word(wide.bitmap, 0, 0), 0xFF121212u);
    EXPECT_EQ(wide.bitmap->alpha, nullptr);
}

TEST(ImageDecodeTest, TransparencyChunksGiveTheBitmapAnAlphaPlane) {
    // Palette entries with their own alpha (entries past the list stay opaque), and the one
    // transparent grey or RGB value, compared at the source's own depth.
    png_color_16 grey4{};
    grey4.gray = 5;
    png_color_16 grey16{};
    grey16.gray = 0x1234;
    png_color_16 rgb{};
    rgb.red = 1, rgb.green = 2, rgb.blue = 3;
    png_color_16 rgb16{};
    rgb16.red = 0x0102, rgb16.green = 0x0304, rgb16.blue = 0x0506;
    struct Case {
        const char* name;
        PngImage image;
        Bytes alpha;
    };
    const Case cases[] = {
        {"palette", {3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}, false, {0, 128}},
         {0, 128, 255}},
        {"grey of 4 bits", {3, 1, PNG_COLOR_TYPE_GRAY, 4, {0x50, 0x60}, {}, false, {}, &grey4}, {0, 255, 255}},
        {"grey of 16 bits", {3, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0x12, 0x35, 0, 0}, {}, false, {}, &grey16},
         {0, 255, 255}},
        {"RGB", {3, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 1, 2, 4, 0, 0, 0}, {}, false, {}, &rgb}, {0, 255, 255}},
        {"interlaced grey", {3, 1, PNG_COLOR_TYPE_GRAY, 8, {5, 6, 5}, {}, true, {}, &grey4}, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = vitest::EncodePng(c.image);
        Decoded d(png);
        ASSERT_NE(d.bitmap, nullptr);
        EXPECT_EQ(AlphaOf(d.bitmap), c.alpha);
        EXPECT_EQ(d.size, 12u + 3);
        Packed p(png);
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.depth, 32u);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p.pixels[size_t(4 * x + 3)], c.alpha[size_t(x)]) << x;
    }
    // 16-bit colour stays refused by the bitmap, with or without tRNS.
    const Bytes wide = vitest::EncodePng({1, 1, PNG_COLOR_TYPE_RGB, 16, {1, 2, 3, 4, 5, 6}, {}, false, {}, &rgb16});
    EXPECT_EQ(Decoded(wide).bitmap, nullptr);
}

TEST(ImageDecodeTest, InterlacedPngs) {
    PngImage gray = {11, 9, PNG_COLOR_TYPE_GRAY, 8, {}, {}, true};
    for (int i = 0; i < 11 * 9; ++i) gray.rows.push_back(static_cast<unsigned char>(i * 2));
    Decoded d(vitest::EncodePng(gray));
    ASSERT_NE(d.bitmap, nullptr);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x) {
            const uint32_t v = uint32_t((y * 11 + x) * 2);
            ASSERT_EQ(Word(d.bitmap, x, y), 0xFF000000u | v << 16 | v << 8 | v) << x << "," << y;
        }

    PngImage rgba = kRgba;
    rgba.interlaced = true;
    EXPECT_EQ(Decoded(vitest::EncodePng(rgba)).bitmap, nullptr);
    Packed p(vitest::EncodePng(rgba));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.pixels, kRgba.rows);
}

TEST(ImageDecodeTest, UnsupportedDepthTruncatedAndOversizedPngsFail) {
    const Bytes rgb16 = vitest::EncodePng({1, 1, PNG_COLOR_TYPE_RGB, 16, {1, 2, 3, 4, 5, 6}});
    EXPECT_EQ(Decoded(rgb16).bitmap, nullptr);
    EXPECT_EQ(Packed(rgb16).pixels, (Bytes{1, 3, 5}));

    PngImage big = {64, 64, PNG_COLOR_TYPE_RGB, 8, {}};
    for (int i = 0; i < 64 * 64 * 3; ++i) big.rows.push_back(static_cast<unsigned char>(std::rand()));
    const Bytes whole = vitest::EncodePng(big);
    for (size_t cut : {whole.size() / 2, size_t(40), size_t(8), size_t(3)}) {
        const Bytes truncated(whole.begin(), whole.begin() + long(cut));
        EXPECT_EQ(Decoded(truncated).bitmap, nullptr) << cut;
        EXPECT_FALSE(Packed(truncated).ok) << cut;
    }
    // Damage after the last row fails the image as it fails the packed decoder.
    Bytes noEnd(whole.begin(), whole.end() - 12);  // without the IEND chunk
    Bytes badCrc = whole;
    size_t lastData = 0;
    for (size_t at = 8; at + 8 <= whole.size(); at += 12 + png_get_uint_32(whole.data() + at))
        if (std::memcmp(whole.data() + at + 4, "IDAT", 4) == 0) lastData = at;
    ASSERT_GT(lastData, 0u);
    badCrc[lastData + 8 + png_get_uint_32(whole.data() + lastData)] ^= 0x01;
    for (const Bytes* damaged : {&noEnd, &badCrc}) {
        EXPECT_EQ(Decoded(*damaged).bitmap, nullptr);
        EXPECT_FALSE(Packed(*damaged).ok);
    }
    for (const Bytes& header : {vitest::PngHeaderOnly(60000, 60000), vitest::PngHeaderOnly(100000, 10)}) {
        EXPECT_EQ(Decoded(header).bitmap, nullptr);
        EXPECT_FALSE(Packed(header).ok);
    }
    unsigned int size = 0;
    EXPECT_EQ(DecodePngToBitmap(nullptr, &size), nullptr);
}

TEST(ImageDecodeTest, AncillaryChunksAreNeitherAllocatedForNorKept) {
    // libpng allocated and zeroed what a text, profile or unknown chunk claimed (a 1.7 GB claim
    // stalled or killed the program), and unpacked and kept compressed text that nothing reads:
    // a 771 KB file of a 1x1 picture and 100 such chunks took a gigabyte. Both decoders decode
    // the picture whole whatever honest chunks it carries, refuse claims past the data, and
    // hold little at any time.
    for (const formats::testing::HostilePng& c : formats::testing::hostilePngs()) {
        SCOPED_TRACE(c.name);
        const auto bitmapPeak = formats::testing::peakBytesDuring([&] {
            Decoded d(c.png);
            EXPECT_EQ(d.bitmap != nullptr, c.whole);
            if (d.bitmap) {
                EXPECT_EQ(AlphaOf(d.bitmap), (Bytes{255, 128, 0, 4, 8, 12}));
            }
        });
        const auto packedPeak = formats::testing::peakBytesDuring([&] {
            Packed p(c.png);
            EXPECT_EQ(p.ok, c.whole);
            if (p.ok) {
                EXPECT_EQ(p.pixels, formats::testing::pictureRgba());
            }
        });
        EXPECT_LT(bitmapPeak.value_or(0), formats::testing::kMostPeakBytes);
        EXPECT_LT(packedPeak.value_or(0), formats::testing::kMostPeakBytes);
    }
}

TEST(ImageDecodeTest, BitmapObjectLoadsOnce) {
    const Bytes png = vitest::EncodePng(kRgba);
    CVBitmap bitmap;
    EXPECT_EQ(bitmap.GetSize().width, 0);
    ASSERT_TRUE(bitmap.LoadFromPngData(png.data(), unsigned(png.size())));
    EXPECT_EQ(bitmap.GetSize().width, 3);
    EXPECT_EQ(bitmap.GetSize().height, 2);
    EXPECT_FALSE(bitmap.LoadFromPngData(png.data(), unsigned(png.size())));
    EXPECT_TRUE(bitmap.Destroy());
    EXPECT_FALSE(bitmap.Destroy());
    EXPECT_FALSE(bitmap.LoadFromPngData(png.data(), 10));
}

struct Jpeg {
    Bytes pixels;
    unsigned int width = 0, height = 0, bits = 0;
    bool ok = false;
    explicit Jpeg(const Bytes& data) {
        int size = int(data.size());
        unsigned char* out = DecodeJpegFromMemory(data.data(), &size, &width, &height, &bits);
        if (!out) return;
        ok = true;
        pixels.assign(out, out + size);
        CVMem::Deallocate(out);
    }
};

void ExpectNear(const Bytes& pixels, std::initializer_list<int> rgb, int tolerance) {
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_NEAR(int(pixels[i]), *(rgb.begin() + i % 3), tolerance) << i;
}

TEST(ImageDecodeTest, JpegGrayAndYCbCrDecodeToRgb) {
    Jpeg gray(vitest::EncodeJpeg(8, 4, 1, Bytes(32, 128)));
    ASSERT_TRUE(gray.ok);
    EXPECT_EQ(gray.width, 8u);
    EXPECT_EQ(gray.height, 4u);
    EXPECT_EQ(gray.bits, 24u);
    ASSERT_EQ(gray.pixels.size(), 8u * 4 * 3);
    ExpectNear(gray.pixels, {128, 128, 128}, 1);

    Bytes rgb;
    for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {200, 50, 20});
    Jpeg color(vitest::EncodeJpeg(16, 16, 3, rgb));
    ASSERT_TRUE(color.ok);
    EXPECT_EQ(color.bits, 24u);
    ASSERT_EQ(color.pixels.size(), 16u * 16 * 3);
    ExpectNear(color.pixels, {200, 50, 20}, 4);
}

TEST(ImageDecodeTest, JpegRefusals) {
    const Bytes gray(64 * 64, 90);
    EXPECT_FALSE(Jpeg(vitest::EncodeJpeg(64, 64, 1, gray, false)).ok);  // no JFIF marker

    const Bytes whole = vitest::EncodeJpeg(64, 64, 1, gray);
    EXPECT_FALSE(Jpeg(Bytes(whole.begin(), whole.begin() + long(whole.size() / 2))).ok);
    EXPECT_FALSE(Jpeg(Bytes(whole.begin(), whole.begin() + 12)).ok);
    // A library error (12-bit samples in the frame header) fails the image, not the process;
    // so does a frame header claiming 60000 x 60000 pixels.
    size_t frame = 0;
    while (frame + 8 < whole.size() && !(whole[frame] == 0xFF && whole[frame + 1] == 0xC0)) ++frame;
    ASSERT_LT(frame + 8, whole.size());
    Bytes precision = whole;
    precision[frame + 4] = 12;
    EXPECT_FALSE(Jpeg(precision).ok);
    Bytes huge = whole;
    huge[frame + 5] = huge[frame + 7] = 0xEA;
    huge[frame + 6] = huge[frame + 8] = 0x60;
    EXPECT_FALSE(Jpeg(huge).ok);
}

// A JPEG's scans and memory are bounded as every JPEG decoder of the program bounds them: as
// many scans as a file may have decode, one more is refused, and so is a megapixel refining one
// band 5,000 times (seconds of work); the largest picture the engine takes, progressive in CMYK
// (its coefficients kept whole), decodes within the bound of memory.
TEST(ImageDecodeTest, JpegScansAndMemoryAreBounded) {
    using namespace formats::testing;
    constexpr size_t MB = size_t(1) << 20;
    const JpegBytes small = jpegOf({128, 128, 128}, 64, 64, JpegKind::Subsampled, true);
    const JpegBytes megapixel = jpegOf({128, 128, 128}, 1024, 1024, JpegKind::Subsampled, true);
    const struct {
        const char* what;
        JpegBytes bytes;
        bool decoded;
        size_t mostPeakBytes;
    } cases[] = {
        {"as many scans as a file may have", withScans(small, formats::kMostJpegScans), true, 4 * MB},
        {"one scan more", withScans(small, formats::kMostJpegScans + 1), false, 4 * MB},
        {"a megapixel refining one band 5,000 times", withScans(megapixel, 5000), false, 16 * MB},
        {"4096 x 4096 progressive CMYK", flatJpeg({128, 128, 128}, 4096, 4096, JpegKind::Cmyk, JpegScans::Fewest), true,
         formats::jpegDecoderBytesFor(GDI_MaxImagePixels) + 4 * 4096 * 4096 + 4 * MB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool decoded = false;
        const auto peak = formats::testing::peakBytesDuring([&] { decoded = Jpeg(c.bytes).ok; });
        EXPECT_EQ(decoded, c.decoded);
        EXPECT_LT(peak.value_or(0), c.mostPeakBytes);
    }
}

// Small files claiming a picture their bytes cannot hold (or coded so that no bytes can bound it)
// are refused before the memory of what they claim is taken: a few hundred bytes claiming 4096 x
// 4096 were decoded into a grey picture, its coefficients (up to 128 MB) taken and all its blocks
// read first. The engine's own bound of pixels refuses those claiming more.
TEST(ImageDecodeTest, SmallJpegsClaimingWhatTheirBytesCannotHoldAreRefusedBeforeItsMemory) {
    for (const formats::testing::HostileJpeg& c : formats::testing::hostileJpegs()) {
        SCOPED_TRACE(c.name);
        bool decoded = true;
        const auto peak = formats::testing::peakBytesDuring([&] { decoded = Jpeg(c.jpeg).ok; });
        EXPECT_FALSE(decoded);
        EXPECT_LT(peak.value_or(0), formats::testing::kMostRefusingBytes);
    }
}

}  // namespace
