// The vertex work of overlays drawn into the map's GL frame: wide lines as triangle strips
// with mitred joins, their round caps, and polygons cut into indexed triangles. Plane
// vertices are relative to the map's centre, in plane units (y north).
#pragma once

#include <cstdint>
#include <vector>

#include "vi/com/util/spatial/ComplexPt.h"

namespace sdk {

using _tavin_vi::_VPointF3;

// The triangle strip of a line `halfWidth` either side of the points: a pair of vertices
// across the line at each end; at an inner point one mitred pair when the line turns by at
// most 90 degrees, else the two pairs of the segments meeting there. Nothing for fewer
// than two points.
void appendWideLineStrip(const std::vector<_VPointF3>& points, float halfWidth, std::vector<_VPointF3>& strip);

// The rim of a half disc of radius `halfWidth` around the origin, facing away from
// `away` (given relative to the disc's centre): a triangle fan. In one-degree steps, or, with
// `segments` above 0, in that many equal steps from one end of the rim to the other.
void appendHalfDisc(float awayX, float awayY, float halfWidth, std::vector<_VPointF3>& fan, int segments = 0);

// The equal steps a cap `pixels` in radius on screen needs for its rim to stay within half a
// pixel of the circle; 0 (one-degree steps) when it needs them that fine.
int capSegmentsFor(float pixels);

// Triangles of a filled polygon, in batches whose indices fit 16 bits.
struct IndexedTriangles {
    std::vector<_VPointF3> vertices;
    std::vector<uint16_t> indices;  // three a triangle
};
// The polygon of these points (one ring, even-odd inside) as triangles; nothing for fewer
// than three points.
std::vector<IndexedTriangles> tessellatePolygon(const std::vector<_VPointF3>& points);

}  // namespace sdk
