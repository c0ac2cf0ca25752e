// JPEG files for the tests of every JPEG decoder of the program: honest ones of one colour written
// by libjpeg (a camera photo's pixels in few bytes, progressive or not, in the colour kinds whose
// decoding holds the most), and the hostile ones made from them: progressive files of hundreds or
// thousands of scans that refine nothing, headers claiming more pixels than the data holds, and
// one table of small files every decoder refuses before it takes the memory they claim.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace formats::testing {

using JpegBytes = std::vector<uint8_t>;

enum class JpegKind {
    Grey,
    Subsampled,   // YCbCr 4:2:0, as cameras write
    FullColour,   // YCbCr 4:4:4
    Cmyk,         // inks stored the Adobe way
    Ycck,         // the same inks, their colour as YCbCr
};

struct JpegColour {
    int r, g, b;
};

// The grey a grey picture of the colour is written in: its luma.
inline unsigned char greyOf(JpegColour colour) {
    return static_cast<unsigned char>((299 * colour.r + 587 * colour.g + 114 * colour.b + 500) / 1000);
}

namespace jpeg_detail {

// A JPEG of `kind`, its rows filled by `fillRow` (a row of `width` pixels of the kind's
// components), at libjpeg's quality unless `quality` is given.
template <class FillRow>
JpegBytes encoded(int width, int height, JpegKind kind, bool progressive, bool arithmetic, int quality, FillRow fillRow) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    const bool cmyk = kind == JpegKind::Cmyk || kind == JpegKind::Ycck;
    const bool grey = kind == JpegKind::Grey;
    info.input_components = cmyk ? 4 : grey ? 1 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    if (quality > 0) jpeg_set_quality(&info, quality, TRUE);
    if (kind == JpegKind::Ycck) jpeg_set_colorspace(&info, JCS_YCCK);
    if (kind == JpegKind::FullColour) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&info);
    info.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * size_t(info.input_components));
    JSAMPROW rows[] = {row.data()};
    while (info.next_scanline < info.image_height) {
        fillRow(row);
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    JpegBytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

}  // namespace jpeg_detail

// Huffman-coded, as every camera and editor writes, unless `arithmetic`.
inline JpegBytes jpegOf(JpegColour colour, int width, int height, JpegKind kind = JpegKind::Subsampled,
                        bool progressive = false, bool arithmetic = false) {
    // Adobe's inverted inks: the colour's components, and no black.
    const bool grey = kind == JpegKind::Grey;
    std::vector<unsigned char> pixel{greyOf(colour)};
    if (!grey) pixel = {static_cast<unsigned char>(colour.r), static_cast<unsigned char>(colour.g), static_cast<unsigned char>(colour.b)};
    if (kind == JpegKind::Cmyk || kind == JpegKind::Ycck) pixel.push_back(255);
    return jpeg_detail::encoded(width, height, kind, progressive, arithmetic, 0, [&](std::vector<unsigned char>& row) {
        for (size_t at = 0; at < row.size(); at += pixel.size()) std::copy(pixel.begin(), pixel.end(), row.begin() + std::ptrdiff_t(at));
    });
}

// Noise in full colour at the highest quality: as many bytes a pixel as a picture takes, so that a
// small picture's file is as large as a large camera photo's.
inline JpegBytes noiseJpeg(int width, int height) {
    uint32_t state = 7;
    return jpeg_detail::encoded(width, height, JpegKind::FullColour, false, false, 100, [&](std::vector<unsigned char>& row) {
        for (unsigned char& sample : row) sample = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 16);
    });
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

// The file with its frame header (baseline, progressive, or progressive arithmetic) claiming
// `width` x `height` pixels, its data as it was; the file unchanged when it has no such header.
inline JpegBytes claiming(JpegBytes jpeg, uint16_t width, uint16_t height) {
    for (size_t at = 2; at + 9 <= jpeg.size();) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xC0 || marker == 0xC2 || marker == 0xCA) {
            jpeg[at + 5] = uint8_t(height >> 8), jpeg[at + 6] = uint8_t(height);
            jpeg[at + 7] = uint8_t(width >> 8), jpeg[at + 8] = uint8_t(width);
            return jpeg;
        }
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return jpeg;
}

// The file cut after its first `count` scans, or inside scan `count` when `keepLastData` is false
// (its header kept, its data gone), with its end marker.
inline JpegBytes cutToScans(const JpegBytes& jpeg, size_t count, bool keepLastData = true) {
    const ScanSpan last = scansOf(jpeg).at(count - 1);
    const size_t end = keepLastData ? last.end : last.begin + 2 + (size_t(jpeg[last.begin + 2]) << 8 | jpeg[last.begin + 3]);
    JpegBytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(end));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// What any decoder may hold while it refuses one of hostileJpegs(): its tables and a few rows, far
// below the coefficients of what they claim.
inline constexpr size_t kMostRefusingBytes = size_t(4) << 20;

struct HostileJpeg {
    std::string name;
    JpegBytes jpeg;
    std::string reason;   // a part of what the program logs when it refuses it
};

// Small files whose header claims a picture their bytes cannot hold, or that no bytes can bound:
// before they were refused they took seconds of a worker and hundreds of MB (the coefficients of
// what they claim), however small they were shown. Every decoder refuses each before it takes
// that memory.
inline std::vector<HostileJpeg> hostileJpegs() {
    const JpegColour grey{128, 128, 128};
    const JpegBytes subsampled = jpegOf(grey, 16, 16, JpegKind::Subsampled, true);
    const JpegBytes oneGrey = jpegOf(grey, 16, 16, JpegKind::Grey, true);
    const std::string tooFewBytes = "cannot hold the picture's";
    return {
        {"one scan of grey claiming 8192 x 8192 (128 MB of coefficients)", claiming(cutToScans(oneGrey, 1), 8192, 8192), tooFewBytes},
        {"four scans claiming 4096 x 4096 in full colour (96 MB)",
         claiming(cutToScans(jpegOf(grey, 16, 16, JpegKind::FullColour, true), 4), 4096, 4096), tooFewBytes},
        {"claiming 8192 x 8192 in full colour (384 MB)", claiming(jpegOf(grey, 16, 16, JpegKind::FullColour, true), 8192, 8192),
         tooFewBytes},
        {"claiming 8192 x 8192 in CMYK (512 MB)", claiming(jpegOf(grey, 16, 16, JpegKind::Cmyk, true), 8192, 8192), tooFewBytes},
        {"claiming 8192 x 8192 in YCCK", claiming(jpegOf(grey, 16, 16, JpegKind::Ycck, true), 8192, 8192), tooFewBytes},
        {"claiming 8192 x 8192 subsampled (192 MB)", claiming(subsampled, 8192, 8192), tooFewBytes},
        {"baseline, claiming 4096 x 4096", claiming(jpegOf(grey, 16, 16), 4096, 4096), tooFewBytes},
        {"arithmetic-coded, claiming 4096 x 4096", claiming(jpegOf(grey, 16, 16, JpegKind::FullColour, true, true), 4096, 4096),
         "arithmetic coding"},
        {"arithmetic-coded, honest", jpegOf(grey, 16, 16, JpegKind::Grey, true, true), "arithmetic coding"},
        {"a progressive 512 x 512 cut where its DC is refined",
         cutToScans(jpegOf(grey, 512, 512, JpegKind::Grey, true), 5, false), "cannot hold scan 5:"},
    };
}

}  // namespace formats::testing
