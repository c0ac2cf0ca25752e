// JPEGs at the decoder's bounds. The largest photos cameras and editors write (48 MP, progressive
// or not, subsampled to CMYK) are shown, taking no more memory than the picture workers are told.
// Hostile ones made here from small honest ones are refused, and said to be: small files claiming
// a picture their bytes cannot hold, before they take its memory; progressive files of hundreds
// or thousands of scans, within the decoder's bounds of scans and memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <foundation/Log.h>

#include "draw/ImageDecoders.h"
#include "formats/FlatJpegs.h"
#include "formats/HostileJpegs.h"
#include "formats/PeakMemory.h"
#include "ui/Image.h"
#include "ui/PictureDecoding.h"

namespace ui {
namespace {

using formats::testing::claiming;
using formats::testing::flatJpeg;
using formats::testing::JpegColour;
using formats::testing::JpegKind;
using formats::testing::JpegScans;
using formats::testing::scansOf;
using formats::testing::withScans;
using Bytes = formats::testing::JpegBytes;
constexpr size_t kMegabyte = size_t(1) << 20;

// Mid grey, progressive: its scans after the first are runs of empty blocks, a few bytes each.
Bytes greyJpeg(int width, int height, JpegKind kind) {
    return formats::testing::jpegOf({128, 128, 128}, width, height, kind, true);
}

void expectColour(const Image& image, JpegColour colour) {
    const auto pixel = image.rgbaAt(image.pixelWidth() / 2, image.pixelHeight() - 1);
    EXPECT_NEAR(pixel.r, colour.r, 2);
    EXPECT_NEAR(pixel.g, colour.g, 2);
    EXPECT_NEAR(pixel.b, colour.b, 2);
}

// The lines the program logs while it runs.
class LogLines {
public:
    LogLines() : previous_(foundation::log::setSink([this](foundation::log::Level, std::string_view line) {
        lines_.emplace_back(line);
    })) {}
    ~LogLines() { foundation::log::setSink(previous_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    bool has(const std::string& part) const {
        for (const auto& line : lines_)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    foundation::log::Sink previous_;
};

// Before, every progressive one was refused: its coefficients (128 bytes a block of each
// component, whatever size it is shown at) passed what libjpeg was let hold, and a CMYK one of
// 48 MP read more blocks than its scans were allowed. A flat picture is the smallest a photo of
// its size can be: one in the fewest bytes any Huffman-coded file may hold (a bit a block) is
// shown too. The 48 MP one in full colour is decoded whole on the picture workers
// (PictureDecodingTest).
TEST(JpegDecodeBounds, TheLargestPhotosCamerasAndEditorsWriteAreShown) {
    const JpegColour sky{90, 140, 200};
    const std::optional<Size> shown = Size{1000, 750};
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"48 MP baseline, subsampled", formats::testing::jpegOf(sky, 8000, 6000)},
        {"48 MP progressive, subsampled, in a bit a block", flatJpeg(sky, 8000, 6000, JpegKind::Subsampled, JpegScans::Fewest)},
        {"48 MP progressive CMYK in libjpeg's 18 scans", flatJpeg(sky, 8000, 6000, JpegKind::Cmyk)},
        {"24 MP progressive YCCK", flatJpeg(sky, 6000, 4000, JpegKind::Ycck)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t told = memoryToDecode(c.bytes, UINT64_MAX, shown);
        EXPECT_LE(told, image_decoders::kPictureWorkersBudget);
        ImagePtr image;
        const auto peak = formats::testing::peakBytesDuring([&] { image = Image::fromBytes(c.bytes, 1, UINT64_MAX, shown); });
        ASSERT_TRUE(image);
        EXPECT_GE(image->pixelWidth(), 1000);
        EXPECT_LE(peak.value_or(0), told);
        expectColour(*image, sky);
    }
}

TEST(JpegDecodeBounds, SmallFilesClaimingWhatTheirBytesCannotHoldAreRefusedBeforeItsMemoryAndSaidTo) {
    // Both sides of the bound of bytes: a file in a bit a block claiming twice its blocks is let
    // through, and ends where its data does; one claiming eight times as many is refused on its
    // header.
    const Bytes fewest = flatJpeg({128, 128, 128}, 256, 256, JpegKind::Grey, JpegScans::Fewest);
    std::vector<formats::testing::HostileJpeg> cases = formats::testing::hostileJpegs();
    cases.push_back({"a bit a block, claiming twice its blocks", claiming(fewest, 512, 256), "premature end of data segment"});
    cases.push_back({"a bit a block, claiming eight times its blocks", claiming(fewest, 1024, 512), "cannot hold the picture's"});
    ASSERT_TRUE(Image::fromBytes(fewest));
    LogLines log;
    for (const auto& c : cases) {
        for (const std::optional<Size> shown : {std::optional<Size>(), std::optional<Size>(Size{400, 300})}) {
            SCOPED_TRACE(c.name + (shown ? ", shown at 400 x 300" : ""));
            log.clear();
            ImagePtr image;
            const auto peak =
                formats::testing::peakBytesDuring([&] { image = Image::fromBytes(c.jpeg, 1, UINT64_MAX, shown); });
            EXPECT_FALSE(image);
            EXPECT_LT(peak.value_or(0), formats::testing::kMostRefusingBytes);
            EXPECT_TRUE(log.has("a JPEG refused: ")) << c.reason;
            EXPECT_TRUE(log.has(c.reason)) << c.reason;
        }
    }
}

TEST(JpegDecodeBounds, FilesOfManyScansAreRefusedOrDecodedWithinTheirBounds) {
    const Bytes small = greyJpeg(64, 64, JpegKind::Subsampled);
    const Bytes megapixel = greyJpeg(1024, 1024, JpegKind::Subsampled);
    // Its last scan reads 131,072 blocks: 256 of them read formats::kMostJpegScanBlocks.
    const Bytes large = greyJpeg(4096, 2048, JpegKind::Subsampled);
    ASSERT_EQ(scansOf(small).size(), 10u);
    ASSERT_EQ(scansOf(withScans(small, 40)).size(), 40u);
    const struct {
        const char* what;
        Bytes bytes;
        bool decoded;
        size_t mostPeakBytes;
        const char* reason;
    } cases[] = {
        {"64 x 64 of as many scans as a file may have", withScans(small, formats::kMostJpegScans), true, 4 * kMegabyte, nullptr},
        {"64 x 64 of one scan more", withScans(small, formats::kMostJpegScans + 1), false, 4 * kMegabyte, "more than 500 scans"},
        {"1024 x 1024 refining one band 5,000 times", withScans(megapixel, 5000), false, 16 * kMegabyte, "more than 500 scans"},
        // Its coefficients (24 MB), and the picture once they are read (32 MB).
        {"4096 x 2048 of more scans than its blocks allow", withScans(large, 300), false, 64 * kMegabyte, "M blocks in all"},
        {"4096 x 2048 of its own ten scans", large, true, 64 * kMegabyte, nullptr},
    };
    LogLines log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        ImagePtr image;
        const auto peak = formats::testing::peakBytesDuring([&] { image = Image::fromBytes(c.bytes); });
        EXPECT_EQ(image != nullptr, c.decoded);
        EXPECT_LT(peak.value_or(0), c.mostPeakBytes);
        if (c.reason) {
            EXPECT_TRUE(log.has(c.reason));
        }
        if (image) expectColour(*image, {128, 128, 128});
    }
}

}  // namespace
}  // namespace ui
