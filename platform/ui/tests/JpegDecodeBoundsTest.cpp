// Hostile JPEGs, made here from small honest ones: progressive files of hundreds or thousands of
// scans, and headers claiming 8192 x 8192 pixels over a few hundred bytes, in full colour, CMYK
// and subsampled. Each is refused, or decoded, within the decoder's bounds of scans and memory;
// and a picture just within the memory bound is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "draw/ImageDecoders.h"
#include "formats/HostileJpegs.h"
#include "formats/PeakMemory.h"
#include "ui/Image.h"

namespace ui {
namespace {

using formats::testing::claiming;
using formats::testing::JpegKind;
using formats::testing::scansOf;
using formats::testing::withScans;
using Bytes = formats::testing::JpegBytes;

// Mid grey, progressive: its scans after the first are runs of empty blocks, a few bytes each.
Bytes greyJpeg(int width, int height, JpegKind kind) {
    return formats::testing::jpegOf({128, 128, 128}, width, height, kind, true);
}

TEST(JpegDecodeBounds, HostileFilesAreRefusedOrDecodedWithinTheirBounds) {
    constexpr size_t MB = size_t(1) << 20;
    const Bytes small = greyJpeg(64, 64, JpegKind::Subsampled);
    const Bytes megapixel = greyJpeg(1024, 1024, JpegKind::Subsampled);
    // 98,304 blocks: 341 scans read them formats::kMostJpegScanBlocks times.
    const Bytes large = greyJpeg(2048, 2048, JpegKind::Subsampled);
    ASSERT_EQ(scansOf(small).size(), 10u);
    ASSERT_EQ(scansOf(withScans(small, 40)).size(), 40u);
    const struct {
        const char* what;
        Bytes bytes;
        bool decoded;
        size_t mostPeakBytes;
        std::optional<Size> shown = std::nullopt;
    } cases[] = {
        {"64 x 64 of as many scans as a file may have", withScans(small, formats::kMostJpegScans), true, 4 * MB},
        {"64 x 64 of one scan more", withScans(small, formats::kMostJpegScans + 1), false, 4 * MB},
        {"1024 x 1024 refining one band 5,000 times", withScans(megapixel, 5000), false, 16 * MB},
        {"2048 x 2048 of more scans than its blocks allow", withScans(large, 342), false, 32 * MB},
        {"2048 x 2048 of its own ten scans", large, true, 40 * MB},
        {"a few hundred bytes claiming 8192 x 8192 in full colour (401 MB of coefficients)",
         claiming(greyJpeg(16, 16, JpegKind::FullColour), 8192, 8192), false, 4 * MB},
        {"claiming 8192 x 8192 in CMYK (536 MB)", claiming(greyJpeg(16, 16, JpegKind::Cmyk), 8192, 8192), false, 4 * MB},
        {"claiming 8192 x 8192 subsampled (201 MB)", claiming(small, 8192, 8192), false, 4 * MB},
        // The largest picture one decode may hold, in the kind that keeps the most: all of its
        // coefficients (128 MB) within the bound, whatever the size it is shown at.
        {"4096 x 4096 in CMYK shown at 400 x 300", greyJpeg(4096, 4096, JpegKind::Cmyk), true,
         image_decoders::kMostJpegDecoderBytes + 4 * MB, Size{400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImagePtr image;
        const auto peak =
            formats::testing::peakBytesDuring([&] { image = Image::fromBytes(c.bytes, 1, UINT64_MAX, c.shown); });
        EXPECT_EQ(image != nullptr, c.decoded);
        EXPECT_LT(peak.value_or(0), c.mostPeakBytes);
        if (!image) continue;
        const auto grey = image->rgbaAt(image->pixelWidth() / 2, image->pixelHeight() - 1);
        EXPECT_NEAR(grey.r, 128, 2);
        EXPECT_NEAR(grey.g, 128, 2);
        EXPECT_NEAR(grey.b, 128, 2);
    }
}

}  // namespace
}  // namespace ui
