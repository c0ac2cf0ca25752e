// libpng reports errors by a long jump back to the decoding function, which then frees
// what it holds; nothing in the frames between needs destroying.
#include "vi/com/gdi/VOSPng.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "formats/PngGuard.h"
#include "vi/vos/VMem.h"

namespace _tavin_vi {

namespace {

// Bits per pixel of decoded bitmaps.
constexpr unsigned int kPngBitmapDepth = 32;
constexpr uint32_t kMaxSide = UINT16_MAX;

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->position) png_error(png, "read past the end of the data");
    std::memcpy(out, source->bytes + source->position, count);
    source->position += count;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// libpng's memory comes from the engine's allocator, metered by the guard.
void* AllocateForPng(size_t size) { return size > UINT32_MAX ? nullptr : CVMem::Allocate(uint32_t(size), V_FILE_LINE); }

formats::PngLimits Limits(bool keepsAllRows) { return {GDI_MaxImagePixels, keepsAllRows, {AllocateForPng, CVMem::Deallocate}}; }

// The guard has refused data whose header comes late, whose size passes GDI_MaxImagePixels or
// whose chunks run past it, and has libpng skip every chunk the decoders do not read.
png_structp NewReader(formats::PngGuard& guard, PngSource* source) {
    png_structp png = guard.newReader(OnPngError, OnPngWarning, source, PngReadFromMemory);
    if (png) png_set_user_limits(png, kMaxSide, kMaxSide);
    return png;
}

void PutWord(unsigned char* p, unsigned r, unsigned g, unsigned b) {
    p[0] = static_cast<unsigned char>(b);
    p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(r);
    p[3] = 0xFF;
}

// What a bitmap decode holds while libpng may still jump out.
struct BitmapJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    png_bytep volatile row = nullptr;
    GDI_Bitmap* volatile bitmap = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    uint32_t channels = 0;  // of the decoded rows: R, G, B, and A when the image has alpha
};

// The source's pixel depths the bitmap takes: up to four 8-bit samples (so 16-bit grey,
// with or without alpha, but not 16-bit colour); interlaced, only 8-bit palette or grey.
bool AcceptsSourceDepth(int pixelDepth, bool interlaced) {
    return interlaced ? pixelDepth == 8 : pixelDepth <= 32;
}

// Every kind of source becomes 8-bit R, G, B (and A): palette entries looked up, grey of
// 1, 2 or 4 bits scaled to 0-255 and copied to all three, 16-bit samples cut to their
// high byte, and tRNS turned into alpha (palette entries, or the one grey or RGB value).
void SetBitmapTransforms(png_structp png) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
}

void PutPixel(const BitmapJob& job, const unsigned char* sample, uint32_t x, uint32_t y) {
    PutWord(job.bitmap->pixels + uint64_t(y) * job.stride + 4 * uint64_t(x), sample[0], sample[1], sample[2]);
    if (job.channels == 4) job.bitmap->alpha[uint64_t(y) * job.width + x] = sample[3];
}

void ReadPngRows(BitmapJob& job) {
    for (uint32_t y = 0; y < job.height; ++y) {
        png_bytep row = job.row;
        png_read_rows(job.png, &row, nullptr, 1);
        for (uint32_t x = 0; x < job.width; ++x) PutPixel(job, row + job.channels * x, x, y);
    }
}

// Adam7: start column, start row, column step, row step of each pass.
const uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// libpng puts each pass's pixels of a row at their final columns in the row buffer; only
// those are taken.
void ReadPngRowsInterlaced(BitmapJob& job, int passes) {
    for (int pass = 0; pass < passes && pass < 7; ++pass) {
        const uint32_t* t = kAdam7[pass];
        for (uint32_t y = 0; y < job.height; ++y) {
            png_bytep row = job.row;
            png_read_rows(job.png, &row, nullptr, 1);
            if (y < t[1] || (y - t[1]) % t[3]) continue;
            for (uint32_t x = t[0]; x < job.width; x += t[2]) PutPixel(job, row + job.channels * x, x, y);
        }
    }
}

}  // namespace

