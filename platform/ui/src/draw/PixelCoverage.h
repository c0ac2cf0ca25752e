// Which pixels a picture touches and which it hides, and the pixels of a composed picture that
// what is drawn over them hides wholly: so the compositor skips a view that the views drawn after
// it cover (thousands of pins on one another, most of them under others).
#pragma once

#include <cstdint>
#include <vector>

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

// The pixels of a target already hidden by what will be drawn over them. Main thread, one
// composition; pixels outside the target or outside `open` (the part drawing can still reach)
// count as hidden: nothing drawn there shows.
class CoveredPixels {
public:
    struct Box {
        int left, top, right, bottom;
    };
    CoveredPixels(int width, int height, Box open);

    // Whether every pixel the picture touches, its top left at (left, top), is hidden.
    bool hides(const PixelCoverage& picture, int left, int top) const;
    // Marks the pixels the picture hides.
    void add(const PixelCoverage& picture, int left, int top);

private:
    // 64 covered bits of a row from pixel `first` on; pixels off the target read as covered.
    uint64_t bitsAt(int row, int first) const;

    int width_, height_, words_;
    std::vector<uint64_t> covered_;
};

}  // namespace ui
