// A decoded image resource: its size, the power-of-two texture size, the pixel depth and
// the pixels, and a bitmap form of the same image.
#pragma once

#include <cstdint>

#include "vi/com/gdi/VBitmap.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

// Owns its pixels (an engine allocation, freed with the record). Not copyable.
struct tagImageRes {
    tagImageRes() = default;
    tagImageRes(const tagImageRes&) = delete;
    tagImageRes& operator=(const tagImageRes&) = delete;
    ~tagImageRes() { FreePixels(); }

    void FreePixels() {
        if (pixels) _tavin_vi::CVMem::Deallocate(pixels);
        pixels = nullptr;
    }

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t texWidth = 0;   // power of two
    uint32_t texHeight = 0;  // power of two
    uint32_t bitsPerPixel = 0;
    // texWidth x texHeight pixels, rows top first, the image in the top-left corner.
    uint8_t* pixels = nullptr;
    _tavin_vi::CVBitmap bitmap;
};

}  // namespace _tavin_framework
