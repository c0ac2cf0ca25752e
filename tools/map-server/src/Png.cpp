/*
 * Writes PNG files by hand. The pixel rows, each led by filter byte 0, are zlib-compressed at
 * level 9 and wrapped in IHDR, IDAT and IEND chunks. Each chunk carries a big-endian length and a
 * CRC-32 of its type and data. iconPng fills a square with a disc and encodes it the same way.
 */
#include "Png.h"

#include <zlib.h>

namespace map_server {
namespace {

// Big-endian: 266 gives 00 00 01 0A.
void putU32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(v >> shift & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data) {
    putU32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    putU32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

// rgba must hold width * height * 4 bytes; a 2x2 image gives 2 * (1 + 8) = 18 raw bytes.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgba) {
    std::string raw;
    raw.reserve(size_t(height) * (1 + size_t(width) * 4));
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(y) * width * 4, size_t(width) * 4);
    }
    // compress2 shrinks packedSize from the bound to the real length, which sizes the IDAT chunk.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<Bytef> packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putU32(header, uint32_t(width));
    putU32(header, uint32_t(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, not interlaced
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
    chunk(png, "IEND", "");
    return png;
}

std::string iconPng(int size, uint32_t rgb) {
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(size) * size * 4);
    // A pixel is opaque when its centre lies within r. With size 4 and r = 2, pixel (0,0) gives
    // 1.5² + 1.5² = 4.5 > 4 and is transparent, while (1,0) gives 2.5 and is opaque.
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - r, dy = y + 0.5 - r;
            const bool inside = dx * dx + dy * dy <= r * r;
            rgba.insert(rgba.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(inside ? 0xFF : 0)});
        }
    }
    return encodePng(size, size, rgba);
}

}  // namespace map_server
