// Random polygons with a known area, for the tessellation tests and benchmark: star
// shapes on an integer grid with holes, extra points along edges (collinear runs) and
// rings that touch themselves at a vertex.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <random>
#include <vector>

namespace maptest {

struct Point {
    float x, y;
};
using Ring = std::vector<Point>;

struct RandomPolygon {
    std::vector<Ring> rings;
    double area = 0;  // inside by the even-odd rule
};

inline double SignedArea(const Ring& ring) {
    double twice = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % n];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return twice / 2;
}

class PolygonGenerator {
public:
    explicit PolygonGenerator(unsigned seed) : random_(seed) {}

    // A polygon of the given size, its shape picked at random.
    RandomPolygon Next(int vertices) {
        switch (Uniform(0, 3)) {
        case 0:
            return WithHoles(vertices);
        case 1:
            return TouchingLobes(vertices);
        default:
            return Single(vertices);
        }
    }

    // One star-shaped ring around (cx, cy) with radii in [0.3 r, r], snapped to integers,
    // with points inserted along some edges.
    Ring Star(double cx, double cy, double r, int vertices) {
        vertices = std::max(vertices, 3);
        const double slot = 2 * M_PI / vertices;
        Ring ring;
        for (int i = 0; i < vertices; ++i) {
            const double a = slot * (i + 0.1 + 0.8 * Real());
            const double radius = r * (0.3 + 0.7 * Real());
            ring.push_back({float(std::round(cx + radius * std::cos(a))), float(std::round(cy + radius * std::sin(a)))});
        }
        return WithCollinearRuns(ring);
    }

    double Real() { return std::uniform_real_distribution<double>(0, 1)(random_); }
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    RandomPolygon Single(int vertices) {
        RandomPolygon p;
        p.rings.push_back(Star(0, 0, 500, vertices));
        p.area = std::fabs(SignedArea(p.rings[0]));
        return p;
    }

    // Up to three holes on a circle of 75 around the centre, each within 45 of its own
    // centre: apart from each other and, with at least 12 outer points (gaps below 0.94
    // radians at radius 150 or more), inside the outer ring. Few points keep each hole a
    // simple ring after snapping. Holes run either way round.
    RandomPolygon WithHoles(int vertices) {
        RandomPolygon p = Single(std::max(vertices, 12));
        const int holes = Uniform(1, 3);
        for (int h = 0; h < holes; ++h) {
            const double a = 2 * M_PI * h / holes;
            Ring hole = Star(75 * std::cos(a), 75 * std::sin(a), 45, std::clamp(vertices / 6, 3, 8));
            if (Uniform(0, 1)) std::reverse(hole.begin(), hole.end());
            p.area -= std::fabs(SignedArea(hole));
            p.rings.push_back(std::move(hole));
        }
        return p;
    }

    // Two lobes in discs that meet only at the origin, walked as one ring through it.
    RandomPolygon TouchingLobes(int vertices) {
        RandomPolygon p;
        Ring ring;
        double area = 0;
        for (double side : {-1.0, 1.0}) {
            Ring lobe = LobeThroughOrigin(side * 300, 300, std::max(3, vertices / 2));
            area += std::fabs(SignedArea(lobe));
            ring.insert(ring.end(), lobe.begin(), lobe.end());
        }
        p.rings.push_back(std::move(ring));
        p.area = area;
        return p;
    }

    // A star around (cx, 0) inside the disc of radius r, starting at the origin, which
    // lies on that disc's edge; the other points keep clear of the edge.
    Ring LobeThroughOrigin(double cx, double r, int vertices) {
        const double start = cx < 0 ? 0 : M_PI;  // the origin as seen from the centre
        Ring ring{{0, 0}};
        const double slot = 2 * M_PI / vertices;
        for (int i = 1; i < vertices; ++i) {
            const double a = start + slot * (i - 0.4 + 0.8 * Real());
            const double radius = r * (0.3 + 0.6 * Real());
            ring.push_back({float(std::round(cx + radius * std::cos(a))), float(std::round(radius * std::sin(a)))});
        }
        return ring;
    }

    // Points at halves or quarters along a third of the edges: exact in floats, so they
    // lie exactly on the edge.
    Ring WithCollinearRuns(const Ring& ring) {
        Ring out;
        for (size_t i = 0; i < ring.size(); ++i) {
            const Point a = ring[i], b = ring[(i + 1) % ring.size()];
            out.push_back(a);
            if (Uniform(0, 2) != 0) continue;
            const int steps = Uniform(0, 1) ? 2 : 4;
            for (int k = 1; k < steps; ++k)
                out.push_back({a.x + (b.x - a.x) * float(k) / float(steps), a.y + (b.y - a.y) * float(k) / float(steps)});
        }
        return out;
    }

    std::mt19937 random_;
};

}  // namespace maptest
