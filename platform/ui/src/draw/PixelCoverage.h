// Which pixels a picture touches and which it hides, and the pixels of a composed picture that
// what is drawn over them hides wholly: so the compositor skips a view that the views drawn after
// it cover (thousands of pins on one another, most of them under others).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/WholePixels.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// The pixels of a picture as two bitmaps, a row of `words` words each (pixel x in bit x % 64 of
// word x / 64): those it touches (alpha above 0) and those it hides whatever lies under them
// (alpha 255).
struct PixelCoverage {
    int width = 0, height = 0, words = 0;
    std::vector<uint64_t> touched, opaque;

    // Of a premultiplied ARGB32 image surface.
    static PixelCoverage of(cairo_surface_t* surface);
};

// How far drawing reaches each pixel of part of a target, under a clip: an A8 mask whose top
// left lies on pixel (left, top) of the target, 255 where drawing reaches a pixel whole, 0 where
// it does not reach it at all.
struct ReachMask {
    const unsigned char* data = nullptr;
    int stride = 0, left = 0, top = 0, width = 0, height = 0;
};

// The pixels of a target already hidden by what will be drawn over them. Main thread, one
// composition. Pixels outside the target, or that drawing cannot reach, count as hidden: nothing
// drawn there shows. Only pixels drawing reaches whole are hidden by what is drawn over them: on
// a pixel it reaches in part (the clip's edge between pixels), what lies under an opaque picture
// still shows through.
class CoveredPixels {
public:
    CoveredPixels(int width, int height, const ReachMask& reach);
    // Drawing reaches the pixels of the boxes whole, and no others.
    CoveredPixels(int width, int height, const std::vector<PixelBox>& reached);

    // Whether every pixel the picture touches, its top left at (left, top), is hidden.
    bool hides(const PixelCoverage& picture, int left, int top) const;
    // Marks the pixels the picture hides.
    void add(const PixelCoverage& picture, int left, int top);
    // Whether drawing reaches every pixel of the box whole.
    bool reachesWhole(int left, int top, int width, int height) const;

private:
    // Rows of a band of the coarse map.
    static constexpr int kBandRows = 8;
    // Marks in the coarse map the bands and words of `rows` and `words` that are wholly covered.
    void markFullBands(int fromRow, int toRow, int fromWord, int toWord);
    // Whether the coarse map alone tells every pixel of the rows from `fromRow` to `toRow` (on
    // the target) covered, in every word the picture's columns reach from `left`.
    bool coarselyHidden(const PixelCoverage& picture, int left, int fromRow, int toRow) const;
    // Whether the band of rows and the word are wholly covered: a word off the target is.
    bool isFull(int band, int word) const {
        return word < 0 || word >= words_ || full_[size_t(band) * size_t(words_) + size_t(word)];
    }

    int width_, height_, words_;
    std::vector<uint64_t> covered_;
    std::vector<uint64_t> whole_;   // the pixels drawing reaches whole
    // Per band of kBandRows rows and word, whether every pixel there is covered: most pins under
    // others lie where every pixel is, and are told hidden without a walk down their rows.
    std::vector<uint8_t> full_;
};

}  // namespace ui
