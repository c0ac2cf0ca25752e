// libpng reports errors by a long jump back to the decoding function, which then frees
// what it holds; nothing in the frames between needs destroying.
#include "vi/com/gdi/VOSPng.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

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

png_voidp PngAllocate(png_structp, png_alloc_size_t size) {
    return size > UINT32_MAX ? nullptr : CVMem::Allocate(uint32_t(size), V_FILE_LINE);
}
void PngFree(png_structp, png_voidp p) { CVMem::Deallocate(p); }

png_structp NewReader(PngSource* source) {
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning, nullptr,
                                               PngAllocate, PngFree);
    if (!png) return nullptr;
    png_set_read_fn(png, source, PngReadFromMemory);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    return png;
}

bool FitsLimits(uint32_t width, uint32_t height) { return uint64_t(width) * height <= GDI_MaxImagePixels; }

// libpng needs the header chunk right after the signature, so its size can be checked
// before libpng allocates anything for the image.
bool HeaderFitsLimits(const unsigned char* bytes, size_t size) {
    if (size < 24 || png_sig_cmp(bytes, 0, 8) || std::memcmp(bytes + 12, "IHDR", 4)) return false;
    return FitsLimits(png_get_uint_32(bytes + 16), png_get_uint_32(bytes + 20));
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
    int sourceDepth = 0;
    int colorType = 0;
    png_colorp palette = nullptr;
    int paletteSize = 0;
};

// Sample x of a row of depth-bit samples (1, 2, 4 or 8), most significant bits first.
unsigned Sample(const unsigned char* row, uint32_t x, int depth) {
    const uint32_t bit = x * uint32_t(depth);
    const unsigned shift = 8 - unsigned(depth) - bit % 8;
    return (row[bit / 8] >> shift) & ((1u << depth) - 1);
}

// Palette colour or grey value of a pixel of a low-depth row.
void PutIndexed(const BitmapJob& job, unsigned char* p, unsigned value) {
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        if (int(value) >= job.paletteSize) return PutWord(p, 0, 0, 0);
        const png_color& c = job.palette[value];
        return PutWord(p, c.red, c.green, c.blue);
    }
    PutWord(p, value, value, value);
}

// 32 bits are four 8-bit samples, or a 16-bit grey and a 16-bit alpha.
bool IsWideGreyAlpha(const BitmapJob& job) { return job.colorType == PNG_COLOR_TYPE_GRAY_ALPHA; }

// The depth was checked before: 32, 24, 16 or 1-8 bits.
void ConvertRow(const BitmapJob& job, const unsigned char* row, uint32_t y, unsigned char* alpha) {
    unsigned char* out = job.bitmap->pixels + uint64_t(y) * job.stride;
    for (uint32_t x = 0; x < job.width; ++x, out += 4) {
        switch (job.sourceDepth) {
            case 32: {
                if (IsWideGreyAlpha(job)) {  // the grey's high byte; alpha dropped as for 8-bit grey
                    PutWord(out, row[4 * x], row[4 * x], row[4 * x]);
                    break;
                }
                const unsigned char* s = row + 4 * x;
                PutWord(out, s[0], s[1], s[2]);
                alpha[uint64_t(y) * job.width + x] = s[3];
                break;
            }
            case 24: PutWord(out, row[3 * x], row[3 * x + 1], row[3 * x + 2]); break;
            case 16: PutWord(out, row[2 * x], row[2 * x], row[2 * x]); break;
            default: PutIndexed(job, out, Sample(row, x, job.sourceDepth)); break;
        }
    }
}

// Decoded rows go straight into the bitmap; every pixel is written, so nothing is zeroed.
bool AllocateBitmap(BitmapJob& job, bool withAlpha) {
    job.bitmap = GDI_AllocateBitmap(int(job.width), int(job.height), kPngBitmapDepth, withAlpha);
    return job.bitmap != nullptr;
}

