#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <utility>

#include "formats/PngChunks.h"
#include "formats/PngGuard.h"

namespace {

using formats::png_chunks::Bytes;

struct ByteSource {
    const Bytes* bytes;
    size_t at = 0;
};

void readSource(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<ByteSource*>(png_get_io_ptr(png));
    if (count > source->bytes->size() - source->at) png_error(png, "past the end");
    std::memcpy(out, source->bytes->data() + source->at, count);
    source->at += count;
}

[[noreturn]] void jumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet(png_structp, png_const_charp) {}

// An 8-bit RGBA picture of zeros.
Bytes blankPicture(uint32_t width, uint32_t height) {
    return formats::png_chunks::RgbaPng(width, height, Bytes(size_t(width) * height * 4, 0));
}

// Reads the whole picture with png_read_png, which has libpng keep every row, through a
// reader the guard makes; true when it decoded.
bool readWholeThrough(formats::PngGuard& guard, const Bytes& png) {
    ByteSource source{&png};
    png_structp reader = guard.newReader(jumpBack, quiet, &source, readSource);
    if (!reader) return false;
    png_infop info = png_create_info_struct(reader);
    if (!info || setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    png_read_png(reader, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    return true;
}

TEST(PngGuard, AdmitsAPngWhoseHeaderComesFirstAndWhoseChunksLieWithinTheData) {
    const Bytes whole = blankPicture(3, 2);
    Bytes noEnd(whole.begin(), whole.end() - 12);
    Bytes lengthPastTheEnd = whole;
    formats::png_chunks::WriteU32(&lengthPastTheEnd[33], 0xFFFFFFF0);   // the image data's length
    Bytes headerNotFirst = whole;
    std::memcpy(&headerNotFirst[12], "IHDX", 4);
    struct Case {
        const char* name;
        Bytes png;
        uint64_t mostPixels;
        bool admitted;
    };
    const Case cases[] = {
        {"whole", whole, 6, true},
        {"more pixels than allowed", whole, 5, false},
        {"no end chunk", noEnd, 6, false},
        {"a length running past the end", lengthPastTheEnd, 6, false},
        {"no header first", headerNotFirst, 6, false},
        {"no width", blankPicture(0, 2), 6, false},
        {"cut in the signature", Bytes(whole.begin(), whole.begin() + 6), 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formats::PngGuard guard(c.png.data(), c.png.size(), {c.mostPixels});
        EXPECT_EQ(guard.admits(), c.admitted);
        if (c.admitted) {
            EXPECT_EQ(guard.width(), 3u);
            EXPECT_EQ(guard.height(), 2u);
        }
        ByteSource source{&c.png};
        png_structp reader = guard.newReader(jumpBack, quiet, &source, readSource);
        EXPECT_EQ(reader != nullptr, c.admitted);
        png_destroy_read_struct(&reader, nullptr, nullptr);
    }
}

TEST(PngGuard, WhatLibpngHoldsIsMeteredInAllNotOnlyEachBlock) {
    // 1024 x 512 RGBA: every row is 4 KB, all of them 2 MB. A decoder that has libpng keep
    // every row is allowed them; one that reads a row at a time is not, though each row alone fits.
    const Bytes png = blankPicture(1024, 512);
    for (const bool keepsAllRows : {true, false}) {
        SCOPED_TRACE(keepsAllRows ? "keeps all rows" : "a row at a time");
        formats::PngGuard guard(png.data(), png.size(), {uint64_t(1) << 20, keepsAllRows});
        ASSERT_TRUE(guard.admits());
        EXPECT_EQ(readWholeThrough(guard, png), keepsAllRows);
        EXPECT_LE(guard.memory().peakBytes(), guard.memory().mostBytes());
        if (keepsAllRows) {
            EXPECT_GT(guard.memory().peakBytes(), size_t(512) * 4096);
        }
        EXPECT_EQ(guard.memory().heldBytes(), 0u);   // all given back, on failure as on success
    }
}

}  // namespace
