// Polygons into GL triangle strips: a scan-beam sweep that clips a subject polygon
// against a clip polygon with a set operation and writes the result as strips. With an
// empty clip polygon it is the tessellator of filled regions.
#pragma once

namespace _tavin_framework {

struct ClipVertex {
    float x;
    float y;
};

struct ClipVertexList {
    int count;
    ClipVertex* vertices;
};

// Contours are closed rings (the last vertex joins the first). Inside is decided by the
// even-odd rule over all contours, so hole flags only describe the input; crossing and
// self-touching rings are fine.
struct ClipPolygon {
    int contourCount;
    int* holes;
    ClipVertexList* contours;
};

// Every three vertices in a row of a strip make a triangle. The triangles use the corners
// of the result (input vertices and edge crossings) and no other points: a region of n
// corners and h holes takes n + 2h - 2 of them.
struct ClipTristrip {
    int stripCount;
    ClipVertexList* strips;
};

enum ClipOperation { ClipDifference = 0, ClipIntersection = 1, ClipXor = 2, ClipUnion = 3 };

// Writes the strips of (subject op clip) into result, whose earlier contents are not
// freed. The inputs are only read. Contours with fewer than three vertices or with a
// coordinate that is not finite add nothing. Any thread: each keeps its own working
// storage between calls.
void TristripClip(ClipOperation operation, const ClipPolygon* subject, const ClipPolygon* clip,
                  ClipTristrip* result);
// The strips of the polygon itself: the difference with an empty clip polygon.
void PolygonToTristrip(const ClipPolygon* polygon, ClipTristrip* result);
// Frees the strips of a result of TristripClip (one block holds the strip array and
// every strip's vertices); the count becomes 0.
void FreeTristrip(ClipTristrip* result);

}  // namespace _tavin_framework
