// Decoders from outside bytes into ARGB32 Cairo surfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "formats/JpegGuard.h"
#include "ui/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui::image_decoders {

// Larger pictures are refused before any pixel memory is taken: a forged header must not make us
// allocate gigabytes. 8192 x 8192 (67 MP) takes the largest camera photos (a 61 MP 9504 x 6336)
// with room.
inline constexpr uint64_t kMaxImagePixels = 8192ull * 8192ull;
// What one decoded picture holds at most, whatever its caller allows: 4096 x 4096 pixels (64 MB),
// within what a phone lets one picture take. A larger picture comes smaller, as for `mostPixels`
// below: a camera photo within kMaxImagePixels is shown, never held whole.
inline constexpr uint64_t kMostDecodedPixels = 4096ull * 4096ull;
// What libjpeg may hold for one decode besides the picture it makes (formats/JpegGuard.h): every
// kind of picture of kMaxImagePixels fits, up to a progressive CMYK one, whose coefficients alone
// take 512 MB whatever size it is shown at (a 50 MP progressive photo: 300 MB in full colour,
// 400 MB in CMYK). With the picture made, one decode holds 580 MB at most. Its scans and the
// bytes its blocks need are bounded there too.
inline constexpr uint64_t kMostJpegDecoderBytes = formats::jpegDecoderBytesFor(kMaxImagePixels);
// What the picture workers' decodes hold at once (ui/PictureDecoding.h): the largest decode the
// bounds above let through, a picture of kMostDecodedPixels and all libjpeg may hold besides
// (584 MB). Such a decode runs alone; smaller ones share the budget.
inline constexpr uint64_t kPictureWorkersBudget = 4 * kMostDecodedPixels + kMostJpegDecoderBytes;

// The picture's width and height in pixels, read from its header; none when the
// bytes are no PNG or JPEG header.
struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
std::optional<PixelSize> pixelSizeOf(std::span<const uint8_t> bytes);

// What a decode may make of a picture: at most `mostPixels` pixels (and never more than
// kMostDecodedPixels); and, when `shown` is given
// (the size in pixels it is shown at), as small as the decoder can shrink it (a PNG by a whole
// factor as its rows are read, a JPEG by libjpeg's eighths) while it stays at least `shown`
// both ways. An interlaced PNG, which is not read row by row, is decoded whole or not at all:
// `shown` leaves it whole, and one of more than `mostPixels` is refused.
struct DecodeBounds {
    uint64_t mostPixels = kMaxImagePixels;
    std::optional<PixelSize> shown;
};
// The bounds of Image::fromBytes's arguments: a side shown longer than any picture may be is kept
// whole.
DecodeBounds decodeBoundsFor(uint64_t mostPixels, std::optional<Size> shownPixels);

// Each returns nullptr when the bytes are not a complete, well-formed image
// within kMaxImagePixels (a JPEG also within the rules of formats/JpegGuard.h, and logged with
// the reason). A picture of
// more than `mostPixels` (or kMostDecodedPixels) comes smaller, within
// them (a PNG shrunk by a whole factor as its rows are read, a JPEG by libjpeg's
// eighths); nullptr when it cannot (an interlaced PNG, a JPEG an eighth of which is
// still too large).
cairo_surface_t* decodePng(std::span<const uint8_t> bytes, uint64_t mostPixels = kMaxImagePixels);
cairo_surface_t* decodeJpeg(std::span<const uint8_t> bytes, uint64_t mostPixels = kMaxImagePixels);
// Either kind, told by its first bytes, within `bounds`; nullptr as above, and for other bytes.
cairo_surface_t* decodeImage(std::span<const uint8_t> bytes, const DecodeBounds& bounds);
// The size decodeImage makes of the picture within `bounds`, from its header alone; none when
// the bytes are no PNG or JPEG header or the picture is refused for its size.
std::optional<PixelSize> decodedSizeOf(std::span<const uint8_t> bytes, const DecodeBounds& bounds);
// What decodeImage holds at its most within `bounds`, from the header alone: the picture it makes
// and its decoder's working memory (for a JPEG of several scans, the coefficients of the whole
// picture; else a few rows and the decoder's tables). Nothing for bytes refused on their header.
// A decoder that comes to hold more says so here first: the picture workers reserve this.
uint64_t decodeBytesOf(std::span<const uint8_t> bytes, const DecodeBounds& bounds);

}  // namespace ui::image_decoders
