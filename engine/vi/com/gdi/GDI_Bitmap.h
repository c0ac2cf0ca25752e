// Device-independent bitmap records: rows padded to 4 bytes, top row first, with an
// optional alpha plane of one byte per pixel.
#pragma once

#include <cstdint>

namespace _tavin_vi {

// Decoders refuse images with more pixels than this, whatever their headers claim.
constexpr uint64_t GDI_MaxImagePixels = uint64_t(1) << 24;

struct GDI_BitmapInfo {
    uint32_t headerSize;  // 64
    uint32_t zero;
    uint32_t width;
    uint32_t height;
    uint16_t planes;  // 1
    uint16_t bitsPerPixel;
    uint64_t imageSize;  // stride x height
    uint64_t reserved;
    unsigned char unused[24];
};
static_assert(sizeof(GDI_BitmapInfo) == 64);

// One allocation: this record, its info block, the pixel rows and the alpha plane.
struct GDI_Bitmap {
    uint16_t width;
    uint16_t height;
    uint16_t stride;  // ((bitsPerPixel x width + 31) / 32) x 4
    unsigned char ownership;  // 1 here; above 1 means someone else frees the record
    unsigned char bitsPerPixel;
    uint64_t reserved;
    GDI_BitmapInfo* info;
    unsigned char* pixels;
    unsigned char* alpha;  // width x height bytes, or null
};

// Null when a side is below 1, the bits per pixel are outside 1-32, or the width, height
// or stride do not fit the record's 16-bit fields. Rows are copied from pixels (stride x
// height bytes) or zeroed; alpha, when given, supplies width x height bytes.
GDI_Bitmap* GDI_CreateBitmap(int width, int height, unsigned int bitsPerPixel, const unsigned char* pixels,
                             const unsigned char* alpha);
// The same record with its rows (and, with withAlpha, its alpha plane) left for the caller
// to fill, so decoders write straight into place.
GDI_Bitmap* GDI_AllocateBitmap(int width, int height, unsigned int bitsPerPixel, bool withAlpha);
// 1 when freed; 0 for null or a record owned elsewhere.
int GDI_DeleteBitmap(GDI_Bitmap* bitmap);
int GDI_GetBitmapInfo(const GDI_Bitmap* bitmap, GDI_BitmapInfo* out);

}  // namespace _tavin_vi
