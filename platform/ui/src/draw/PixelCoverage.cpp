#include "draw/PixelCoverage.h"

#include <cairo.h>

#include <algorithm>

namespace ui {

PixelCoverage PixelCoverage::of(cairo_surface_t* surface) {
    PixelCoverage c;
    cairo_surface_flush(surface);
    c.width = cairo_image_surface_get_width(surface);
    c.height = cairo_image_surface_get_height(surface);
    c.words = (c.width + 63) / 64;
    c.touched.assign(size_t(c.words) * size_t(c.height), 0);
    c.opaque.assign(c.touched.size(), 0);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data) return c;
    for (int y = 0; y < c.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < c.width; ++x) {
            const uint32_t alpha = row[x] >> 24;
            const size_t word = size_t(y) * size_t(c.words) + size_t(x / 64);
            const uint64_t bit = uint64_t(1) << (x % 64);
            if (alpha > 0) c.touched[word] |= bit;
            if (alpha == 255) c.opaque[word] |= bit;
        }
    }
    return c;
}

CoveredPixels::CoveredPixels(int width, int height, Box open)
    : width_(width), height_(height), words_((width + 63) / 64), covered_(size_t(words_) * size_t(height), ~uint64_t(0)) {
    const Box box{std::max(open.left, 0), std::max(open.top, 0), std::min(open.right, width), std::min(open.bottom, height)};
    if (box.left >= box.right) return;
    for (int y = box.top; y < box.bottom; ++y) {
        uint64_t* words = covered_.data() + size_t(y) * size_t(words_);
        for (int word = box.left / 64; word <= (box.right - 1) / 64; ++word) {
            // The bits of pixels [left, right) within this word.
            const int from = std::max(box.left - 64 * word, 0), to = std::min(box.right - 64 * word, 64);
            const uint64_t high = to == 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1;
            words[word] &= ~(high & ~((uint64_t(1) << from) - 1));
        }
    }
}

uint64_t CoveredPixels::bitsAt(int row, int first) const {
    const uint64_t* words = covered_.data() + size_t(row) * size_t(words_);
    if (first >= 0 && first + 64 <= width_) {
        const int word = first / 64, shift = first % 64;
        return shift == 0 ? words[word] : words[word] >> shift | words[word + 1] << (64 - shift);
    }
    uint64_t bits = 0;   // across an edge of the target: pixel by pixel
    for (int i = 0; i < 64; ++i) {
        const int x = first + i;
        const bool covered = x < 0 || x >= width_ || (words[x / 64] >> (x % 64) & 1);
        bits |= uint64_t(covered) << i;
    }
    return bits;
}

bool CoveredPixels::hides(const PixelCoverage& picture, int left, int top) const {
    for (int y = 0; y < picture.height; ++y) {
        const int row = top + y;
        if (row < 0 || row >= height_) continue;
        for (int k = 0; k < picture.words; ++k) {
            const uint64_t touched = picture.touched[size_t(y) * size_t(picture.words) + size_t(k)];
            if (touched & ~bitsAt(row, left + 64 * k)) return false;
        }
    }
    return true;
}

void CoveredPixels::add(const PixelCoverage& picture, int left, int top) {
    for (int y = 0; y < picture.height; ++y) {
        const int row = top + y;
        if (row < 0 || row >= height_) continue;
        uint64_t* words = covered_.data() + size_t(row) * size_t(words_);
        for (int k = 0; k < picture.words; ++k) {
            const uint64_t opaque = picture.opaque[size_t(y) * size_t(picture.words) + size_t(k)];
            const int first = left + 64 * k;
            if (first >= 0 && first + 64 <= width_) {   // a word or two of the row at once
                const int word = first / 64, shift = first % 64;
                words[word] |= opaque << shift;
                if (shift) words[word + 1] |= opaque >> (64 - shift);
                continue;
            }
            for (uint64_t bits = opaque; bits; bits &= bits - 1) {   // across an edge: pixel by pixel
                const int x = first + __builtin_ctzll(bits);
                if (x >= 0 && x < width_) words[x / 64] |= uint64_t(1) << (x % 64);
            }
        }
    }
}

}  // namespace ui
