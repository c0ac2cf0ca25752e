#include "draw/ImageDecoders.h"

#include <cairo.h>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <foundation/Log.h>

#include "formats/JpegGuard.h"
#include "formats/PngGuard.h"
#include "ui/ImageSurface.h"

namespace ui::image_decoders {
namespace {

bool isPng(std::span<const uint8_t> b) { return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJpeg(std::span<const uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

struct ByteReader {
    std::span<const uint8_t> bytes;
    size_t offset = 0;
};

void readPngBytes(png_structp png, png_bytep data, size_t length) {
    auto* reader = static_cast<ByteReader*>(png_get_io_ptr(png));
    if (length > reader->bytes.size() - reader->offset) png_error(png, "the PNG data ends early");
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
}

void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onPngWarning(png_structp, png_const_charp) {}

// Straight alpha to Cairo's premultiplied form, rounded as Cairo rounds.
void premultiplyRow(unsigned char* argb, png_uint_32 width) {
    for (png_uint_32 x = 0; x < width; ++x, argb += 4) {
        const unsigned a = std::endian::native == std::endian::little ? argb[3] : argb[0];
        if (a == 255) continue;
        for (int c = 0; c < 4; ++c) {
            if (c == (std::endian::native == std::endian::little ? 3 : 0)) continue;
            const unsigned t = argb[c] * a + 0x80;
            argb[c] = static_cast<unsigned char>((t + (t >> 8)) >> 8);
        }
    }
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings stay quiet: the one that means the picture is not all there (a block needed bits the
// scan data did not have) ends the decode (formats/JpegGuard.h).
void onJpegMessage(j_common_ptr, int) {}

// Errors jump back to the caller's setjmp.
void reportJpegErrors(jpeg_decompress_struct& info, JpegError& error) {
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
}

// What every JPEG is held to: the largest picture, and what libjpeg may hold for it.
constexpr formats::JpegLimits kJpegLimits{kMaxImagePixels, kMostJpegDecoderBytes};

void logJpegRefusal(j_common_ptr info) {
    char reason[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, reason);
    foundation::log::info("pictures: a JPEG refused: ", reason);
}

// One row of CMYK samples to ARGB32 (B, G, R, A in memory). Adobe's files store the inks
// inverted (255 = no ink), which is what the product of ink and black below expects; plain CMYK
// is inverted first.
void cmykRowToArgb(const JSAMPLE* cmyk, unsigned char* argb, JDIMENSION width, bool adobe) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, argb += 4) {
        const unsigned c = adobe ? cmyk[0] : 255u - cmyk[0];
        const unsigned m = adobe ? cmyk[1] : 255u - cmyk[1];
        const unsigned y = adobe ? cmyk[2] : 255u - cmyk[2];
        const unsigned k = adobe ? cmyk[3] : 255u - cmyk[3];
        argb[0] = static_cast<unsigned char>((y * k + 127) / 255);
        argb[1] = static_cast<unsigned char>((m * k + 127) / 255);
        argb[2] = static_cast<unsigned char>((c * k + 127) / 255);
        argb[3] = 255;
    }
}

}  // namespace

namespace {

// Width and height from the IHDR chunk, which a valid PNG has first (big-endian at 16 and 20).
std::optional<PixelSize> pngSize(std::span<const uint8_t> b) {
    if (b.size() < 24) return std::nullopt;
    auto be32 = [&](size_t at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
    };
    return PixelSize{be32(16), be32(20)};
}

// The IHDR chunk's interlace method, its last byte.
bool isInterlacedPng(std::span<const uint8_t> b) { return b.size() > 28 && b[28] != 0; }

// The smallest whole factor that brings a picture within `mostPixels`.
uint32_t shrinkFactor(uint64_t width, uint64_t height, uint64_t mostPixels) {
    uint32_t n = 1;
    while (((width + n - 1) / n) * ((height + n - 1) / n) > mostPixels && n < width + height) ++n;
    return n;
}

// The largest whole factor that leaves a side of `length` pixels at least `least` long.
uint64_t factorKeeping(uint64_t length, uint64_t least) {
    return least <= 1 ? length : std::max<uint64_t>(1, (length - 1) / (least - 1));
}

// The pixels a decode within `bounds` may make: never past what one picture may hold.
uint64_t mostPixelsWithin(const DecodeBounds& bounds) { return std::min(bounds.mostPixels, kMostDecodedPixels); }

// The factor a PNG is shrunk by within `bounds` (more than 1 refuses an interlaced one).
uint32_t pngShrinkFactor(uint32_t width, uint32_t height, bool interlaced, const DecodeBounds& bounds) {
    const uint32_t within = shrinkFactor(width, height, mostPixelsWithin(bounds));
    if (interlaced || !bounds.shown) return within;
    const uint64_t shown = std::min(factorKeeping(width, bounds.shown->width), factorKeeping(height, bounds.shown->height));
    return std::max(within, uint32_t(shown));
}

// libjpeg's scale for `bounds`, on a header already read: the smallest eighth that still covers
// the size shown, then smaller while past the pixels allowed. False when not even an eighth fits.
bool chooseJpegScale(jpeg_decompress_struct& info, const DecodeBounds& bounds) {
    info.scale_denom = 8;
    info.scale_num = bounds.shown ? 1 : 8;
    jpeg_calc_output_dimensions(&info);
    while (bounds.shown && info.scale_num < 8 &&
           (info.output_width < bounds.shown->width || info.output_height < bounds.shown->height)) {
        ++info.scale_num;
        jpeg_calc_output_dimensions(&info);
    }
    const uint64_t mostPixels = mostPixelsWithin(bounds);
    while (uint64_t(info.output_width) * info.output_height > mostPixels && info.scale_num > 1) {
        --info.scale_num;
        jpeg_calc_output_dimensions(&info);
    }
    return uint64_t(info.output_width) * info.output_height <= mostPixels;
}

// libjpeg's working memory besides the coefficients: its tables, and the rows of samples each
// component keeps (a few row groups, for context upsampling) and the rows converted. Measured
// at under 50 bytes a pixel of the picture's width in every colour kind; counted with room.
constexpr uint64_t kJpegTableBytes = 128 << 10;
constexpr uint64_t kJpegRowBytesPerSample = 32;   // per component and unit of vertical sampling

uint64_t roundedUp(uint64_t n, uint64_t step) { return (n + step - 1) / step * step; }

// What libjpeg holds for a decode, once its header is read: for a file of several scans (a
// progressive one, or one scan a component) the coefficients of the whole picture, 128 bytes a
// block of each component whatever size it is decoded at; then its working memory.
uint64_t libjpegBytes(jpeg_decompress_struct& info) {
    uint64_t bytes = kJpegTableBytes + kJpegRowBytesPerSample * uint64_t(info.max_v_samp_factor) *
                                           uint64_t(info.num_components) * info.image_width;
    if (!jpeg_has_multiple_scans(&info)) return bytes;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        bytes += roundedUp(component.width_in_blocks, uint64_t(component.h_samp_factor)) *
                 roundedUp(component.height_in_blocks, uint64_t(component.v_samp_factor)) * sizeof(JBLOCK);
    }
    return bytes;
}

// What a decode makes of a picture, and what its decoder holds meanwhile besides the picture.
struct DecodePlan {
    PixelSize made;
    uint64_t workingBytes = 0;
};

// A JPEG's size from its header: its own, or, given `bounds`, what decodeJpeg makes of it and
// what libjpeg holds meanwhile (none when it refuses it). Kept free of objects with destructors
// between setjmp and longjmp.
std::optional<DecodePlan> jpegPlan(std::span<const uint8_t> bytes, const DecodeBounds* bounds) {
    if (!isJpeg(bytes)) return std::nullopt;
    jpeg_decompress_struct info;
    JpegError error;
    reportJpegErrors(info, error);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    DecodePlan plan{{info.image_width, info.image_height}};
    bool refused = false;
    if (bounds) {
        // Refused as the decode refuses it on its header (a long jump).
        formats::JpegDecodeBound bound;
        formats::boundJpegDecode(info, bound, kJpegLimits);
        refused = !chooseJpegScale(info, *bounds);
        plan = {{info.output_width, info.output_height}, libjpegBytes(info)};
    }
    jpeg_destroy_decompress(&info);
    if (refused) return std::nullopt;
    return plan;
}

// What decodePngWithin makes of a PNG within `bounds`, and what it holds besides: libpng's
// memory, all the guard lets it take, and its own (the row pointers of a picture read whole, or
// one row and its block sums). None when it refuses the PNG on its header.
std::optional<DecodePlan> pngPlan(std::span<const uint8_t> bytes, const DecodeBounds& bounds) {
    // The checks of every PNG decoder of the program (formats/PngGuard.h), within kMaxImagePixels.
    const formats::PngGuard guard(bytes.data(), bytes.size(), {kMaxImagePixels});
    if (!guard.admits()) return std::nullopt;
    const uint32_t width = guard.width(), height = guard.height();
    const bool interlaced = isInterlacedPng(bytes);
    const uint32_t n = pngShrinkFactor(width, height, interlaced, bounds);
    if (interlaced && n > 1) return std::nullopt;
    const PixelSize made{(width + n - 1) / n, (height + n - 1) / n};
    const uint64_t own = n > 1 ? 4 * uint64_t(width) + 4 * sizeof(uint32_t) * made.width : sizeof(png_bytep) * uint64_t(height);
    return DecodePlan{made, guard.memory().mostBytes() + own};
}

std::optional<DecodePlan> decodePlan(std::span<const uint8_t> bytes, const DecodeBounds& bounds) {
    if (isPng(bytes)) return pngPlan(bytes, bounds);
    return jpegPlan(bytes, &bounds);
}

// Sums `n` by `n` blocks of premultiplied ARGB32 rows into one row of their averages.
class BlockAverage {
public:
    BlockAverage(uint32_t* sums, uint32_t width, uint32_t n) : sums_(sums), width_(width), n_(n) {}
    void add(const unsigned char* row) {
        // Block by block: no division for each of the picture's pixels.
        uint32_t* sum = sums_;
        for (uint32_t x = 0; x < width_; x += n_, sum += 4) {
            const unsigned char* pixel = row + size_t(x) * 4;
            const unsigned char* end = row + size_t(std::min(width_, x + n_)) * 4;
            for (; pixel < end; pixel += 4)
                for (int c = 0; c < 4; ++c) sum[c] += pixel[c];
        }
        ++rows_;
    }
    void write(unsigned char* out) {
        const uint32_t columns = (width_ + n_ - 1) / n_;
        for (uint32_t ox = 0; ox < columns; ++ox) {
            const uint32_t count = std::min(n_, width_ - ox * n_) * rows_;
            for (int c = 0; c < 4; ++c) {
                uint32_t& sum = sums_[ox * 4 + c];
                out[ox * 4 + c] = static_cast<unsigned char>((sum + count / 2) / count);
                sum = 0;
            }
        }
        rows_ = 0;
    }

private:
    uint32_t* sums_;
    uint32_t width_;
    uint32_t n_;
    uint32_t rows_ = 0;
};

// Every PNG kind straight into ARGB32 rows with the transformations Cairo's own reader applies
// (no gamma correction): Cairo's reader decodes opaque pictures into another format, which then
// had to be drawn again, at about four times the cost. Kept free of objects with destructors
// between setjmp and longjmp.
cairo_surface_t* decodePngWithin(std::span<const uint8_t> bytes, const DecodeBounds& bounds) {
    // The guard refuses what the other PNG decoders refuse, has libpng skip the chunks no
    // decoder reads, and meters libpng's memory; the rows here are read one at a time.
    formats::PngGuard guard(bytes.data(), bytes.size(), {kMaxImagePixels});
    ByteReader reader{bytes};
    png_structp png = guard.newReader(onPngError, onPngWarning, &reader, readPngBytes);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    cairo_surface_t* volatile surface = nullptr;
    png_bytep* volatile rows = nullptr;
    unsigned char* volatile row = nullptr;   // when shrinking: one row of the picture, and the block sums
    uint32_t* volatile sums = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (surface) cairo_surface_destroy(surface);
        std::free(rows);
        std::free(row);
        std::free(sums);
        return nullptr;
    }
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (depth < 8) png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // ARGB32 is a native-endian word: B, G, R, A in memory on little-endian machines.
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const uint32_t n = pngShrinkFactor(width, height, png_get_interlace_type(png, info) != PNG_INTERLACE_NONE, bounds);
    if (n > 1) {
        // Row by row into block averages: the whole picture is never held.
        if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_error(png, "too large to read interlaced");
        const uint32_t outWidth = (width + n - 1) / n, outHeight = (height + n - 1) / n;
        surface = newImageSurface(CAIRO_FORMAT_ARGB32, int(outWidth), int(outHeight));
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) png_error(png, "no memory for the picture");
        row = static_cast<unsigned char*>(std::malloc(size_t(width) * 4));
        sums = static_cast<uint32_t*>(std::calloc(size_t(outWidth) * 4, sizeof(uint32_t)));
        if (!row || !sums) png_error(png, "no memory for the rows");
        unsigned char* data = cairo_image_surface_get_data(surface);
        const size_t stride = size_t(cairo_image_surface_get_stride(surface));
        BlockAverage blocks(sums, width, n);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            if (alpha) premultiplyRow(row, width);
            blocks.add(row);
            if ((y + 1) % n == 0 || y + 1 == height) blocks.write(data + size_t(y / n) * stride);
        }
        png_read_end(png, nullptr);
        cairo_surface_mark_dirty(surface);
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(row);
        std::free(sums);
        return surface;
    }
    surface = newImageSurface(CAIRO_FORMAT_ARGB32, int(width), int(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) png_error(png, "no memory for the picture");
    unsigned char* data = cairo_image_surface_get_data(surface);
    const size_t stride = size_t(cairo_image_surface_get_stride(surface));
    rows = static_cast<png_bytep*>(std::malloc(height * sizeof(png_bytep)));
    if (!rows) png_error(png, "no memory for the rows");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = data + y * stride;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    if (alpha)
        for (png_uint_32 y = 0; y < height; ++y) premultiplyRow(rows[y], width);
    cairo_surface_mark_dirty(surface);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    return surface;
}

// Kept free of objects with destructors between setjmp and longjmp. A JPEG refused is logged
// with the reason.
cairo_surface_t* decodeJpegWithin(std::span<const uint8_t> bytes, const DecodeBounds& bounds) {
    jpeg_decompress_struct info;
    JpegError error;
    formats::JpegDecodeBound bound;
    cairo_surface_t* volatile surface = nullptr;
    reportJpegErrors(info, error);
    if (setjmp(error.jump)) {
        logJpegRefusal(reinterpret_cast<j_common_ptr>(&info));
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    formats::boundJpegDecode(info, bound, kJpegLimits);
    // libjpeg gives CMYK only as CMYK (YCCK turned into it); every other kind as BGRA, which is
    // ARGB32 in memory on little-endian machines.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    if (!chooseJpegScale(info, bounds)) {
        foundation::log::info("pictures: a JPEG of ", info.image_width, " x ", info.image_height,
                              " refused: not even an eighth of it fits within ", mostPixelsWithin(bounds), " pixels");
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    surface = newImageSurface(CAIRO_FORMAT_ARGB32, int(info.output_width), int(info.output_height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        foundation::log::info("pictures: a JPEG refused: no memory for its ", info.output_width, " x ",
                              info.output_height, " pixels");
        jpeg_destroy_decompress(&info);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* base = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The CMYK row lives in libjpeg's pool, which jpeg_destroy_decompress frees on every path.
    JSAMPARRAY cmykRow = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                          info.output_width * 4, 1)
                              : nullptr;
    while (info.output_scanline < info.output_height) {
        unsigned char* out = base + size_t(info.output_scanline) * size_t(stride);
        JSAMPROW row = cmyk ? cmykRow[0] : out;
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk) cmykRowToArgb(cmykRow[0], out, info.output_width, info.saw_Adobe_marker);
    }
    // A file whose pixels are all there but whose end marker is missing counts as whole.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

cairo_surface_t* decodePng(std::span<const uint8_t> bytes, uint64_t mostPixels) {
    return decodePngWithin(bytes, {mostPixels, std::nullopt});
}

cairo_surface_t* decodeJpeg(std::span<const uint8_t> bytes, uint64_t mostPixels) {
    return decodeJpegWithin(bytes, {mostPixels, std::nullopt});
}

cairo_surface_t* decodeImage(std::span<const uint8_t> bytes, const DecodeBounds& bounds) {
    if (isPng(bytes)) return decodePngWithin(bytes, bounds);
    if (isJpeg(bytes)) return decodeJpegWithin(bytes, bounds);
    return nullptr;
}

DecodeBounds decodeBoundsFor(uint64_t mostPixels, std::optional<Size> shownPixels) {
    DecodeBounds bounds{std::min(mostPixels, kMaxImagePixels), std::nullopt};
    if (shownPixels)
        bounds.shown = PixelSize{uint32_t(std::clamp(std::ceil(shownPixels->width), 0.0, 65536.0)),
                                 uint32_t(std::clamp(std::ceil(shownPixels->height), 0.0, 65536.0))};
    return bounds;
}

std::optional<PixelSize> pixelSizeOf(std::span<const uint8_t> bytes) {
    if (isPng(bytes)) return pngSize(bytes);
    const auto plan = jpegPlan(bytes, nullptr);
    if (!plan) return std::nullopt;
    return plan->made;
}

std::optional<PixelSize> decodedSizeOf(std::span<const uint8_t> bytes, const DecodeBounds& bounds) {
    const auto plan = decodePlan(bytes, bounds);
    if (!plan) return std::nullopt;
    return plan->made;
}

uint64_t decodeBytesOf(std::span<const uint8_t> bytes, const DecodeBounds& bounds) {
    const auto plan = decodePlan(bytes, bounds);
    if (!plan) return 0;
    // Cairo's ARGB32 rows are whole words: no padding.
    return 4 * uint64_t(plan->made.width) * plan->made.height + plan->workingBytes;
}

}  // namespace ui::image_decoders
