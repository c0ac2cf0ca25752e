// Drawing the images a description names, with Cairo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packgen/Description.h"

namespace packgen {

// The image as PNG bytes (JPEG when its first name ends in ".jpeg" or ".jpg"). Painters:
//   fill    colour
//   grid    fill, line, step                      the map's background
//   ribbon  fill, edge, edge-width                a road body; u runs across the width
//   ties    line, bar                              a bar across, repeated along a line
//   shield  fill, border, border-width, radius    a stretchable name plate
//   badge   shape (circle, square, diamond), fill, border, border-width, mark, mark-colour
//           marks: cross, coin, book, bed, bowl, cart, m, train, star, bag, ring, dot, none
// False with a message for an unknown painter, attribute or value.
bool paintImage(const DrawDecl& draw, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace packgen
