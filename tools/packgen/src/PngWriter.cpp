/*
 * Turns a Cairo image surface into PNG bytes in three steps: it undoes the premultiplied alpha
 * into one straight RGBA buffer, bleeds colour into the clear pixels of each given area, then
 * passes the buffer to libpng's simplified writer. All three steps work on that one buffer in
 * place, so the order matters. Bleeding must see straight colour. Packing down to three bytes a
 * pixel must come last, because it rewrites the buffer's layout.
 */
#include "PngWriter.h"

#include <png.h>

#include <algorithm>
#include <cstddef>

namespace packgen {

namespace {

// Cairo keeps each pixel premultiplied in one native-endian word, alpha in the top byte.
std::vector<uint8_t> straightRgba(cairo_surface_t* surface) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            // A fully clear pixel keeps the zeros the vector was made with; dividing by its alpha
            // would divide by zero.
            const uint32_t p = row[x], a = p >> 24;
            if (a == 0) continue;
            uint8_t* out = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                // The shift is 16, 8 and 0 for c = 0, 1 and 2, so the output takes red, green and
                // blue in that order from one native word.
                const uint32_t premultiplied = p >> (16 - 8 * c) & 0xFF;
                // Rounded division by alpha, clamped to 255 in case a channel exceeds its alpha.
                // Example: premultiplied 64 at alpha 128 gives (64*255 + 64) / 128 = 128.
                out[c] = uint8_t(std::min<uint32_t>(255, (premultiplied * 255 + a / 2) / a));
            }
            out[3] = uint8_t(a);
        }
    }
    return rgba;
}

// The area's coordinates are relative to its own corner and must lie inside the image; encodePng
// clips them first. Each pass finds every clear pixel with at least one coloured pixel among its
// eight neighbours and averages those neighbours. It then colours all of them at once, so a pass
// reads only colours from earlier rings and the scan order adds no bias. Alpha is never changed.
// An area with no coloured pixel at all ends after one empty pass, unchanged.
void bleedIntoClearPixels(std::vector<uint8_t>& rgba, int imageWidth, const PixelArea& area) {
    const auto at = [&](int x, int y) {
        return &rgba[(size_t(area.y + y) * size_t(imageWidth) + size_t(area.x + x)) * 4];
    };
    // A snapshot of which pixels have colour; it is updated only after a whole pass.
    std::vector<char> coloured(size_t(area.width) * size_t(area.height));
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) coloured[size_t(y) * size_t(area.width) + size_t(x)] = at(x, y)[3] != 0;
    struct Fill {
        int x, y;
        uint8_t rgb[3];
    };
    for (std::vector<Fill> ring;; ring.clear()) {
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                if (coloured[size_t(y) * size_t(area.width) + size_t(x)]) continue;
                unsigned sum[3] = {0, 0, 0}, n = 0;
                for (int ny = std::max(0, y - 1); ny <= std::min(area.height - 1, y + 1); ++ny) {
                    for (int nx = std::max(0, x - 1); nx <= std::min(area.width - 1, x + 1); ++nx) {
                        if (!coloured[size_t(ny) * size_t(area.width) + size_t(nx)]) continue;
                        for (int c = 0; c < 3; ++c) sum[c] += at(nx, ny)[c];
                        ++n;
                    }
                }
                if (n == 0) continue;
                Fill fill{x, y, {}};
                // Rounded mean; for example two neighbours with red 10 and 11 give (21 + 1) / 2 =
                // 11.
                for (int c = 0; c < 3; ++c) fill.rgb[c] = uint8_t((sum[c] + n / 2) / n);
                ring.push_back(fill);
            }
        }
        if (ring.empty()) return;
        for (const Fill& fill : ring) {
            std::copy_n(fill.rgb, 3, at(fill.x, fill.y));
            coloured[size_t(fill.y) * size_t(area.width) + size_t(fill.x)] = 1;
        }
    }
}

}  // namespace

std::vector<uint8_t> encodePng(cairo_surface_t* surface, const std::vector<PixelArea>& areas) {
    // Pending drawing must reach the pixel memory before it is read.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    std::vector<uint8_t> rgba = straightRgba(surface);
    for (const PixelArea& area : areas) {
        // An area is clipped to the image, and one left empty by the clipping is skipped.
        const int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
        const int x1 = std::min(w, area.x + area.width), y1 = std::min(h, area.y + area.height);
        if (x1 > x0 && y1 > y0) bleedIntoClearPixels(rgba, w, {x0, y0, x1 - x0, y1 - y0});
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGBA;
    // An opaque image is written without alpha (the engine keeps it in 24 bits a pixel).
    bool opaque = true;
    for (size_t i = 3; i < rgba.size() && opaque; i += 4) opaque = rgba[i] == 255;
    if (opaque) {
        // Pixel i moves from byte i*4 to byte i*3, which never lies after where it is read, so the
        // forward pass only overwrites pixels it has already moved.
        for (size_t i = 0; i < rgba.size() / 4; ++i) std::copy_n(&rgba[i * 4], 3, &rgba[i * 3]);
        rgba.resize(rgba.size() / 4 * 3);
        image.format = PNG_FORMAT_RGB;
    }
    png_alloc_size_t size = 0;
    // The first call only measures the output. A failure there or in the write returns an empty
    // vector.
    if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    // The measured size can be larger than what was written, so the buffer is trimmed to the
    // written length.
    png.resize(size);
    return png;
}

}  // namespace packgen
