// Plane geometry in points: the value types every view and drawing call uses.
#pragma once

#include <algorithm>
#include <cmath>

namespace ui {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    // Componentwise, so one point minus another is the offset between them: {5,7} - {2,3} is
    // {3,4}.
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// The fields run top, left, bottom, right, so brace initialisation such as {1, 2, 3, 4} sets top 1
// and left 2.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// A rectangle with its origin at the top-left corner (y grows downwards).
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr Rect() = default;
    constexpr Rect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    constexpr Rect(Point o, Size s) : x(o.x), y(o.y), width(s.width), height(s.height) {}
    friend bool operator==(const Rect&, const Rect&) = default;

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return width <= 0 || height <= 0; }

    // Half-open on the far edges, as hit testing needs: a point on maxX is outside.
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < maxX() && p.y < maxY(); }
    // Strict comparisons: rectangles that only share an edge, such as {0,0,10,10} and {10,0,5,5},
    // do not intersect, and an empty one intersects nothing.
    bool intersects(const Rect& o) const {
        return !isEmpty() && !o.isEmpty() && x < o.maxX() && o.x < maxX() && y < o.maxY() && o.y < maxY();
    }
    Rect intersection(const Rect& o) const {
        const double l = std::max(x, o.x), t = std::max(y, o.y);
        const double r = std::min(maxX(), o.maxX()), b = std::min(maxY(), o.maxY());
        // No overlap, or only a shared edge, gives the zero rectangle at the origin; {0,0,10,10}
        // with {5,5,10,10} gives {5,5,5,5}.
        if (r <= l || b <= t) return {};
        return {l, t, r - l, b - t};
    }
    Rect unite(const Rect& o) const {
        // Empty rectangles are skipped so their origin cannot stretch the union; when both are
        // empty the result is `o`.
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        const double l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(maxX(), o.maxX()) - l, std::max(maxY(), o.maxY()) - t};
    }
    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
    // Moves each edge inwards by dx or dy (outwards when negative); insetting a 10-wide rectangle
    // by 6 leaves width -2, which isEmpty treats as empty.
    Rect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    Rect inset(const EdgeInsets& e) const {
        return {x + e.left, y + e.top, width - e.left - e.right, height - e.top - e.bottom};
    }
};

// A 2-D affine map [a b 0; c d 0; tx ty 1] applied to row vectors, so
// x' = a*x + c*y + tx and y' = b*x + d*y + ty.
struct AffineTransform {
    // The default members are the identity, which isIdentity compares against exactly, so a
    // product that returns to identity only within rounding is not identity.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
    static AffineTransform identity() { return {}; }
    static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeTranslation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static AffineTransform makeRotation(double radians) {
        const double s = std::sin(radians), co = std::cos(radians);
        // With y growing downwards this turns clockwise on screen: at pi/2, s is 1 and co 0, so
        // (1,0) maps to (0,1).
        return {co, s, -s, co, 0, 0};
    }
    bool isIdentity() const { return *this == AffineTransform{}; }

    // This transform followed by `then`.
    AffineTransform concat(const AffineTransform& then) const {
        // The matrix product of this and `then`: makeScale(2,2).concat(makeTranslation(10,0)) maps
        // (1,0) to (2,0), then to (12,0).
        return {a * then.a + b * then.c,   a * then.b + b * then.d,
                c * then.a + d * then.c,   c * then.b + d * then.d,
                tx * then.a + ty * then.c + then.tx, tx * then.b + ty * then.d + then.ty};
    }
    // The new map comes first: t.translated(5,0) moves a point by 5 before t applies.
    AffineTransform scaled(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
    AffineTransform translated(double dx, double dy) const { return makeTranslation(dx, dy).concat(*this); }
    AffineTransform rotated(double radians) const { return makeRotation(radians).concat(*this); }

    // Identity when the transform is singular (nothing sensible to undo).
    AffineTransform inverted() const {
        const double det = a * d - b * c;
        if (std::fabs(det) < 1e-12) return {};
        // Translation (10,20) inverts to (-10,-20); makeScale(2,4), whose determinant is 8,
        // inverts to a 0.5 and d 0.25.
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Bounding box of the mapped corners.
    Rect apply(const Rect& r) const {
        // All four corners are mapped because a rotation can move any of them to an extreme: a 10
        // by 10 square turned 45 degrees gives a box about 14.14 wide.
        const Point ps[4] = {apply(r.origin()), apply(Point{r.maxX(), r.y}), apply(Point{r.x, r.maxY()}),
                             apply(Point{r.maxX(), r.maxY()})};
        double l = ps[0].x, t = ps[0].y, rr = ps[0].x, bb = ps[0].y;
        for (const Point& p : ps) {
            l = std::min(l, p.x); t = std::min(t, p.y);
            rr = std::max(rr, p.x); bb = std::max(bb, p.y);
        }
        return {l, t, rr - l, bb - t};
    }
};

}  // namespace ui
