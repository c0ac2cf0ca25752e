// Decoders from outside bytes into ARGB32 Cairo surfaces.
#pragma once

#include <cstdint>
#include <span>

typedef struct _cairo_surface cairo_surface_t;

namespace ui::image_decoders {

// Larger pictures are refused before any pixel memory is taken: a forged
// header must not make us allocate gigabytes.
inline constexpr uint64_t kMaxImagePixels = 8192ull * 8192ull;

// Each returns nullptr when the bytes are not a complete, well-formed image
// within kMaxImagePixels.
cairo_surface_t* decodePng(std::span<const uint8_t> bytes);
cairo_surface_t* decodeJpeg(std::span<const uint8_t> bytes);

}  // namespace ui::image_decoders
