/*
 * Captures what a marker plan depends on from a Cairo context, namely the user-to-device matrix,
 * the target image's size and the clip as rectangles, and compares two such captures. A kept plan
 * is reused only while its inputs compare equal to the current ones.
 */
#include "draw/MarkerPlan.h"

#include <algorithm>

namespace ui {

std::optional<MarkerPlanInputs> MarkerPlanInputs::of(cairo_t* cr) {
    cairo_surface_t* target = cairo_get_target(cr);
    // Non-image targets have no width or height to record, so they yield no inputs.
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
    cairo_rectangle_list_t* rectangles = cairo_copy_clip_rectangle_list(cr);
    std::optional<MarkerPlanInputs> inputs;
    // When the clip cannot be given as rectangles, the status is not success and the result stays
    // empty. The list is destroyed on both paths.
    if (rectangles->status == CAIRO_STATUS_SUCCESS) {
        inputs.emplace();
        cairo_get_matrix(cr, &inputs->matrix);
        inputs->targetWidth = cairo_image_surface_get_width(target);
        inputs->targetHeight = cairo_image_surface_get_height(target);
        inputs->clip.assign(rectangles->rectangles, rectangles->rectangles + rectangles->num_rectangles);
    }
    cairo_rectangle_list_destroy(rectangles);
    return inputs;
}

bool MarkerPlanInputs::operator==(const MarkerPlanInputs& other) const {
    const auto sameMatrix = [](const cairo_matrix_t& a, const cairo_matrix_t& b) {
        return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
    };
    const auto sameRectangle = [](const cairo_rectangle_t& a, const cairo_rectangle_t& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    // Every field is compared exactly, with no tolerance. The clip lists must match in length and
    // in order, so the same rectangles listed in another order count as different inputs.
    return sameMatrix(matrix, other.matrix) && targetWidth == other.targetWidth && targetHeight == other.targetHeight &&
           std::equal(clip.begin(), clip.end(), other.clip.begin(), other.clip.end(), sameRectangle);
}

}  // namespace ui
