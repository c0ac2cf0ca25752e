// What a decode is told to hold, from the picture's header, against what it holds: never less
// (the picture workers' budget rests on it), and not much more (a budget spent on nothing holds
// pictures back). The largest decode the per-picture bounds let through fits the budget, with
// little room to spare; a header claiming more is refused.
#include "ui/PictureDecoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "draw/ImageDecoders.h"
#include "formats/FlatJpegs.h"
#include "formats/HostileJpegs.h"
#include "formats/PeakMemory.h"
#include "formats/PngChunks.h"
#include "ui/Image.h"

namespace ui {
namespace {

using Bytes = std::vector<uint8_t>;
using formats::testing::jpegOf;
using formats::testing::JpegKind;
constexpr uint64_t MB = uint64_t(1) << 20;

TEST(DecodeMemory, WhatADecodeIsToldToHoldCoversWhatItHolds) {
    const struct {
        const char* what;
        Bytes bytes;
        std::optional<Size> shown = std::nullopt;
    } cases[] = {
        {"a thumbnail", jpegOf({10, 20, 30}, 64, 64)},
        {"baseline, subsampled", jpegOf({10, 20, 30}, 1024, 768)},
        {"baseline, subsampled, shown at an eighth", jpegOf({10, 20, 30}, 1024, 768), Size{128, 96}},
        {"a panorama in CMYK", jpegOf({10, 20, 30}, 16384, 32, JpegKind::Cmyk)},
        {"progressive, subsampled", jpegOf({10, 20, 30}, 1024, 768, JpegKind::Subsampled, true)},
        {"progressive, full colour, shown at an eighth", jpegOf({10, 20, 30}, 1024, 768, JpegKind::FullColour, true),
         Size{128, 96}},
        {"progressive CMYK", jpegOf({10, 20, 30}, 768, 768, JpegKind::Cmyk, true)},
        {"a PNG", formats::png_chunks::GreyPng(1024, 768, 99)},
        {"a PNG shrunk as it is read", formats::png_chunks::GreyPng(4096, 512, 99), Size{512, 64}},
        {"a wide PNG", formats::png_chunks::GreyPng(16000, 64, 99)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t told = memoryToDecode(c.bytes, UINT64_MAX, c.shown);
        ImagePtr image;
        const auto peak = formats::testing::peakBytesDuring([&] { image = Image::fromBytes(c.bytes, 1, UINT64_MAX, c.shown); });
        ASSERT_TRUE(image);
        EXPECT_GE(told, 4 * uint64_t(image->pixelWidth()) * image->pixelHeight());
        if (!peak) continue;   // measured in the sanitizer builds only
        EXPECT_GE(told, *peak);
        EXPECT_LE(told, *peak + 4 * MB);
    }
}

TEST(DecodeMemory, TheBudgetHoldsTheLargestDecodeTheBoundsLetThroughAndNoMore) {
    // Headers alone: what a decode of the picture they tell is told to hold. The largest picture
    // the bounds let through, progressive in CMYK, keeps 512 MB of coefficients whatever size it
    // is shown at.
    const auto cmyk = [](int width, int height) {
        return formats::testing::flatJpeg({128, 128, 128}, width, height, JpegKind::Cmyk, formats::testing::JpegScans::Fewest);
    };
    const uint64_t largest = memoryToDecode(cmyk(8192, 8192));
    EXPECT_GT(largest, image_decoders::kMostJpegDecoderBytes);
    EXPECT_LE(largest, image_decoders::kPictureWorkersBudget);
    EXPECT_LE(image_decoders::kPictureWorkersBudget, largest + 8 * MB);
    // A 50 MP photo's, in full colour and in CMYK.
    EXPECT_LE(memoryToDecode(formats::testing::flatJpeg({128, 128, 128}, 8660, 5773, JpegKind::FullColour,
                                                        formats::testing::JpegScans::Fewest)),
              image_decoders::kPictureWorkersBudget);
    EXPECT_LE(memoryToDecode(cmyk(8660, 5773)), image_decoders::kPictureWorkersBudget);
    Bytes png = formats::png_chunks::SignatureAndHeader(8192, 8192, formats::png_chunks::kGreyColour);
    formats::png_chunks::AppendChunk(png, "IEND", nullptr, 0);
    EXPECT_LE(memoryToDecode(png), image_decoders::kPictureWorkersBudget);
    // Nothing for bytes refused on their header: past the largest picture, or claiming more
    // blocks than the bytes can hold.
    EXPECT_EQ(memoryToDecode(cmyk(8192, 8193)), 0u);
    EXPECT_EQ(memoryToDecode(formats::testing::claiming(jpegOf({128, 128, 128}, 16, 16, JpegKind::Cmyk, true), 8192, 8192)), 0u);
    EXPECT_EQ(memoryToDecode(Bytes{0xFF, 0xD8, 0xFF}), 0u);
}

}  // namespace
}  // namespace ui
