// A frame read back from the GPU: straight RGBA bytes, rows top-first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gpu {

struct RgbaPixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RgbaPixel&, const RgbaPixel&) = default;
};

// Plain value; `pixels` holds width * height * 4 bytes, the first row being
// the top of the picture (GL reads bottom-up; the read-back flips it).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    // A transparent black pixel outside the image.
    RgbaPixel at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {};
        const uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

}  // namespace gpu
