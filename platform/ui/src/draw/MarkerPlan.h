// What the markers among a view's subviews come to at a composition (which are under others,
// which show and where), and what is kept of it beside the subviews' records: the part of the
// list below the first marker that changed or animates is looked over among itself once, and its
// markers under others of it are not looked at again while it stays as it was. Pins are added on
// top and fall for a second: the thousands below them are not read at every composition.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "draw/PixelCoverage.h"
#include "ui/Geometry.h"

namespace ui {

// A marker that shows: the subview, and the matrix and bounds its drawing runs with.
struct ShownMarker {
    size_t index;
    cairo_matrix_t matrix;
    Rect bounds;
};

// From the top down over a bitmap of the pixels hidden so far: the markers wholly under those
// drawn after them are `under` (and so are the hidden subviews, which draw nothing), the others
// are `shown` (from the top down). Empty when it cannot be told: the picture is no image, or the
// drawing is turned or mirrored.
struct MarkerPlan {
    std::vector<bool> under;
    std::vector<ShownMarker> shown;
    std::optional<CoveredPixels> pixels;   // the bitmap the markers were looked over with
};

// What a plan was made from, besides the records: the drawing's matrix, the target's size and
// the clip, as rectangles on the target.
struct MarkerPlanInputs {
    cairo_matrix_t matrix{};
    int targetWidth = 0, targetHeight = 0;
    std::vector<cairo_rectangle_t> clip;

    // None when the clip is no list of rectangles.
    static std::optional<MarkerPlanInputs> of(cairo_t* cr);
    bool operator==(const MarkerPlanInputs& other) const;
};

// The stable part of the list, subviews [0, stableEnd), as it came to among itself: its markers
// under others of it stay under whatever comes over them, and the others (`shown`, from the top
// down) are looked over again at each composition, after the markers above the part.
struct KeptMarkerPlan {
    MarkerPlanInputs inputs;
    size_t stableEnd = 0;
    std::vector<bool> under;
    std::vector<ShownMarker> shown;
};

}  // namespace ui
