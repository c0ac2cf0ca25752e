// The decoded icons kept by their PNG bytes: what a hit gives is what decoding gives, a PNG is
// decoded once while it is held, larger pictures and damaged data are never kept, and threads
// share it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "formats/PngChunks.h"
#include "framework/data/geo/BVDBIconCache.h"
#include "vi/com/gdi/VOSPng.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using formats::png_chunks::Bytes;
using formats::png_chunks::RgbaPng;

namespace {

// A square of one colour with a dot of another, so icons of one size differ only in a few
// bytes of their image data.
Bytes Icon(uint32_t side, uint8_t shade) {
    Bytes rgba(size_t(side) * side * 4, 0x40);
    rgba[0] = shade;
    rgba[3] = 0xFF;
    return RgbaPng(side, side, rgba);
}

struct Picture {
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0, depth = 0;
    bool operator==(const Picture&) const = default;
};

// Through the cache, or (plainly) through the decoder; an empty result for a failure.
Picture Decode(const Bytes& png, bool plainly = false) {
    uint32_t size = uint32_t(png.size()), w = 0, h = 0, d = 0;
    uint8_t* pixels = plainly ? _tavin_vi::DecodePngFromMemory(png.data(), &size, &w, &h, &d)
                              : CBVDBIconCache::Decode(png.data(), uint32_t(png.size()), &size, &w, &h, &d);
    Picture out;
    if (!pixels) return out;
    out = {std::vector<uint8_t>(pixels, pixels + size), w, h, d};
    _tavin_vi::CVMem::Deallocate(pixels);
    return out;
}

// Allocations the PNG decoder makes: none when the cache answers.
std::atomic<int> decoderAllocations{0};
bool CountDecoderAllocations(uint32_t, const char* file, int) {
    if (std::strstr(file, "VOSPng.cpp")) ++decoderAllocations;
    return false;
}

class IconCacheTest : public testing::Test {
protected:
    // The cache is the process's: each case starts from an empty one.
    void SetUp() override {
        CBVDBIconCache::Clear();
        _tavin_vi::CVMem::SetFailureFilter(CountDecoderAllocations);
    }
    void TearDown() override { _tavin_vi::CVMem::SetFailureFilter(nullptr); }

    // Decodes through the cache, expecting want; true when the decoder ran.
    bool RanTheDecoder(const Bytes& png, const Picture& want) {
        const int before = decoderAllocations;
        EXPECT_EQ(Decode(png), want);
        return decoderAllocations != before;
    }
};

}  // namespace

TEST_F(IconCacheTest, APngIsDecodedOnceWhileHeldAndAHitGivesWhatDecodingGives) {
    // More icons than it holds, all of one size: their PNGs have the same length.
    std::vector<Bytes> icons;
    std::vector<Picture> wanted;
    for (int i = 0; i < CBVDBIconCache::kEntries + 4; ++i) {
        icons.push_back(Icon(16, uint8_t(0x80 + i)));
        ASSERT_EQ(icons.back().size(), icons[0].size());
        wanted.push_back(Decode(icons.back(), true));
        ASSERT_FALSE(wanted.back().pixels.empty());
    }
    const Bytes& first = icons[0];
    EXPECT_TRUE(RanTheDecoder(first, wanted[0]));
    EXPECT_FALSE(RanTheDecoder(first, wanted[0]));
    for (size_t i = 1; i < icons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(RanTheDecoder(icons[i], wanted[i]));   // new: decoded
        EXPECT_FALSE(RanTheDecoder(icons[i], wanted[i]));  // held: the copy, not a look-alike
    }
    // The first went out to make room; the last ones are there, used last first.
    EXPECT_TRUE(RanTheDecoder(first, wanted[0]));
    for (size_t i = icons.size() - 1; i + CBVDBIconCache::kEntries > icons.size(); --i)
        EXPECT_FALSE(RanTheDecoder(icons[i], wanted[i])) << i;

    // A picture larger than an icon, and data that does not decode, are never kept.
    const Bytes large = Icon(65, 0x11);
    const Picture largeWanted = Decode(large, true);
    ASSERT_FALSE(largeWanted.pixels.empty());
    EXPECT_TRUE(RanTheDecoder(large, largeWanted));
    EXPECT_TRUE(RanTheDecoder(large, largeWanted));
    Bytes damaged = icons.back();
    damaged[damaged.size() - 20] ^= 0xFF;  // inside the image data, its checksum now wrong
    for (int pass = 0; pass < 2; ++pass) EXPECT_TRUE(Decode(damaged).pixels.empty()) << pass;
    EXPECT_FALSE(RanTheDecoder(icons.back(), wanted.back()));  // the sound one is still held
}

TEST_F(IconCacheTest, ThreadsDecodingTheSameIconsGetTheirOwnRightPixels) {
    std::vector<Bytes> icons;
    std::vector<Picture> wanted;
    for (int i = 0; i < CBVDBIconCache::kEntries + 8; ++i) {
        icons.push_back(Icon(16, uint8_t(i)));
        wanted.push_back(Decode(icons.back(), true));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < icons.size(); ++i) {
                    const size_t k = (i * (t + 1) + round) % icons.size();
                    if (!(Decode(icons[k]) == wanted[k])) ++wrong;
                }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}
