// Cohen-Sutherland clipping. Coordinates are carried in 64 bits and interpolated in extended
// precision, so scaled polylines cannot overflow.
#include "vi/com/gdi/GDI_Clip.h"

#include <cmath>
#include <cstdint>

namespace _tavin_vi {

namespace {

struct Point64 {
    int64_t x;
    int64_t y;
};
struct Rect64 {
    int64_t xMin, yMin, xMax, yMax;
};

enum : int { kLeft = 1, kRight = 2, kBottom = 4, kTop = 8 };

int OutCode(const Rect64& r, Point64 p) {
    int code = 0;
    if (p.x < r.xMin)
        code |= kLeft;
    else if (p.x > r.xMax)
        code |= kRight;
    if (p.y > r.yMax)
        code |= kBottom;
    else if (p.y < r.yMin)
        code |= kTop;
    return code;
}

// Rounded half away from zero. Extended precision keeps small products exact.
int64_t Interpolate(int64_t from, int64_t span, int64_t part, int64_t whole) {
    return from + int64_t(std::llroundl((long double)span * (long double)part / (long double)whole));
}

bool ClipSegment(const Rect64& r, Point64& a, Point64& b) {
    int codeA = OutCode(r, a);
    int codeB = OutCode(r, b);
    // Each move puts one coordinate on a boundary; four moves clear every bit.
    for (int moves = 0; moves <= 4; ++moves) {
        if (!(codeA | codeB)) return true;
        if (codeA & codeB) return false;
        const bool moveA = codeA != 0;
        const int code = moveA ? codeA : codeB;
        Point64 p;
        if (code & (kLeft | kRight)) {
            p.x = code & kLeft ? r.xMin : r.xMax;
            p.y = Interpolate(a.y, b.y - a.y, p.x - a.x, b.x - a.x);
        } else {
            p.y = code & kBottom ? r.yMax : r.yMin;
            p.x = Interpolate(a.x, b.x - a.x, p.y - a.y, b.y - a.y);
        }
        if (moveA) {
            a = p;
            codeA = OutCode(r, a);
        } else {
            b = p;
            codeB = OutCode(r, b);
        }
    }
    return false;
}

}  // namespace

int GDI_ClipLine(const int* rect, const int* p0, const int* p1, int* out0, int* out1) {
    const Rect64 r{rect[0], rect[1], rect[2], rect[3]};
    Point64 a{p0[0], p0[1]};
    Point64 b{p1[0], p1[1]};
    if (!ClipSegment(r, a, b)) return 0;
    // Clipped points lie between the given ones, so they fit in int.
    out0[0] = int(a.x);
    out0[1] = int(a.y);
    out1[0] = int(b.x);
    out1[1] = int(b.y);
    return 1;
}

int GDI_ClipPolyline(const int* minCorner, const int* maxCorner, const int* points, int* out, int count) {
    if (!points || !out || count <= 0) return 0;
    constexpr int64_t kScale = 256;
    const Rect64 r{minCorner[0] * kScale, minCorner[1] * kScale, maxCorner[0] * kScale, maxCorner[1] * kScale};
    int written = 0;
    bool anyVisible = false;
    auto lastIs = [&](int64_t x, int64_t y) { return written > 0 && out[2 * written - 2] == x && out[2 * written - 1] == y; };
    auto put = [&](int64_t x, int64_t y) {
        out[2 * written] = int(x);
        out[2 * written + 1] = int(y);
        ++written;
    };
    for (int i = 0; i + 1 < count; ++i) {
        Point64 a{points[2 * i] * kScale, points[2 * i + 1] * kScale};
        Point64 b{points[2 * i + 2] * kScale, points[2 * i + 3] * kScale};
        if (!ClipSegment(r, a, b)) {
            if (!lastIs(-1, -1)) put(-1, -1);
            continue;
        }
        anyVisible = true;
        // Back to whole units by an arithmetic shift (rounds toward minus infinity).
        if (!lastIs(a.x >> 8, a.y >> 8)) put(a.x >> 8, a.y >> 8);
        put(b.x >> 8, b.y >> 8);
    }
    return anyVisible ? written : 0;
}

}  // namespace _tavin_vi
