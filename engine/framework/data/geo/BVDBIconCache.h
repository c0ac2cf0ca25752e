// The decoded pixels of the small pictures map data repeats (place icons, emblems), kept by
// their PNG bytes: a block is decoded again whenever it comes back into the memory cache, and
// the icons it holds are mostly those of the blocks around it.
#pragma once

#include <cstdint>

namespace _tavin_framework {

// Process-wide, any thread. An entry is found only by a byte-for-byte equal PNG, so a hit
// gives exactly what decoding would; a PNG that does not decode is never kept.
class CBVDBIconCache {
public:
    static constexpr int kEntries = 16;
    // The pixels of a 64 x 64 RGBA icon: a PNG is kept when both it and its pixels fit.
    // Larger pictures seldom repeat and are decoded every time.
    static constexpr uint32_t kMaxBytes = 64 * 64 * 4;

    // As DecodePngFromMemory: a new pixel buffer (free it with CVMem::Deallocate) with its
    // size, width, height and depth, or null for data that does not decode or when memory
    // runs out.
    static uint8_t* Decode(const uint8_t* png, uint32_t length, uint32_t* size, uint32_t* width, uint32_t* height,
                           uint32_t* depth);
    // Forgets every icon: the next decode of any PNG runs the decoder, as in a fresh process.
    static void Clear();
};

}  // namespace _tavin_framework
