// A conformance set of PNG files made here, in the manner of the standard's test suite:
// every colour type at every allowed bit depth, plain and interlaced (Adam7), with and
// without tRNS, each in a few sizes, all five row filters and the data split over several
// IDAT chunks. Each file comes with its reference decode, worked out from the samples by
// the PNG rules rather than by a decoder: 8-bit R, G, B, A per pixel, straight alpha; grey
// of 1, 2 and 4 bits scaled to 0-255; 16-bit samples cut to their high byte; tRNS compared
// at the source depth.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <formats/PngChunks.h>

namespace pngfuzz {

using namespace formats::png_chunks;

struct ConformanceImage {
    std::string name;
    Bytes png;
    uint32_t width = 0, height = 0;
    int colorType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int bitDepth = 0;
    bool interlaced = false;
    bool transparency = false;  // a tRNS chunk
    Bytes rgba;                 // the reference decode

    bool HasAlpha() const { return (colorType & 4) != 0 || transparency; }
    int Channels() const { return colorType == 0 || colorType == 3 ? 1 : colorType == 4 ? 2 : colorType == 2 ? 3 : 4; }
};

namespace conformance_detail {

// Adam7: start column, start row, column step, row step of each pass.
inline constexpr uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

inline int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One scanline of the image's samples at the given pixels, packed most significant first.
inline Bytes PackRow(const std::vector<uint16_t>& samples, const ConformanceImage& image, uint32_t y,
                     uint32_t x0, uint32_t step) {
    const int channels = image.Channels(), depth = image.bitDepth;
    Bytes row;
    uint32_t bits = 0, accumulator = 0;
    for (uint32_t x = x0; x < image.width; x += step) {
        for (int c = 0; c < channels; ++c) {
            const uint16_t v = samples[(size_t(y) * image.width + x) * size_t(channels) + size_t(c)];
            if (depth == 16) {
                row.push_back(uint8_t(v >> 8));
                row.push_back(uint8_t(v));
            } else if (depth == 8) {
                row.push_back(uint8_t(v));
            } else {
                accumulator = accumulator << depth | v;
                bits += uint32_t(depth);
                if (bits == 8) row.push_back(uint8_t(accumulator)), bits = accumulator = 0;
            }
        }
    }
    if (bits) row.push_back(uint8_t(accumulator << (8 - bits)));
    return row;
}

// Filters row against the one above it (empty for the first of a pass) and appends the
// filter byte and the filtered bytes.
inline void AppendFiltered(Bytes& stream, const Bytes& row, const Bytes& above, int filter, size_t bytesPerPixel) {
    stream.push_back(uint8_t(filter));
    for (size_t i = 0; i < row.size(); ++i) {
        const int a = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
        const int b = above.empty() ? 0 : above[i];
        const int c = i >= bytesPerPixel && !above.empty() ? above[i - bytesPerPixel] : 0;
        const int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? Paeth(a, b, c) : 0;
        stream.push_back(uint8_t(row[i] - predictor));
    }
}

inline uint8_t Scaled(uint16_t v, int depth) {
    return depth == 16 ? uint8_t(v >> 8) : uint8_t(v * 255 / ((1 << depth) - 1));
}

inline void Encode(ConformanceImage& image, const std::vector<uint16_t>& samples, const Bytes& palette,
                   const Bytes& trns) {
    const size_t bytesPerPixel = std::max<size_t>(1, size_t(image.Channels() * image.bitDepth) / 8);
    Bytes stream;
    int filter = 0;
    for (int pass = 0; pass < (image.interlaced ? 7 : 1); ++pass) {
        const uint32_t* t = image.interlaced ? kAdam7[pass] : nullptr;
        const uint32_t x0 = t ? t[0] : 0, y0 = t ? t[1] : 0, xs = t ? t[2] : 1, ys = t ? t[3] : 1;
        if (x0 >= image.width) continue;  // an empty pass has no rows at all
        Bytes above;
        for (uint32_t y = y0; y < image.height; y += ys) {
            const Bytes row = PackRow(samples, image, y, x0, xs);
            AppendFiltered(stream, row, above, filter++ % 5, bytesPerPixel);
            above = row;
        }
    }
    const Bytes packed = Zlib(stream);

    Bytes& out = image.png;
    out.assign(kSignature, kSignature + sizeof kSignature);
    uint8_t header[13] = {};
    WriteU32(header, image.width);
    WriteU32(header + 4, image.height);
    header[8] = uint8_t(image.bitDepth);
    header[9] = uint8_t(image.colorType);
    header[12] = image.interlaced ? 1 : 0;
    AppendChunk(out, "IHDR", header, sizeof header);
    if (!palette.empty()) AppendChunk(out, "PLTE", palette);
    if (!trns.empty()) AppendChunk(out, "tRNS", trns);
    for (size_t at = 0; at < packed.size(); at += 97)
        AppendChunk(out, "IDAT", packed.data() + at, std::min<size_t>(97, packed.size() - at));
    AppendChunk(out, "IEND", nullptr, 0);
}

// Samples at random, the reference decode, and the file of one kind and size.
inline ConformanceImage Make(int colorType, int depth, bool interlaced, bool transparency, uint32_t width,
                             uint32_t height, unsigned seed) {
    const std::string name = "type" + std::to_string(colorType) + "-" + std::to_string(depth) + "bit" +
                             (interlaced ? "-interlaced" : "") + (transparency ? "-trns" : "") + "-" +
                             std::to_string(width) + "x" + std::to_string(height);
    ConformanceImage image{name, {}, width, height, colorType, depth, interlaced, transparency, {}};
    std::mt19937 random(seed);
    const uint32_t top = (1u << depth) - 1, channels = uint32_t(image.Channels());
    const size_t pixels = size_t(width) * height;
    std::vector<uint16_t> samples(pixels * channels);
    for (uint16_t& s : samples) s = uint16_t(random() % (top + 1));

    Bytes palette, trns;
    std::vector<uint16_t> key;  // the transparent grey or RGB value
    if (colorType == 3) {
        for (uint32_t i = 0; i <= top; ++i)
            for (int c = 0; c < 3; ++c) palette.push_back(uint8_t(random()));
        if (transparency)
            for (uint32_t i = 0; i < top / 2 + 1; ++i) trns.push_back(uint8_t(random()));
    } else if (transparency) {
        // The first pixel's value is the transparent one; the second differs from it in
        // the lowest bit only, so that a comparison after cutting 16 bits to 8 shows.
        key.assign(samples.begin(), samples.begin() + channels);
        if (pixels > 1)
            for (uint32_t c = 0; c < channels; ++c) samples[channels + c] = uint16_t(key[c] ^ 1);
        for (uint16_t k : key) trns.push_back(uint8_t(k >> 8)), trns.push_back(uint8_t(k));
    }

    image.rgba.resize(pixels * 4);
    for (size_t p = 0; p < pixels; ++p) {
        const uint16_t* s = &samples[p * channels];
        uint8_t* out = &image.rgba[p * 4];
        out[3] = 255;
        if (colorType == 3) {
            for (int c = 0; c < 3; ++c) out[c] = palette[size_t(s[0]) * 3 + size_t(c)];
            if (s[0] < trns.size()) out[3] = trns[s[0]];
            continue;
        }
        const bool colour = colorType & 2;
        for (int c = 0; c < 3; ++c) out[c] = Scaled(s[colour ? c : 0], depth);
        if (colorType & 4) out[3] = Scaled(s[colour ? 3 : 1], depth);
        if (transparency && std::equal(key.begin(), key.end(), s)) out[3] = 0;
    }
    Encode(image, samples, palette, trns);
    return image;
}

}  // namespace conformance_detail

// The whole set, the same on every call.
inline std::vector<ConformanceImage> ConformanceSet() {
    struct Kind {
        int colorType;
        std::vector<int> depths;
        bool transparency;
    };
    const Kind kinds[] = {{0, {1, 2, 4, 8, 16}, false}, {0, {1, 2, 4, 8, 16}, true}, {2, {8, 16}, false},
                          {2, {8, 16}, true},           {3, {1, 2, 4, 8}, false},    {3, {1, 2, 4, 8}, true},
                          {4, {8, 16}, false},          {6, {8, 16}, false}};
    const uint32_t sizes[][2] = {{13, 11}, {1, 1}, {9, 2}, {3, 17}};
    std::vector<ConformanceImage> set;
    unsigned seed = 1;
    for (const Kind& kind : kinds)
        for (int depth : kind.depths)
            for (bool interlaced : {false, true})
                for (const auto& size : sizes)
                    set.push_back(conformance_detail::Make(kind.colorType, depth, interlaced, kind.transparency,
                                                           size[0], size[1], seed++));
    return set;
}

}  // namespace pngfuzz
