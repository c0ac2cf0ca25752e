// Markers put straight onto a composed picture's pixels: an image on whole pixels that lie wholly
// inside the clip goes over them as cairo would fill its box with it (the same operator on the
// same pixels), without cairo's work for each call. The compositor draws thousands of pins a
// frame this way.
#pragma once

#include <cairo.h>

#include <map>

#include "draw/PixelCoverage.h"
#include "draw/WholePixels.h"

typedef union pixman_image pixman_image_t;

namespace ui {

class Image;

// Main thread, one composition's markers under one clip; made where the markers were looked
// over, so that the pixels the drawing reaches whole are known.
class MarkerPixels {
public:
    // For drawing through `cr`, whose clip `reach` tells; paints nothing when the drawing goes
    // into a group or onto something other than an ARGB32 image.
    MarkerPixels(cairo_t* cr, const CoveredPixels& reach);
    ~MarkerPixels();
    MarkerPixels(const MarkerPixels&) = delete;
    MarkerPixels& operator=(const MarkerPixels&) = delete;

    // Puts the image, at the box's size, over the box when every pixel of the box lies inside
    // the clip whole; false, with nothing done, otherwise (the caller draws it as usual).
    bool paint(const Image& image, const PixelBox& box);

private:
    cairo_surface_t* target_ = nullptr;
    pixman_image_t* pixels_ = nullptr;
    const CoveredPixels& reach_;
    // The images' copies at the sizes drawn, held while the composition lasts.
    std::map<cairo_surface_t*, pixman_image_t*> sources_;
};

}  // namespace ui
