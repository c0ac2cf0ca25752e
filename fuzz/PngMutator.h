// libFuzzer's mutations for PNG inputs. A mutated byte almost always breaks a chunk's
// checksum, and every decoder checks those first, so plain mutations barely reach past the
// chunk reader. Here each mutation is followed by fresh checksums, and half of them act on
// the inflated image data, deflated again, so that row filters, bit depths and pixel
// conversions see well-formed streams. Inputs that are not PNG get plain mutations.
// Only for the fuzz programs (LLVMFuzzerMutate comes with libFuzzer).
#pragma once

#include <zlib.h>

#include <random>

#include "PngChunks.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace pngfuzz {

// The concatenated image data inflated, at most limit bytes; false when the stream is broken.
inline bool InflateImageData(const uint8_t* data, const std::vector<Chunk>& chunks, Bytes& raw, size_t limit) {
    Bytes packed;
    for (const Chunk& c : chunks)
        if (c.type == "IDAT") packed.insert(packed.end(), data + c.offset + 8, data + c.offset + 8 + c.length);
    if (packed.empty()) return false;
    raw.assign(limit, 0);
    uLongf length = uLongf(limit);
    const int result = uncompress(raw.data(), &length, packed.data(), uLong(packed.size()));
    raw.resize(length);
    return (result == Z_OK || result == Z_BUF_ERROR) && !raw.empty();
}

// Mutates the inflated image data and writes the file again with it in one IDAT chunk.
inline size_t MutateImageData(uint8_t* data, size_t size, size_t maxSize) {
    const std::vector<Chunk> chunks = Chunks(data, size);
    Bytes raw;
    if (!InflateImageData(data, chunks, raw, 1 << 20)) return 0;
    const size_t used = raw.size();
    raw.resize(used + 64 + used / 4);
    raw.resize(LLVMFuzzerMutate(raw.data(), used, raw.size()));
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packedLength = uLongf(packed.size());
    if (compress2(packed.data(), &packedLength, raw.data(), uLong(raw.size()), 6) != Z_OK) return 0;
    packed.resize(packedLength);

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
