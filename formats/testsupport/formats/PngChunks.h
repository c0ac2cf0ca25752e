// PNG chunks for tests and fuzz targets: writing them (and small RGBA files around other
// chunks, and large grey ones of one level), and walking a file's chunks to write their checksums anew.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace formats::png_chunks {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline bool IsPng(const uint8_t* data, size_t size) {
    return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

inline uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The checksum of a chunk covers its type and body.
inline uint32_t ChunkCrc(const uint8_t* typeAndBody, size_t bodyLength) {
    return uint32_t(crc32(0, typeAndBody, uInt(4 + bodyLength)));
}

inline void AppendChunk(Bytes& out, const char type[4], const uint8_t* body, size_t length) {
    const size_t at = out.size();
    out.resize(at + 12 + length);
    WriteU32(&out[at], uint32_t(length));
    std::memcpy(&out[at + 4], type, 4);
    if (length) std::memcpy(&out[at + 8], body, length);
    WriteU32(&out[at + 8 + length], ChunkCrc(&out[at + 4], length));
}

inline void AppendChunk(Bytes& out, const char type[4], const Bytes& body) {
    AppendChunk(out, type, body.data(), body.size());
}

struct Chunk {
    size_t offset;  // of its length field
    uint32_t length;
    std::string type;
};

// The whole chunks after the signature, up to the first one that runs past the end.
inline std::vector<Chunk> Chunks(const uint8_t* data, size_t size) {
    std::vector<Chunk> chunks;
    for (size_t at = sizeof kSignature; at + 12 <= size;) {
        const uint32_t length = ReadU32(data + at);
        if (length > size - at - 12) break;
        chunks.push_back({at, length, std::string(reinterpret_cast<const char*>(data + at + 4), 4)});
        at += 12 + size_t(length);
    }
    return chunks;
}

// Writes every whole chunk's checksum anew.
inline void RepairCrcs(uint8_t* data, size_t size) {
    for (const Chunk& c : Chunks(data, size)) WriteU32(data + c.offset + 8 + c.length, ChunkCrc(data + c.offset + 4, c.length));
}

// Data in zlib's format, as the image data and compressed chunks hold it.
inline Bytes Zlib(const Bytes& data) {
    Bytes out(compressBound(uLong(data.size())));
    uLongf length = uLongf(out.size());
    compress2(out.data(), &length, data.data(), uLong(data.size()), 9);
    out.resize(length);
    return out;
}

// The PNG colour types the writers below make.
inline constexpr uint8_t kGreyColour = 0;
inline constexpr uint8_t kRgbaColour = 6;

// The signature and the IHDR chunk of an 8-bit, non-interlaced file.
inline Bytes SignatureAndHeader(uint32_t width, uint32_t height, uint8_t colourType) {
    Bytes png(kSignature, kSignature + sizeof kSignature);
    uint8_t header[13] = {};
    WriteU32(header, width);
    WriteU32(header + 4, height);
    header[8] = 8;   // bits a sample
    header[9] = colourType;
    AppendChunk(png, "IHDR", header, sizeof header);
    return png;
}

// An 8-bit RGBA file of `rgba` (row by row), with the chunks `before` between its header and its
// image data and `after` between the image data and its end.
inline Bytes RgbaPng(uint32_t width, uint32_t height, const Bytes& rgba, const Bytes& before = {},
                     const Bytes& after = {}) {
    Bytes png = SignatureAndHeader(width, height, kRgbaColour);
    png.insert(png.end(), before.begin(), before.end());
    Bytes rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);   // no filter
        const auto row = rgba.begin() + long(size_t(y) * width * 4);
        rows.insert(rows.end(), row, row + long(width) * 4);
    }
    AppendChunk(png, "IDAT", Zlib(rows));
    png.insert(png.end(), after.begin(), after.end());
    AppendChunk(png, "IEND", nullptr, 0);
    return png;
}

// An 8-bit grey file of `width` x `height` pixels of one `level`, compressed row by row without
// holding them: a few bytes a row, so a small file honestly claims a large picture (8192 x 8192
// in 80 KB).
inline Bytes GreyPng(uint32_t width, uint32_t height, uint8_t level) {
    Bytes png = SignatureAndHeader(width, height, kGreyColour);
    Bytes row(size_t(width) + 1, level);
    row[0] = 0;   // no filter
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes data;
    uint8_t out[1 << 16];
    for (uint32_t y = 0; y < height; ++y) {
        stream.next_in = row.data();
        stream.avail_in = uInt(row.size());
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            deflate(&stream, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
            data.insert(data.end(), out, out + (sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    AppendChunk(png, "IDAT", data);
    AppendChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace formats::png_chunks
