// Decoders from outside bytes into ARGB32 Cairo surfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

typedef struct _cairo_surface cairo_surface_t;

namespace ui::image_decoders {

// Larger pictures are refused before any pixel memory is taken: a forged
// header must not make us allocate gigabytes.
inline constexpr uint64_t kMaxImagePixels = 8192ull * 8192ull;

// Each returns nullptr when the bytes are not a complete, well-formed image
// within kMaxImagePixels. A picture of more than `mostPixels` comes smaller, within
// them (a PNG shrunk by a whole factor as its rows are read, a JPEG by libjpeg's
// eighths); nullptr when it cannot (an interlaced PNG, a JPEG an eighth of which is
// still too large).
cairo_surface_t* decodePng(std::span<const uint8_t> bytes, uint64_t mostPixels = kMaxImagePixels);
cairo_surface_t* decodeJpeg(std::span<const uint8_t> bytes, uint64_t mostPixels = kMaxImagePixels);

// The picture's width and height in pixels, read from its header; none when the
// bytes are no PNG or JPEG header.
struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
std::optional<PixelSize> pixelSizeOf(std::span<const uint8_t> bytes);

}  // namespace ui::image_decoders
