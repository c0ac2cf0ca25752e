// Hostile JPEGs, made here from small honest ones: progressive files of hundreds or thousands of
// scans, and headers claiming 8192 x 8192 pixels over a few hundred bytes, in full colour, CMYK
// and subsampled. Each is refused, or decoded, within the decoder's bounds of scans and memory;
// and a picture just within the memory bound is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "JpegFiles.h"
#include "draw/ImageDecoders.h"
#include "formats/PeakMemory.h"
#include "ui/Image.h"

namespace ui {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::JpegKind;

// Mid grey, progressive: its scans after the first are runs of empty blocks, a few bytes each.
Bytes greyJpeg(int width, int height, JpegKind kind) {
    return testing::jpegOf({128, 128, 128, 255}, width, height, kind, true);
}

// Where each scan lies: from its SOS marker to the marker after its data.
struct Span {
    size_t begin, end;
};
std::vector<Span> scansOf(const Bytes& jpeg) {
    std::vector<Span> scans;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xD9) break;
        const size_t segmentEnd = at + 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (marker != 0xDA) {
            at = segmentEnd;
            continue;
        }
        // Entropy-coded data: a 0xFF in it is followed by 0 (a stuffed byte) or a restart marker.
        size_t end = segmentEnd;
        while (end + 1 < jpeg.size() && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0)) ++end;
        scans.push_back({at, end});
        at = end;
    }
    return scans;
}

// The file with its last scan repeated until it has `count` scans: the repeats refine nothing.
Bytes withScans(const Bytes& jpeg, int count) {
    const std::vector<Span> scans = scansOf(jpeg);
    const auto lastBegin = jpeg.begin() + std::ptrdiff_t(scans.back().begin);
    const auto lastEnd = jpeg.begin() + std::ptrdiff_t(scans.back().end);
    Bytes out(jpeg.begin(), lastEnd);
    for (int i = int(scans.size()); i < count; ++i) out.insert(out.end(), lastBegin, lastEnd);
    out.insert(out.end(), lastEnd, jpeg.end());
    return out;
}

// The file with its frame header claiming `width` x `height` pixels, its data as it was.
Bytes claiming(Bytes jpeg, uint16_t width, uint16_t height) {
    for (size_t at = 2; at + 9 <= jpeg.size();) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[at + 5] = uint8_t(height >> 8), jpeg[at + 6] = uint8_t(height);
            jpeg[at + 7] = uint8_t(width >> 8), jpeg[at + 8] = uint8_t(width);
            return jpeg;
        }
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST(JpegDecodeBounds, HostileFilesAreRefusedOrDecodedWithinTheirBounds) {
    constexpr size_t MB = size_t(1) << 20;
    const Bytes small = greyJpeg(64, 64, JpegKind::Subsampled);
    const Bytes megapixel = greyJpeg(1024, 1024, JpegKind::Subsampled);
    // 98,304 blocks: 341 scans read them kMostJpegScanBlocks times.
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
        {"64 x 64 of as many scans as a file may have", withScans(small, image_decoders::kMostJpegScans), true, 4 * MB},
        {"64 x 64 of one scan more", withScans(small, image_decoders::kMostJpegScans + 1), false, 4 * MB},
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
