// Ribbons: a line widened into triangles with texture coordinates (u across the ribbon from
// 0 on the P - N side to 1 on the P + N side, v along it), appended to a draw object's
// ribbonVerts and ribbonTexCoords. N is the segment's left normal times the half width.
//
// Strip forms (for vertex buffers) make each ribbon one triangle strip with a bridging copy
// of its first and last vertex, so that consecutive ribbons are one strip joined by
// degenerate triangles. Indexed forms leave the bridges out and append triangles to
// ribbonIndices, counted from vertexBase: every vertex pair after a ribbon's first adds
// (k - 1, k - 2, k) and (k - 1, k, k + 1) for the pair at k, k + 1.
//
// Nothing is appended for null points or fewer than two. Points are local 16-bit (x, y, z).
#pragma once

#include "framework/map/basemap/GridDrawObj.h"

namespace _tavin_framework {

// Most vertices a ribbon of count points appends in any form: what a run must have room
// for before it is appended.
constexpr int RibbonVertexBound(int count) { return 4 * count + 4; }

// A mitred ribbon of half width h in colour (v 0.5 along the body). Joints where the line
// turns by 90 degrees or less are mitred (one vertex pair on the bisector); sharper ones
// get a pair on each segment's normal. Square caps extend each end by h (v 1.0 there).
void AppendRibbon(GridDrawObj& object, const _VPointS3* points, int count, float halfWidth, bool squareCaps);
void AppendRibbonIndexed(GridDrawObj& object, const _VPointS3* points, int count, float halfWidth, bool squareCaps,
                         int vertexBase);

// A ribbon whose texture repeats every repeatLength local units along it (v grows by one a
// repeat; a ribbon whose total is less than half a repeat past a whole number ends at that
// whole number). No mitres: each segment is a quad and the quads at a joint close the gap.
// Indexed, one trailing copy of the last vertex is still appended, unreferenced. A repeat
// length of 0 or less appends nothing.
void AppendTexturedRibbon(GridDrawObj& object, const _VPointS3* points, int count, float repeatLength,
                          float halfWidth);
void AppendTexturedRibbonIndexed(GridDrawObj& object, const _VPointS3* points, int count, float repeatLength,
                                 float halfWidth, int vertexBase);

}  // namespace _tavin_framework
