/*
 * Converts premultiplied RGBA to straight alpha. It then either adopts the caller's block as the
 * texture or copies it row by row into a larger, zeroed power-of-two block.
 */
#include "framework/map/layer/StraightImage.h"

#include <cstring>

#include "framework/map/style/PackImages.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

void UnpremultiplyPixels(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + 4 * i;
        const unsigned alpha = p[3];
        if (alpha == 0) continue;
        for (int c = 0; c < 3; ++c) {
            // Example: red 64 at alpha 128 becomes 64 x 255 / 128 = 127. A colour of 200 at alpha
            // 100 gives 510 and is held at 255.
            const unsigned straight = unsigned(p[c]) * 255 / alpha;
            p[c] = uint8_t(straight > 255 ? 255 : straight);
        }
    }
}

void TakeStraightImage(tagImageRes& image, uint8_t* pixels, uint32_t w, uint32_t h, IVStyleInterface* style) {
    uint32_t width2 = PowerOfTwo(w), height2 = PowerOfTwo(h);
    // When a style engine is given, its sizes replace the plain next powers of two.
    if (style) style->GetPowerOfTwoSize(w, h, &width2, &height2);
    UnpremultiplyPixels(pixels, size_t(w) * size_t(h));
    image.FreePixels();
    if (width2 == w && height2 == h) {
        // When the sizes match exactly, the caller's block becomes the image's pixels with no
        // copy, so it is not freed here.
        image.pixels = pixels;
    } else if (width2 >= w && height2 >= h) {
        // The picture's rows at the start of the texture's rows; the rest stays clear.
        const size_t bytes = size_t(width2) * height2 * 4;
        image.pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(bytes), V_FILE_LINE));
        if (image.pixels) {
            std::memset(image.pixels, 0, bytes);
            for (uint32_t row = 0; row < h; ++row)
                std::memcpy(image.pixels + size_t(row) * width2 * 4, pixels + size_t(row) * w * 4, size_t(w) * 4);
        }
        _tavin_vi::CVMem::Deallocate(pixels);
    } else {
        // When the style engine's sizes are smaller than the picture, the block is freed and the
        // image keeps no pixels, since FreePixels has already run.
        _tavin_vi::CVMem::Deallocate(pixels);
    }
    image.width = w;
    image.height = h;
    image.texWidth = width2;
    image.texHeight = height2;
    image.bitsPerPixel = 32;
}

}  // namespace _tavin_framework