bool ReadPngRows(BitmapJob& job) {
    const int depth = job.sourceDepth;
    if (depth != 32 && depth != 24 && depth != 16 && depth != 8 && depth != 4 && depth != 2 && depth != 1) return false;
    if (!AllocateBitmap(job, depth == 32 && !IsWideGreyAlpha(job))) return false;
    for (uint32_t y = 0; y < job.height; ++y) {
        png_bytep row = job.row;
        png_read_rows(job.png, &row, nullptr, 1);
        ConvertRow(job, row, y, job.bitmap->alpha);
    }
    return true;
}

// Adam7: start column, start row, column step, row step of each pass.
const uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// libpng puts each pass's pixels of a row at their final columns in the row buffer; only
// those are taken. Only 8-bit palette or grey sources are read this way.
bool ReadPngRowsInterlaced(BitmapJob& job, int passes) {
    if (job.sourceDepth != 8 || !AllocateBitmap(job, false)) return false;
    for (int pass = 0; pass < passes && pass < 7; ++pass) {
        const uint32_t* t = kAdam7[pass];
        for (uint32_t y = 0; y < job.height; ++y) {
            png_bytep row = job.row;
            png_read_rows(job.png, &row, nullptr, 1);
            if (y < t[1] || (y - t[1]) % t[3]) continue;
            unsigned char* out = job.bitmap->pixels + uint64_t(y) * job.stride;
            for (uint32_t x = t[0]; x < job.width; x += t[2]) PutIndexed(job, out + 4 * x, row[x]);
        }
    }
    return true;
}

}  // namespace

unsigned char* DecodePngFromMemory(const unsigned char* bytes, unsigned int* size, unsigned int* width,
                                   unsigned int* height, unsigned int* depth) {
    if (!bytes || !size || !width || !height || !depth || !HeaderFitsLimits(bytes, *size)) return nullptr;
    PngSource source{bytes, *size, 0};
    png_structp png = NewReader(&source);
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
    PngSource source{bytes, *size, 0};
    BitmapJob job;
    job.png = NewReader(&source);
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
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_read_info(job.png, job.info);

    int bitDepth = 0;
    int interlace = 0;
    png_get_IHDR(job.png, job.info, &job.width, &job.height, &bitDepth, &job.colorType, &interlace, nullptr, nullptr);
    const uint64_t stride = (uint64_t(kPngBitmapDepth) * job.width + 31) / 32 * 4;
    if (stride > UINT16_MAX || !FitsLimits(job.width, job.height)) png_error(job.png, "too large");
    job.stride = uint32_t(stride);
    job.sourceDepth = bitDepth * png_get_channels(job.png, job.info);
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(job.png, job.info, &job.palette, &job.paletteSize);
    const int passes = png_set_interlace_handling(job.png);
    job.row = static_cast<png_bytep>(png_malloc(job.png, png_get_rowbytes(job.png, job.info)));

    const bool decoded = passes == 1 ? ReadPngRows(job) : ReadPngRowsInterlaced(job, passes);
    // The rest of the data is read and checked too: damage after the last row (a bad
    // check sum, a missing end chunk) fails the image as it fails DecodePngFromMemory.
    if (decoded) png_read_end(job.png, job.endInfo);
    GDI_Bitmap* bitmap = decoded ? job.bitmap : nullptr;
    if (!decoded) GDI_DeleteBitmap(job.bitmap);
    // The size of the decoded pixels: the rows and, when there is one, the alpha plane.
    if (bitmap) *size = unsigned(bitmap->info->imageSize + (bitmap->alpha ? uint64_t(job.width) * job.height : 0));
    png_free_data(job.png, job.info, PNG_FREE_UNKN, -1);
    png_free(job.png, job.row);
    png_destroy_read_struct(&job.png, &job.info, &job.endInfo);
    return bitmap;
}

}  // namespace _tavin_vi
