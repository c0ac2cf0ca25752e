// Cutting world geometry to a data block.
#pragma once

#include <vector>

#include "map_server/LevelGrid.h"

namespace map_server {

struct Point {
    double x = 0, y = 0, z = 0;
};
using Line = std::vector<Point>;

// The pieces of a line inside the rectangle, in line order. A piece leaving through an edge
// ends on it, so a neighbour's piece starts exactly where this one ends.
std::vector<Line> clipLine(const Line& line, const Rect& rect);
// The part of a ring inside the rectangle (one ring, possibly with edges along the border).
Line clipRing(const Line& ring, const Rect& rect);

}  // namespace map_server
