// The rules every PNG decoder of the program reads by, kept in one place: the engine's two
// decoders and the view layer's open their reader here, so a mend reaches all of them.
//
// - The bytes are a PNG whose IHDR comes first, whose size is within the decoder's bound of
//   pixels, and whose chunks all lie within the data up to IEND. libpng allocates what a chunk
//   claims before it reads the chunk, and every decoder reads through IEND, so a file this
//   refuses would fail anyway, only after that allocation.
// - libpng reads only the chunks the decoders use: IHDR, PLTE, tRNS, IDAT and IEND. Every other
//   chunk (text, compressed text, profiles, palettes of suggestions, camera data, unknown ones)
//   is skipped unread: nothing in the program reads them, and libpng would unpack and keep them.
// - What libpng holds for one decode is metered as it is taken, against a total the image's
//   width justifies (and its rows, for a decoder that has libpng keep them all); a request past
//   it fails, which fails the image.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>

namespace formats {

// Where a decoder's memory comes from: the engine gives its own allocator; null for malloc and free.
struct PngAllocator {
    void* (*allocate)(size_t size) = nullptr;
    void (*release)(void* block) = nullptr;
};

// libpng's memory for one decode, metered against a total: libpng's allocation callbacks, with
// the meter as libpng's memory pointer. Trivially destructible, so that a decoder may hold it
// on the stack across the long jump libpng's errors take.
class PngMemoryMeter {
public:
    PngMemoryMeter(size_t mostBytes, PngAllocator allocator) : most_(mostBytes), allocator_(allocator) {}

    // Counted with a small header of each block, which a request includes.
    size_t heldBytes() const { return held_; }
    size_t peakBytes() const { return peak_; }
    size_t mostBytes() const { return most_; }

    // Null, as for exhausted memory, for a request past the total.
    static png_voidp allocate(png_structp png, png_alloc_size_t size);
    static void release(png_structp png, png_voidp block);

private:
    size_t most_;
    size_t held_ = 0;
    size_t peak_ = 0;
    PngAllocator allocator_;
};

// What a decoder accepts and how it reads.
struct PngLimits {
    uint64_t mostPixels;      // width times height
    bool keepsAllRows = false;   // libpng holds every decoded row (png_read_png) rather than one at a time
    PngAllocator allocator = {};
};

// One decode's guard, on the decoder's stack before its setjmp (it has nothing to destroy).
class PngGuard {
public:
    PngGuard(const unsigned char* bytes, size_t size, const PngLimits& limits);
    // libpng keeps the meter's address.
    PngGuard(const PngGuard&) = delete;
    PngGuard& operator=(const PngGuard&) = delete;

    // False when the bytes are refused before libpng sees them.
    bool admits() const { return admits_; }
    // The size from the header, once admitted.
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // A libpng reader of the admitted bytes through `read` (its io pointer `io`), its memory
    // metered, reading only the chunks the decoders use; null when refused or out of memory.
    // Errors and warnings go to the decoder's own callbacks.
    png_structp newReader(png_error_ptr onError, png_error_ptr onWarning, png_voidp io, png_rw_ptr read);

    const PngMemoryMeter& memory() const { return memory_; }

private:
    bool admits_ = false;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    PngMemoryMeter memory_;
};

// The header's size of a PNG that passes the guard's checks (IHDR first, within `mostPixels`,
// every chunk within the data up to IEND), for decoders that look before they decode.
bool pngPassesChecks(const unsigned char* bytes, size_t size, uint64_t mostPixels, uint32_t* width = nullptr,
                     uint32_t* height = nullptr);

}  // namespace formats
