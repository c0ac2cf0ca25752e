#include "draw/ImageDecoders.h"

#include <cairo.h>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace ui::image_decoders {
namespace {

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
    bool incomplete;   // the scan data ended early: libjpeg made up the rest of the picture
};

void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings stay quiet, but the one that says a block needed bits the scan data did not have
// (the bytes ran out, or a marker came first) marks the picture as incomplete. Running out of
// bytes alone is no sign: the decoder reads ahead, and a file may lack only its end marker.
void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) reinterpret_cast<JpegError*>(info->err)->incomplete = true;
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

// Width and height from the IHDR chunk, which a valid PNG has first (big-endian at 16 and 20).
bool pngSizeAllowed(std::span<const uint8_t> b) {
    if (b.size() < 24) return false;
    auto be32 = [&](size_t at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
    };
    const uint64_t w = be32(16), h = be32(20);
    return w > 0 && h > 0 && w * h <= kMaxImagePixels;
}

// Every PNG kind straight into ARGB32 rows with the transformations Cairo's own reader applies
// (no gamma correction): Cairo's reader decodes opaque pictures into another format, which then
// had to be drawn again, at about four times the cost. Kept free of objects with destructors
// between setjmp and longjmp.
cairo_surface_t* decodePng(std::span<const uint8_t> bytes) {
    if (!pngSizeAllowed(bytes)) return nullptr;
    ByteReader reader{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    cairo_surface_t* volatile surface = nullptr;
    png_bytep* volatile rows = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (surface) cairo_surface_destroy(surface);
        std::free(rows);
        return nullptr;
    }
    png_set_read_fn(png, &reader, readPngBytes);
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

    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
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

// Kept free of objects with destructors between setjmp and longjmp.
cairo_surface_t* decodeJpeg(std::span<const uint8_t> bytes) {
    jpeg_decompress_struct info;
    JpegError error;
    cairo_surface_t* volatile surface = nullptr;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
    error.incomplete = false;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (uint64_t(info.image_width) * info.image_height > kMaxImagePixels) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // libjpeg gives CMYK only as CMYK (YCCK turned into it); every other kind as BGRA, which is
    // ARGB32 in memory on little-endian machines.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(info.output_width), int(info.output_height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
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
    // Judged once every row is out: a file whose pixels are all there but whose end marker is
    // missing still counts as whole.
    const bool incomplete = error.incomplete;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (incomplete) {
        // A picture whose data ran out is not the picture: nothing, as for any broken image.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace ui::image_decoders
