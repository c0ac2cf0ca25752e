// The sweep's input tables: edges grouped into bounds (chains rising from a local
// minimum), the local minima ordered by height, and the scan-beam heights.
#pragma once

#include <vector>

#include "framework/map/clipper/TristripClip.h"

namespace _tavin_framework::clipper {

// A non-horizontal edge, bottom end first, with its dx/dy. polygon is 0 for the subject,
// 1 for the clip.
struct Edge {
    double xb, yb, xt, yt;
    double slope;
    int polygon;
};

// x of the edge at height y, exact at both ends (so a bound's next edge starts where
// the last one ended).
inline double XAt(const Edge& e, double y) {
    if (y == e.yb) return e.xb;
    if (y == e.yt) return e.xt;
    return e.xb + (y - e.yb) * e.slope;
}

// Edges [first, last) of the table, each starting where the one before ended, rising.
struct Bound {
    int first;
    int last;
};

struct LocalMinimum {
    double y;
    double x;
    double slope;  // of the first edge: at one minimum, bounds go left to right
    int bound;
};

// Reused from call to call (its storage stays allocated); Clear before each polygon pair.
class BoundTable {
public:
    void Clear();
    // Adds the bounds of one ring. The middle vertices of horizontal runs are dropped
    // first; a ring with fewer than three vertices left adds nothing.
    void AddContour(const ClipVertex* vertices, int count, int polygon);
    // Orders the local minima (by height, then x, then slope) and the scan beams.
    void Finish();

    std::vector<Edge> edges;
    std::vector<Bound> bounds;
    std::vector<LocalMinimum> minima;
    std::vector<double> scanBeams;  // ascending, each height once

private:
    struct Point {
        double x, y;
    };
    // One bound from ring[start], stepping by +1 or -1 while the next vertex is higher.
    void AddBound(const std::vector<Point>& ring, int start, int step, int polygon);

    std::vector<Point> ring_;
};

}  // namespace _tavin_framework::clipper
