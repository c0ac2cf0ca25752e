// JPEG files of one colour written by libjpeg for the tests: a camera photo's pixels in few bytes,
// progressive or not, in the colour kinds whose decoding holds the most.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/Image.h"

namespace ui::testing {

enum class JpegKind {
    Subsampled,   // YCbCr 4:2:0, as cameras write
    FullColour,   // YCbCr 4:4:4
    Cmyk,         // inks stored the Adobe way
};

inline std::vector<uint8_t> jpegOf(Image::Rgba colour, int width, int height, JpegKind kind = JpegKind::Subsampled,
                                   bool progressive = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    const bool cmyk = kind == JpegKind::Cmyk;
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    if (kind == JpegKind::FullColour) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // Adobe's inverted inks: the colour's components, and no black.
    std::vector<unsigned char> row;
    for (int x = 0; x < width; ++x) {
        for (const int component : {colour.r, colour.g, colour.b}) row.push_back(static_cast<unsigned char>(component));
        if (cmyk) row.push_back(255);
    }
    JSAMPROW rows[] = {row.data()};
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

}  // namespace ui::testing
