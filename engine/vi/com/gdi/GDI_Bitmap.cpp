/*
 * Allocates each bitmap as one block holding the record, its 64-byte info block, the pixel rows
 * and the optional alpha plane, so a single Deallocate frees it all. GDI_CreateBitmap builds on
 * GDI_AllocateBitmap and fills the rows and the alpha plane. GDI_DeleteBitmap frees only records
 * whose ownership is at most 1.
 */
#include "vi/com/gdi/GDI_Bitmap.h"

#include <cstring>

#include "vi/vos/VMem.h"

namespace _tavin_vi {

GDI_Bitmap* GDI_AllocateBitmap(int width, int height, unsigned int bitsPerPixel, bool withAlpha) {
    if (width < 1 || height < 1 || bitsPerPixel < 1 || bitsPerPixel > 32) return nullptr;
    // For example, 3 pixels at 24 bits give (72 + 31) / 32 = 3 words, a stride of 12. The 64-bit
    // math keeps the product from overflowing before the range check.
    const uint64_t stride = (uint64_t(bitsPerPixel) * uint64_t(width) + 31) / 32 * 4;
    if (width > UINT16_MAX || height > UINT16_MAX || stride > UINT16_MAX) return nullptr;
    const uint64_t imageSize = stride * uint64_t(height);
    const uint64_t alphaSize = withAlpha ? uint64_t(width) * uint64_t(height) : 0;
    const uint64_t total = sizeof(GDI_Bitmap) + sizeof(GDI_BitmapInfo) + imageSize + alphaSize;
    // The total must fit the 32-bit size that Allocate takes.
    if (total > UINT32_MAX) return nullptr;
    auto* block = static_cast<unsigned char*>(CVMem::Allocate(uint32_t(total), V_FILE_LINE));
    if (!block) return nullptr;

    auto* bitmap = reinterpret_cast<GDI_Bitmap*>(block);
    std::memset(bitmap, 0, sizeof(GDI_Bitmap));
    bitmap->width = uint16_t(width);
    bitmap->height = uint16_t(height);
    bitmap->stride = uint16_t(stride);
    bitmap->ownership = 1;
    bitmap->bitsPerPixel = static_cast<unsigned char>(bitsPerPixel);
    bitmap->info = reinterpret_cast<GDI_BitmapInfo*>(block + sizeof(GDI_Bitmap));
    bitmap->pixels = block + sizeof(GDI_Bitmap) + sizeof(GDI_BitmapInfo);
    // The alpha plane follows the rows directly and is left for the caller to fill.
    bitmap->alpha = withAlpha ? bitmap->pixels + imageSize : nullptr;

    GDI_BitmapInfo* info = bitmap->info;
    std::memset(info, 0, sizeof(GDI_BitmapInfo));
    info->headerSize = sizeof(GDI_BitmapInfo);
    info->width = uint32_t(width);
    info->height = uint32_t(height);
    info->planes = 1;
    info->bitsPerPixel = uint16_t(bitsPerPixel);
    info->imageSize = imageSize;
    return bitmap;
}

GDI_Bitmap* GDI_CreateBitmap(int width, int height, unsigned int bitsPerPixel, const unsigned char* pixels,
                             const unsigned char* alpha) {
    GDI_Bitmap* bitmap = GDI_AllocateBitmap(width, height, bitsPerPixel, alpha != nullptr);
    if (!bitmap) return nullptr;
    const uint64_t imageSize = bitmap->info->imageSize;
    if (pixels)
        std::memcpy(bitmap->pixels, pixels, imageSize);
    else
        std::memset(bitmap->pixels, 0, imageSize);
    if (alpha) std::memcpy(bitmap->alpha, alpha, uint64_t(width) * uint64_t(height));
    return bitmap;
}

int GDI_DeleteBitmap(GDI_Bitmap* bitmap) {
    if (!bitmap || bitmap->ownership > 1) return 0;
    CVMem::Deallocate(bitmap);
    return 1;
}

int GDI_GetBitmapInfo(const GDI_Bitmap* bitmap, GDI_BitmapInfo* out) {
    if (!bitmap || !out) return 0;
    *out = *bitmap->info;
    return 1;
}

}  // namespace _tavin_vi
