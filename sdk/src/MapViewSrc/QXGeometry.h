// The GL map view's point, rect and quadrangle in engine plane units, and their helpers.
#pragma once

#include <cstdint>

namespace sdk {

struct QXPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const QXPoint&, const QXPoint&) = default;
};

// Note the order: left, right, top, bottom. On the plane top is above bottom.
struct QXRect {
    int64_t left = 0;
    int64_t right = 0;
    int64_t top = 0;
    int64_t bottom = 0;
    friend bool operator==(const QXRect&, const QXRect&) = default;
};

// The plane points under the screen's corners, in the engine's order: lower-left,
// upper-left, lower-right, upper-right (named lb, lt, rt, rb by position).
struct QXQuadrangle {
    QXPoint lb, lt, rt, rb;
    friend bool operator==(const QXQuadrangle&, const QXQuadrangle&) = default;
};

inline QXPoint QXPointMake(double x, double y) { return {x, y}; }
inline QXRect QXRectMake(int64_t left, int64_t right, int64_t top, int64_t bottom) {
    return {left, right, top, bottom};
}
// The bounds of the four corners, each coordinate truncated: least x, greatest x,
// greatest y (top) and least y (bottom).
QXRect QXRectFromQuadrangle(const QXQuadrangle& quadrangle);

}  // namespace sdk
