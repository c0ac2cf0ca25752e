/*
 * Fills the sweep tables from rings. AddContour trims horizontal runs, records each remaining
 * height as a scan beam and, at each local minimum, walks bounds upward; Finish sorts the minima
 * and beams. Clear must run before each polygon pair, since AddContour only appends to the tables.
 */
#include "framework/map/clipper/ClipBounds.h"

#include <algorithm>
#include <tuple>

namespace _tavin_framework::clipper {

void BoundTable::Clear() {
    edges.clear();
    bounds.clear();
    minima.clear();
    scanBeams.clear();
}

void BoundTable::AddContour(const ClipVertex* vertices, int count, int polygon) {
    ring_.clear();
    for (int i = 0; i < count; ++i) {
        const float prevY = vertices[(i + count - 1) % count].y;
        const float nextY = vertices[(i + 1) % count].y;
        const float y = vertices[i].y;
        // Of three equal heights in a row the middle one is dropped, and both ends stay.
        if (prevY == y && nextY == y) continue;  // inside a horizontal run
        ring_.push_back({vertices[i].x, y});
    }
    const int n = int(ring_.size());
    if (n < 3) return;
    for (int i = 0; i < n; ++i) {
        const double prevY = ring_[(i + n - 1) % n].y;
        const double nextY = ring_[(i + 1) % n].y;
        const double y = ring_[i].y;
        scanBeams.push_back(y);
        // The unequal tests give each end of a flat bottom one bound. Heights 3, 1, 1, 3 start a
        // backward bound at the first 1 and a forward bound at the second, while a sharp minimum
        // starts both.
        if (prevY >= y && nextY > y) AddBound(ring_, i, +1, polygon);
        if (prevY > y && nextY >= y) AddBound(ring_, i, -1, polygon);
    }
}

void BoundTable::AddBound(const std::vector<Point>& ring, int start, int step, int polygon) {
    const int n = int(ring.size());
    Bound bound{int(edges.size()), int(edges.size())};
    for (int i = start;;) {
        const int next = (i + step + n) % n;
        // Stops at a vertex that is not higher, so the slope never divides by zero.
        if (ring[next].y <= ring[i].y) break;
        const Point& b = ring[i];
        const Point& t = ring[next];
        edges.push_back({b.x, b.y, t.x, t.y, (t.x - b.x) / (t.y - b.y), polygon});
        i = next;
    }
    bound.last = int(edges.size());
    const Edge& first = edges[size_t(bound.first)];
    minima.push_back({first.yb, first.xb, first.slope, int(bounds.size())});
    bounds.push_back(bound);
}

void BoundTable::Finish() {
    std::sort(minima.begin(), minima.end(), [](const LocalMinimum& a, const LocalMinimum& b) {
        return std::tie(a.y, a.x, a.slope) < std::tie(b.y, b.x, b.slope);
    });
    std::sort(scanBeams.begin(), scanBeams.end());
    // The rings share heights, and each beam height is kept once.
    scanBeams.erase(std::unique(scanBeams.begin(), scanBeams.end()), scanBeams.end());
}

}  // namespace _tavin_framework::clipper
