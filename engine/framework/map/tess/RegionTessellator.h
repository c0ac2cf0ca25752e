// GL-ready geometry of a polygon ring from a map data tile: the triangles that fill it
// (flat regions and building roofs) and the shaded side walls of a 3-D building.
#pragma once

#include <cmath>

#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

using _tavin_vi::_VPointS3;
using VertexArray = _tavin_vi::CVArray<_VPointS3>;
using IndexArray = _tavin_vi::CVArray<unsigned short>;
using ColourArray = _tavin_vi::CVArray<unsigned int>;

// The side of a tile in its own coordinates.
constexpr int kTileExtent = 1024;

// Whether the edge p-q runs along a tile's border (where the neighbouring tile continues it).
inline bool OnTileBorder(const _VPointS3& p, const _VPointS3& q) {
    return (p.x == q.x && (p.x == 0 || p.x == kTileExtent)) || (p.y == q.y && (p.y == 0 || p.y == kTileExtent));
}

// A height scaled by heightScale when it is positive and not 1, truncated.
inline short ScaledHeight(short z, float heightScale) {
    if (heightScale > 0 && heightScale != 1.0f) return short(std::trunc(z * heightScale));
    return z;
}

// Ring points are tile coordinates (0 to 1024 across a tile) with z the height. A ring
// whose first point lies below a non-zero minHeight adds nothing; heightScale (when
// positive and not 1) scales heights, truncated.

// Appends the ring's triangles at the first point's height: each of the clipper's strips
// of n vertices as n - 2 triangles in its vertex order, indices counted from indexBase (the
// first vertex of the caller's run of 16-bit indices). True when the triangles were
// appended or the ring has none; false, with nothing appended, when an index would reach
// 65536: the caller then starts a new run at the current vertex count and asks again (a
// ring that does not fit a fresh run either is refused the same way). Uses per-thread
// scratch storage.
bool TessellateRegion(VertexArray& vertices, IndexArray& indices, const _VPointS3* ring, unsigned count,
                      unsigned minHeight, float heightScale, int indexBase = 0);

// Appends two triangles (six vertices) per edge of the ring, from the ground to each
// point's height, skipping edges that lie on a tile border; each wall's colour (six
// times) is a grey of 180 to 225 by its direction, with the alpha of colour. Colours
// are red, green, blue, alpha in memory order (alpha in the value's top byte).
void ExtrudeWalls(VertexArray& vertices, ColourArray& colours, const _VPointS3* ring, unsigned count,
                  unsigned colour, unsigned minHeight, float heightScale);

}  // namespace _tavin_framework
