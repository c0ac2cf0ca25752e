// Images written as PNG the way the map samples them: straight (not premultiplied) colour,
// and clear pixels that carry the colour of the picture beside them.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace packgen {

// A rectangle of pixels, x and y from the top-left corner.
struct PixelArea {
    int x, y, width, height;
};

// The pixels of a Cairo ARGB32 surface as PNG bytes; empty when they cannot be encoded.
// Each clear pixel (alpha 0) of an area takes the mean colour of its neighbours that have
// one, ring by ring outwards from the picture: the map filters its textures and blends them
// by straight alpha, so a picture's edge then fades its own colour into what lies under it
// rather than a black one. Pixels outside every area are written as they are (a mip atlas
// passes one area a level, so that no level lends a colour to another). An opaque image is
// written without alpha.
std::vector<uint8_t> encodePng(cairo_surface_t* surface, const std::vector<PixelArea>& areas);

}  // namespace packgen
