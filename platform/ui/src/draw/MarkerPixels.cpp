/*
 * Draws marker images straight into the pixels of the ARGB32 image surface a Cairo context
 * targets, using pixman instead of Cairo. The constructor wraps the target's pixels in a pixman
 * image only when the context draws directly onto it. paint then composites each image, at its
 * box's size, OVER the box. sources_ keeps the pixman view of every copy used, and the destructor
 * releases them all.
 */
#include "draw/MarkerPixels.h"

#include <pixman.h>

#include <cstdint>

#include "ui/Image.h"

namespace ui {
namespace {

// A pixman image over an ARGB32 image surface's own pixels; null for any other surface.
pixman_image_t* pixelsOf(cairo_surface_t* surface) {
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    // Pending Cairo drawing is flushed before pixman reads or writes the same memory.
    cairo_surface_flush(surface);
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, cairo_image_surface_get_width(surface),
                                    cairo_image_surface_get_height(surface),
                                    reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
                                    cairo_image_surface_get_stride(surface));
}

}  // namespace

MarkerPixels::MarkerPixels(cairo_t* cr, const CoveredPixels& reach) : reach_(reach) {
    cairo_surface_t* target = cairo_get_target(cr);
    double x = 0, y = 0;
    cairo_surface_get_device_offset(target, &x, &y);
    // A pushed group, or a device offset, would make box coordinates stop matching the target's
    // pixel indices, so pixels_ stays null and every paint returns false.
    if (cairo_get_group_target(cr) != target || x != 0 || y != 0) return;
    pixels_ = pixelsOf(target);
    if (pixels_) target_ = target;
}

MarkerPixels::~MarkerPixels() {
    // Each pixman view is released before the surface whose data it wraps.
    for (auto& [surface, pixels] : sources_) {
        if (pixels) pixman_image_unref(pixels);
        cairo_surface_destroy(surface);
    }
    if (pixels_) pixman_image_unref(pixels_);
}

bool MarkerPixels::paint(const Image& image, const PixelBox& box) {
    if (!pixels_ || !reach_.reachesWhole(box.left, box.top, box.width, box.height)) return false;
    cairo_surface_t* copy = image.surfaceAtPixelSize(box.width, box.height);
    if (!copy) return true;   // less than a pixel: nothing to draw, as for cairo
    // Copies are keyed by surface pointer. When the same surface comes back, the map already holds
    // it and destroys it at the end, so this extra reference is dropped.
    const auto [kept, made] = sources_.try_emplace(copy, nullptr);
    if (made)
        kept->second = pixelsOf(copy);
    else
        cairo_surface_destroy(copy);   // held already
    // A copy pixman cannot wrap stays in the map with a null view, so it is refused again on every
    // later paint.
    if (!kept->second) return false;
    cairo_surface_flush(target_);
    pixman_image_composite32(PIXMAN_OP_OVER, kept->second, nullptr, pixels_, 0, 0, 0, 0, box.left, box.top, box.width,
                             box.height);
    // Tells Cairo those pixels changed behind its back, so it does not keep using stale data for
    // them.
    cairo_surface_mark_dirty_rectangle(target_, box.left, box.top, box.width, box.height);
    return true;
}

}  // namespace ui
