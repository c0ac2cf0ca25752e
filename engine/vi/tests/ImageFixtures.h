// Small PNG and JPEG images encoded in memory by the tests, with libpng and libjpeg.
#pragma once

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vitest {

using Bytes = std::vector<unsigned char>;

// One picture for EncodePng. Cases brace-initialise the first fields and leave palette,
// interlacing and tRNS at their defaults. rows must hold exactly height rows of equal length,
// since EncodePng derives the row length by division.
struct PngImage {
    int width;
    int height;
    int colorType;  // PNG_COLOR_TYPE_...
    int bitDepth;
    Bytes rows;  // height rows of packed samples, no padding
    std::vector<png_color> palette = {};
    bool interlaced = false;
    // tRNS: alpha of the first palette entries, or the one transparent grey or RGB value.
    std::vector<unsigned char> paletteAlpha = {};
    const png_color_16* transparent = nullptr;
};

// The libpng write callback. The io pointer is the Bytes given to png_set_write_fn, and each block
// libpng emits is appended to it in order.
inline void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline Bytes EncodePng(const PngImage& image) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error jumps back here and aborts the test process, so a bad fixture never yields
    // a partial PNG.
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), image.bitDepth, image.colorType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!image.palette.empty()) png_set_PLTE(png, info, image.palette.data(), int(image.palette.size()));
    // Palette alpha and the transparent colour share one tRNS chunk. A palette image passes its
    // alpha list and a null colour; a grey or RGB image passes an empty list and its colour.
    if (!image.paletteAlpha.empty() || image.transparent)
        png_set_tRNS(png, info, image.paletteAlpha.data(), int(image.paletteAlpha.size()), image.transparent);
    // Header, palette and tRNS are all set before this call, because png_write_info writes them
    // out ahead of the image data.
    png_write_info(png, info);
    // For kRgba, 24 bytes over 2 rows gives 12 bytes a row: 3 pixels of 4 samples.
    const size_t rowBytes = image.rows.size() / size_t(image.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < image.height; ++y) rows.push_back(const_cast<png_bytep>(image.rows.data() + rowBytes * size_t(y)));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A PNG whose header claims the given size and which holds no image data.
inline Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const unsigned char fields[13] = {static_cast<unsigned char>(width >> 24), static_cast<unsigned char>(width >> 16),
                                      static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width),
                                      static_cast<unsigned char>(height >> 24), static_cast<unsigned char>(height >> 16),
                                      static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                                      8, 6, 0, 0, 0};
    out.insert(out.end(), fields, fields + 13);
    // The CRC covers the chunk type and data but not the length, so it starts at offset 12, where
    // the IHDR type begins.
    const uLong crc = crc32(crc32(0, out.data() + 12, 4), fields, 13);
    // The CRC is appended most significant byte first, as PNG stores every integer.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(crc >> shift));
    const unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    out.insert(out.end(), end, end + 12);
    return out;
}

// components 1 (grey) or 3 (RGB, stored as YCbCr); jfif false leaves out the JFIF marker.
inline Bytes EncodeJpeg(int width, int height, int components, const Bytes& pixels, bool jfif = true) {
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates buffer with malloc as the output grows, so it is released with std::free
    // after being copied out.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so the colour space is set first. The JFIF choice
    // goes after this call, because jpeg_set_defaults resets it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    c.write_JFIF_header = jfif ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Rows are packed back to back, width times components bytes each.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(c.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace vitest
