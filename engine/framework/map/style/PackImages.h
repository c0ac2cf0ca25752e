// Images of the resource pack decoded for the layers: power-of-two pixel blocks for GL
// textures, and bitmaps.
#pragma once

#include <cstdint>

#include "framework/map/style/StyleRecords.h"

namespace _tavin_framework {

class CResPackReader;

// Images with a side above this are refused (GL ES 1.1 textures are not larger here).
constexpr uint32_t kMaxImageSide = 4096;

// The smallest power of two not below v; 0 gives 0 (the wrap of 0 - 1 comes back to 0).
uint32_t PowerOfTwo(uint32_t v);

// 1 when image holds pixels: at once when it already does, else after decoding the PNG
// entry image.name: the rows go into the top-left corner of a zeroed block of the
// power-of-two sizes (a power-of-two image keeps the decoder's block), and the sizes and
// depth (24 or 32 bits) are recorded. 0 for a missing or damaged entry, a side of 0 or
// above kMaxImageSide, or exhausted memory; the record is then left as it was.
int DecodePackImage(const CResPackReader& pack, tagImageRes& image);
// 1 when image's bitmap holds the PNG entry image.name (loaded now unless it already
// did); width and height come from the bitmap, and a record without pixels gets texture
// sizes of 0.
int DecodePackBitmap(const CResPackReader& pack, tagImageRes& image);

}  // namespace _tavin_framework
