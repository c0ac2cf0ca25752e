// JPEG files for the tests of every JPEG decoder of the program: honest ones of one colour written
// by libjpeg (a camera photo's pixels in few bytes, progressive or not, in the colour kinds whose
// decoding holds the most), and the hostile ones made from them: progressive files of hundreds or
// thousands of scans that refine nothing, and headers claiming more pixels than the data holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace formats::testing {

using JpegBytes = std::vector<uint8_t>;

enum class JpegKind {
    Subsampled,   // YCbCr 4:2:0, as cameras write
    FullColour,   // YCbCr 4:4:4
    Cmyk,         // inks stored the Adobe way
};

struct JpegColour {
    int r, g, b;
};

inline JpegBytes jpegOf(JpegColour colour, int width, int height, JpegKind kind = JpegKind::Subsampled,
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
    JpegBytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Where each scan lies: from its SOS marker to the marker after its data.
struct ScanSpan {
    size_t begin, end;
};
inline std::vector<ScanSpan> scansOf(const JpegBytes& jpeg) {
    std::vector<ScanSpan> scans;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xD9) break;
        const size_t segmentEnd = at + 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (marker != 0xDA) {
            at = segmentEnd;
            continue;
        }
        // Entropy-coded data: a 0xFF in it is followed by 0 (a stuffed byte) or a restart marker.
        size_t end = segmentEnd;
        while (end + 1 < jpeg.size() && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0)) ++end;
        scans.push_back({at, end});
        at = end;
    }
    return scans;
}

// The file with its last scan repeated until it has `count` scans: the repeats refine nothing.
inline JpegBytes withScans(const JpegBytes& jpeg, int count) {
    const std::vector<ScanSpan> scans = scansOf(jpeg);
    if (scans.empty()) return jpeg;
    const auto lastBegin = jpeg.begin() + std::ptrdiff_t(scans.back().begin);
    const auto lastEnd = jpeg.begin() + std::ptrdiff_t(scans.back().end);
    JpegBytes out(jpeg.begin(), lastEnd);
    for (int i = int(scans.size()); i < count; ++i) out.insert(out.end(), lastBegin, lastEnd);
    out.insert(out.end(), lastEnd, jpeg.end());
    return out;
}

// The file with its frame header claiming `width` x `height` pixels, its data as it was; the
// file unchanged when it has no frame header.
inline JpegBytes claiming(JpegBytes jpeg, uint16_t width, uint16_t height) {
    for (size_t at = 2; at + 9 <= jpeg.size();) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[at + 5] = uint8_t(height >> 8), jpeg[at + 6] = uint8_t(height);
            jpeg[at + 7] = uint8_t(width >> 8), jpeg[at + 8] = uint8_t(width);
            return jpeg;
        }
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return jpeg;
}

}  // namespace formats::testing
