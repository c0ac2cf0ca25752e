// What the markers among a view's subviews came to at a composition (which are under others,
// which show and where), kept beside the subviews' records: a composition in which none of them
// changed, under the same matrix and clip, draws them by the plan it kept instead of looking over
// every one of thousands of pins again.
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

// A plan kept with the count of the records' changes it was made at.
struct KeptMarkerPlan {
    MarkerPlan plan;
    MarkerPlanInputs inputs;
    uint64_t recordChanges = 0;
};

}  // namespace ui
