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

CoveredPixels::CoveredPixels(int width, int height, const ReachMask& reach)
    : width_(width), height_(height), words_((width + 63) / 64), covered_(size_t(words_) * size_t(height), ~uint64_t(0)),
      whole_(covered_.size(), 0) {
    const int top = std::max(reach.top, 0), bottom = std::min(reach.top + reach.height, height);
    const int left = std::max(reach.left, 0), right = std::min(reach.left + reach.width, width);
    for (int y = top; y < bottom; ++y) {
        const unsigned char* alpha = reach.data + size_t(y - reach.top) * size_t(reach.stride) - reach.left;
        uint64_t* covered = covered_.data() + size_t(y) * size_t(words_);
        uint64_t* whole = whole_.data() + size_t(y) * size_t(words_);
        for (int x = left; x < right; ++x) {
            const uint64_t bit = uint64_t(1) << (x % 64);
            if (alpha[x] > 0) covered[x / 64] &= ~bit;
            if (alpha[x] == 255) whole[x / 64] |= bit;
        }
    }
}

namespace {

// The word of a row that holds pixel `first`, and where in it that pixel lies.
struct WordPlace {
    int word, shift;
};
WordPlace placeOf(int first) {
    const int word = first >= 0 ? first / 64 : -((63 - first) / 64);
    return {word, first - 64 * word};
}

}  // namespace

uint64_t CoveredPixels::bitsAt(int row, int first) const {
    const uint64_t* words = covered_.data() + size_t(row) * size_t(words_);
    // Pixels off the target read as covered: so do the words beyond the row's ends, and the
    // bits of the last word past its width were never opened.
    const auto word = [&](int w) { return w >= 0 && w < words_ ? words[w] : ~uint64_t(0); };
    const auto [w, shift] = placeOf(first);
    return shift == 0 ? word(w) : word(w) >> shift | word(w + 1) << (64 - shift);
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
        const uint64_t* whole = whole_.data() + size_t(row) * size_t(words_);
        // Only pixels drawing reaches whole, all of them on the target, are hidden.
        const auto cover = [&](int w, uint64_t bits) {
            if (w >= 0 && w < words_) words[w] |= bits & whole[w];
        };
        for (int k = 0; k < picture.words; ++k) {
            const uint64_t opaque = picture.opaque[size_t(y) * size_t(picture.words) + size_t(k)];
            const auto [w, shift] = placeOf(left + 64 * k);
            cover(w, opaque << shift);
            if (shift) cover(w + 1, opaque >> (64 - shift));
        }
    }
}

}  // namespace ui
