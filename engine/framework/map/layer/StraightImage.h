// Premultiplied RGBA pixels handed to a layer (ground overlays, SDK heat-map tiles) made
// ready for GL's straight-alpha blending and padded to a power-of-two texture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/map/style/StyleInterface.h"
#include "framework/map/style/StyleRecords.h"

namespace _tavin_framework {

// Each of red, green and blue of a pixel with alpha becomes c x 255 / alpha (integer
// division, held to 255 for a colour beyond its alpha); pixels without alpha keep their bytes.
void UnpremultiplyPixels(uint8_t* pixels, size_t count);

// Takes w x h premultiplied pixels (a CVMem block, freed here in every case) into image as
// straight colour, 32 bits a pixel, with the rows at the start of a zeroed texture of the
// power-of-two sizes the style engine gives (the next powers of two without one). On no
// memory, or sizes the style engine makes smaller than the picture, the image keeps its
// sizes and has no pixels.
void TakeStraightImage(tagImageRes& image, uint8_t* pixels, uint32_t w, uint32_t h, IVStyleInterface* style);

}  // namespace _tavin_framework
