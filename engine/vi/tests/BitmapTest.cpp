/*
 * Tests GDI_CreateBitmap, GDI_GetBitmapInfo and GDI_DeleteBitmap. It checks the row stride and the
 * info record for several widths and depths, and the copying of given pixel and alpha bytes. It
 * also checks deletion that depends on the ownership field, and the sizes and depths that creation
 * refuses.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vi/com/gdi/GDI_Bitmap.h"

using namespace _tavin_vi;

namespace {

TEST(BitmapTest, StrideAndInfo) {
    struct Case {
        int width;
        unsigned bits;
        int stride;
    } cases[] = {{3, 24, 12}, {3, 32, 12}, {1, 8, 4}, {5, 1, 4}, {33, 1, 8}, {16383, 32, 65532}};
    for (const Case& c : cases) {
        GDI_Bitmap* b = GDI_CreateBitmap(c.width, 2, c.bits, nullptr, nullptr);
        ASSERT_NE(b, nullptr) << c.width;
        EXPECT_EQ(b->stride, c.stride) << c.width;
        EXPECT_EQ(b->alpha, nullptr);
        GDI_BitmapInfo info;
        ASSERT_EQ(GDI_GetBitmapInfo(b, &info), 1);
        EXPECT_EQ(info.headerSize, 64u);
        EXPECT_EQ(info.width, unsigned(c.width));
        EXPECT_EQ(info.height, 2u);
        EXPECT_EQ(info.planes, 1);
        EXPECT_EQ(info.bitsPerPixel, c.bits);
        EXPECT_EQ(info.imageSize, uint64_t(c.stride) * 2);
        // Without source pixels, the last byte of the last row reads zero.
        EXPECT_EQ(b->pixels[c.stride * 2 - 1], 0);
        EXPECT_EQ(GDI_DeleteBitmap(b), 1);
    }
}

TEST(BitmapTest, CopiesPixelsAndAlpha) {
    const std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<unsigned char> alpha = {9, 10};
    GDI_Bitmap* b = GDI_CreateBitmap(2, 1, 32, pixels.data(), alpha.data());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(b->pixels, b->pixels + 8), pixels);
    ASSERT_NE(b->alpha, nullptr);
    EXPECT_EQ(b->alpha[1], 10);
    // With ownership 2, deletion returns 0 and leaves the bitmap, so the second call can still
    // delete it.
    b->ownership = 2;  // owned elsewhere
    EXPECT_EQ(GDI_DeleteBitmap(b), 0);
    b->ownership = 1;
    EXPECT_EQ(GDI_DeleteBitmap(b), 1);
}

TEST(BitmapTest, RefusesSizesTheRecordCannotHold) {
    EXPECT_EQ(GDI_CreateBitmap(0, 5, 32, nullptr, nullptr), nullptr);
    EXPECT_EQ(GDI_CreateBitmap(5, -1, 32, nullptr, nullptr), nullptr);
    // Width 16384 at 32 bits needs stride 65536, four past the 65532 accepted above.
    EXPECT_EQ(GDI_CreateBitmap(16384, 1, 32, nullptr, nullptr), nullptr);  // stride 65536
    EXPECT_EQ(GDI_CreateBitmap(70000, 1, 8, nullptr, nullptr), nullptr);
    EXPECT_EQ(GDI_CreateBitmap(1, 70000, 8, nullptr, nullptr), nullptr);
    // Depths of 0 and 64 bits are refused.
    EXPECT_EQ(GDI_CreateBitmap(1, 1, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(GDI_CreateBitmap(1, 1, 64, nullptr, nullptr), nullptr);
    EXPECT_EQ(GDI_DeleteBitmap(nullptr), 0);
    GDI_BitmapInfo info;
    EXPECT_EQ(GDI_GetBitmapInfo(nullptr, &info), 0);
}

}  // namespace
