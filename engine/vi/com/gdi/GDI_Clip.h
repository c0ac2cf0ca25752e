// Clipping of segments and polylines against rectangles, for drawing.
#pragma once

namespace _tavin_vi {

// rect is {x min, y min, x max, y max}; points are {x, y}. 0 when the segment lies wholly
// outside, else 1 with the clipped end points in out0 and out1.
int GDI_ClipLine(const int* rect, const int* p0, const int* p1, int* out0, int* out1);

// Clips the polyline of count points (x, y pairs) against the rectangle of the two
// corners, in 1/256 units. Visible pieces go to out as point pairs, a piece that continues
// from the last written point adds only its end, and (-1, -1) separates hidden stretches.
// out must hold 2 x (count - 1) points. Returns the points written, or 0 when no segment
// is visible. The caller's points are not changed.
int GDI_ClipPolyline(const int* minCorner, const int* maxCorner, const int* points, int* out, int count);

}  // namespace _tavin_vi
