#include "formats/PngGuard.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace formats {
namespace {

// Each block carries its size in front, so that a release knows what it gives back.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

// libpng's own memory for a decode: its structures, zlib's state and window, the palette and
// the buffer it reads image data through; about 60 KB, with room to spare.
constexpr size_t kWorkingBytes = size_t(1) << 20;
// Row buffers: libpng keeps the row being read and the one before it, at most 8 bytes a pixel
// (16-bit RGBA), each with a little padding.
constexpr size_t kRowBufferBytesPerPixel = 32;
// A decoded row libpng keeps for png_read_png: 8-bit RGBA at most, its pointer, its block header.
constexpr size_t kKeptRowBytesPerPixel = 4;
constexpr size_t kKeptRowOverhead = 64;

uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

size_t mostBytesFor(uint32_t width, uint32_t height, bool keepsAllRows) {
    const size_t rows = keepsAllRows ? size_t(height) * (kKeptRowBytesPerPixel * size_t(width) + kKeptRowOverhead) : 0;
    return kWorkingBytes + kRowBufferBytesPerPixel * size_t(width) + rows;
}

}  // namespace

png_voidp PngMemoryMeter::allocate(png_structp png, png_alloc_size_t size) {
    auto* meter = static_cast<PngMemoryMeter*>(png_get_mem_ptr(png));
    if (size > meter->most_ || size + kBlockHeader > meter->most_ - meter->held_) return nullptr;
    const size_t total = size + kBlockHeader;
    void* block = meter->allocator_.allocate ? meter->allocator_.allocate(total) : std::malloc(total);
    if (!block) return nullptr;
    std::memcpy(block, &total, sizeof total);
    meter->held_ += total;
    meter->peak_ = std::max(meter->peak_, meter->held_);
    return static_cast<unsigned char*>(block) + kBlockHeader;
}

void PngMemoryMeter::release(png_structp png, png_voidp data) {
    if (!data) return;
    auto* meter = static_cast<PngMemoryMeter*>(png_get_mem_ptr(png));
    void* block = static_cast<unsigned char*>(data) - kBlockHeader;
    size_t total = 0;
    std::memcpy(&total, block, sizeof total);
    meter->held_ -= total;
    if (meter->allocator_.release)
        meter->allocator_.release(block);
    else
        std::free(block);
}

bool pngPassesChecks(const unsigned char* bytes, size_t size, uint64_t mostPixels, uint32_t* width,
                     uint32_t* height) {
    if (!bytes || size < 24 || png_sig_cmp(bytes, 0, 8) || std::memcmp(bytes + 12, "IHDR", 4)) return false;
    const uint32_t w = bigEndian32(bytes + 16), h = bigEndian32(bytes + 20);
    if (w == 0 || h == 0 || uint64_t(w) * h > mostPixels) return false;
    for (size_t at = 8; size - at >= 12;) {
        const size_t length = bigEndian32(bytes + at);
        if (length > size - at - 12) return false;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) {
            if (width) *width = w;
            if (height) *height = h;
            return true;
        }
        at += 12 + length;
    }
    return false;
}

PngGuard::PngGuard(const unsigned char* bytes, size_t size, const PngLimits& limits)
    : memory_(0, limits.allocator) {
    admits_ = pngPassesChecks(bytes, size, limits.mostPixels, &width_, &height_);
    if (admits_) memory_ = PngMemoryMeter(mostBytesFor(width_, height_, limits.keepsAllRows), limits.allocator);
}

png_structp PngGuard::newReader(png_error_ptr onError, png_error_ptr onWarning, png_voidp io, png_rw_ptr read) {
    if (!admits_) return nullptr;
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning, &memory_,
                                               PngMemoryMeter::allocate, PngMemoryMeter::release);
    if (!png) return nullptr;
    // The chunk list is allocated, which may fail: the decoder's error callback jumps back here
    // until the decoder sets its own place to return to.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, io, read);
    // Every chunk libpng knows but IHDR, PLTE, tRNS, IDAT and IEND, and every unknown one, is
    // skipped: read past and checked, never allocated for or kept.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    return png;
}

}  // namespace formats