unsigned char* DecodePngFromMemory(const unsigned char* bytes, unsigned int* size, unsigned int* width,
                                   unsigned int* height, unsigned int* depth) {
    if (!bytes || !size || !width || !height || !depth) return nullptr;
    // png_read_png has libpng keep every decoded row.
    formats::PngGuard guard(bytes, *size, Limits(true));
    PngSource source{bytes, *size, 0};
    png_structp png = NewReader(guard, &source);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND |
                 PNG_TRANSFORM_GRAY_TO_RGB, nullptr);

    const uint32_t w = png_get_image_width(png, info);
    const uint32_t h = png_get_image_height(png, info);
    const uint32_t bytesPerPixel = png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA ? 4 : 3;
    const uint64_t rowBytes = uint64_t(w) * bytesPerPixel;
    png_bytepp rows = png_get_rows(png, info);
    auto* pixels = rows && png_get_rowbytes(png, info) == rowBytes
                       ? static_cast<unsigned char*>(CVMem::Allocate(uint32_t(rowBytes * h), V_FILE_LINE))
                       : nullptr;
    if (pixels) {
        for (uint32_t y = 0; y < h; ++y) std::memcpy(pixels + rowBytes * y, rows[y], rowBytes);
        *size = unsigned(rowBytes * h);
        *width = w;
        *height = h;
        *depth = bytesPerPixel * 8;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

GDI_Bitmap* DecodePngToBitmap(const unsigned char* bytes, unsigned int* size) {
    if (!bytes || !size) return nullptr;
    formats::PngGuard guard(bytes, *size, Limits(false));
    PngSource source{bytes, *size, 0};
    BitmapJob job;
    job.png = NewReader(guard, &source);
    if (!job.png) return nullptr;
    job.info = png_create_info_struct(job.png);
    job.endInfo = png_create_info_struct(job.png);
    if (!job.info || !job.endInfo || setjmp(png_jmpbuf(job.png))) {
        GDI_DeleteBitmap(job.bitmap);
        if (job.row) png_free(job.png, job.row);
        png_destroy_read_struct(&job.png, &job.info, &job.endInfo);
        return nullptr;
    }
    png_set_read_status_fn(job.png, nullptr);
    png_read_info(job.png, job.info);

    int bitDepth = 0;
    int interlace = 0;
    png_get_IHDR(job.png, job.info, &job.width, &job.height, &bitDepth, nullptr, &interlace, nullptr, nullptr);
    const uint64_t stride = (uint64_t(kPngBitmapDepth) * job.width + 31) / 32 * 4;
    if (stride > UINT16_MAX) png_error(job.png, "too large");
    job.stride = uint32_t(stride);
    const bool decodable = AcceptsSourceDepth(bitDepth * png_get_channels(job.png, job.info),
                                              interlace != PNG_INTERLACE_NONE);
    if (decodable) {
        SetBitmapTransforms(job.png);
        const int passes = png_set_interlace_handling(job.png);
        png_read_update_info(job.png, job.info);
        job.channels = png_get_channels(job.png, job.info);
        job.row = static_cast<png_bytep>(png_malloc(job.png, png_get_rowbytes(job.png, job.info)));
        // Every pixel is written, so the rows are not zeroed first.
        job.bitmap = GDI_AllocateBitmap(int(job.width), int(job.height), kPngBitmapDepth, job.channels == 4);
        if (!job.bitmap) png_error(job.png, "no memory for the bitmap");
        if (passes == 1)
            ReadPngRows(job);
        else
            ReadPngRowsInterlaced(job, passes);
        // The rest of the data is read and checked too: damage after the last row (a bad
        // check sum, a missing end chunk) fails the image as it fails DecodePngFromMemory.
        png_read_end(job.png, job.endInfo);
    }
    GDI_Bitmap* bitmap = job.bitmap;
    // The size of the decoded pixels: the rows and, when there is one, the alpha plane.
    if (bitmap) *size = unsigned(bitmap->info->imageSize + (bitmap->alpha ? uint64_t(job.width) * job.height : 0));
    if (job.row) png_free(job.png, job.row);
    png_destroy_read_struct(&job.png, &job.info, &job.endInfo);
    return bitmap;
}

}  // namespace _tavin_vi
