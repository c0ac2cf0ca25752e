/*
 * Clips world geometry to an axis-aligned rectangle in doubles, interpolating z along with x and
 * y. clipLine clips each segment with Liang-Barsky and joins consecutive inside parts into pieces.
 * clipRing runs four Sutherland-Hodgman passes, one for each edge.
 */
#include "Clip.h"

namespace map_server {
namespace {

Point lerp(const Point& a, const Point& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// Liang-Barsky: the part [t0, t1] of segment ab inside the rectangle; false when none.
bool clipSegment(const Point& a, const Point& b, const Rect& r, double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - double(r.left), double(r.right) - a.x, a.y - double(r.bottom), double(r.top) - a.y};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this edge is rejected when it lies outside the edge, and otherwise
        // this edge does not constrain it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1) return false;
            if (t > t0) t0 = t;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t;
        }
    }
    return t0 <= t1;
}

// One Sutherland-Hodgman pass against a half-plane given by inside() and the crossing t.
template <class Inside, class Cross>
Line clipAgainst(const Line& ring, Inside inside, Cross crossing) {
    Line out;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        // crossing() is called only when the two ends are on opposite sides of the edge, so its
        // denominator is never zero.
        if (ia != ib) out.push_back(lerp(a, b, crossing(a, b)));
    }
    return out;
}

}  // namespace

std::vector<Line> clipLine(const Line& line, const Rect& rect) {
    std::vector<Line> pieces;
    bool open = false;  // the last piece ends where the next segment starts
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        double t0, t1;
        if (!clipSegment(line[i], line[i + 1], rect, t0, t1)) {
            open = false;
            continue;
        }
        // A new piece starts when the previous segment did not end inside the rectangle, or when
        // this segment enters from outside (t0 > 0).
        if (!open || t0 > 0) pieces.push_back({lerp(line[i], line[i + 1], t0)});
        pieces.back().push_back(t1 >= 1 ? line[i + 1] : lerp(line[i], line[i + 1], t1));
        // A piece stays open only if the segment ended inside, so the next segment's part
        // continues the same piece.
        open = t1 >= 1;
    }
    return pieces;
}

Line clipRing(const Line& ring, const Rect& r) {
    const double left = double(r.left), right = double(r.right), bottom = double(r.bottom), top = double(r.top);
    Line out = clipAgainst(ring, [&](const Point& p) { return p.x >= left; },
                           [&](const Point& a, const Point& b) { return (left - a.x) / (b.x - a.x); });
    out = clipAgainst(out, [&](const Point& p) { return p.x <= right; },
                      [&](const Point& a, const Point& b) { return (right - a.x) / (b.x - a.x); });
    out = clipAgainst(out, [&](const Point& p) { return p.y >= bottom; },
                      [&](const Point& a, const Point& b) { return (bottom - a.y) / (b.y - a.y); });
    return clipAgainst(out, [&](const Point& p) { return p.y <= top; },
                       [&](const Point& a, const Point& b) { return (top - a.y) / (b.y - a.y); });
}

}  // namespace map_server
