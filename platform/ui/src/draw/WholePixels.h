// Where a rectangle lands on the pixels under a drawing's matrix, on whole pixels: the rule by
// which an image is drawn on whole pixels and by which the compositor tells what such an image
// hides.
#pragma once

#include <cairo.h>

#include <optional>

#include "ui/Geometry.h"

namespace ui {

struct PixelBox {
    int left, top, width, height;
};

// None when the matrix turns or mirrors the drawing, or an edge is not a finite number of
// pixels within a billion; with `snap` the edges move to the nearest whole pixels, else they
// must lie on them already.
std::optional<PixelBox> wholePixelBox(const cairo_matrix_t& m, const Rect& r, bool snap);

}  // namespace ui
