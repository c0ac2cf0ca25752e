// libFuzzer's mutations for PNG inputs. A mutated byte almost always breaks a chunk's
// checksum, and every decoder checks those first, so plain mutations barely reach past the
// chunk reader. Here each mutation is followed by fresh checksums, and half of them act on
// the inflated image data, stored again, so that row filters, bit depths and pixel
// conversions see well-formed streams. Inputs that are not PNG get plain mutations.
// Only for the fuzz programs (LLVMFuzzerMutate comes with libFuzzer).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <random>

#include <formats/PngChunks.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace pngfuzz {

using namespace formats::png_chunks;

// At most this much inflated image data is mutated: the files are small, and a few hundred
// kilobytes of rows already reach every pixel path.
inline constexpr size_t kMaxImageData = 64 << 10;

// The concatenated image data inflated (its first kMaxImageData bytes) into raw, which keeps
// room to grow; the inflated size, 0 when the stream gives nothing.
inline size_t InflateImageData(const uint8_t* data, const std::vector<Chunk>& chunks, Bytes& raw) {
    Bytes packed;
    for (const Chunk& c : chunks)
        if (c.type == "IDAT") packed.insert(packed.end(), data + c.offset + 8, data + c.offset + 8 + c.length);
    if (packed.empty()) return 0;
    raw.resize(kMaxImageData + kMaxImageData / 4);  // kept between calls: no zeroing each time
    uLongf length = uLongf(kMaxImageData);
    const int result = uncompress(raw.data(), &length, packed.data(), uLong(packed.size()));
    return result == Z_OK || result == Z_BUF_ERROR ? size_t(length) : 0;
}

// A zlib stream of stored (uncompressed) blocks: valid for every inflater, and far cheaper
// to make than a deflated one, which would cost more than the decoding it feeds.
inline Bytes StoredStream(const uint8_t* data, size_t length) {
    Bytes out = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t block = std::min<size_t>(length - at, 65535);
        const bool last = at + block == length;
        out.push_back(last ? 1 : 0);
        out.push_back(uint8_t(block));
        out.push_back(uint8_t(block >> 8));
        out.push_back(uint8_t(~block));
        out.push_back(uint8_t(~block >> 8));
        out.insert(out.end(), data + at, data + at + block);
        at += block;
    } while (at < length);
    out.resize(out.size() + 4);
    WriteU32(&out[out.size() - 4], uint32_t(adler32(1, data, uInt(length))));
    return out;
}

// Mutates the inflated image data and writes the file again with it in one IDAT chunk.
inline size_t MutateImageData(uint8_t* data, size_t size, size_t maxSize) {
    const std::vector<Chunk> chunks = Chunks(data, size);
    static Bytes raw;
    const size_t used = InflateImageData(data, chunks, raw);
    if (used == 0) return 0;
    const Bytes packed = StoredStream(raw.data(), LLVMFuzzerMutate(raw.data(), used, raw.size()));

    Bytes out(data, data + sizeof kSignature);
    bool written = false;
    for (const Chunk& c : chunks) {
        if (c.type != "IDAT") {
            out.insert(out.end(), data + c.offset, data + c.offset + 12 + c.length);
        } else if (!written) {
            AppendChunk(out, "IDAT", packed);
            written = true;
        }
    }
    if (out.size() > maxSize) return 0;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

inline size_t MutatePng(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    if (!IsPng(data, size)) return LLVMFuzzerMutate(data, size, maxSize);
    if (std::minstd_rand(seed)() % 2 == 0) {
        if (const size_t mutated = MutateImageData(data, size, maxSize)) return mutated;
    }
    size = LLVMFuzzerMutate(data, size, maxSize);
    RepairCrcs(data, size);
    return size;
}

}  // namespace pngfuzz
