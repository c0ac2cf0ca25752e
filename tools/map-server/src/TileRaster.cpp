/*
 * Rasterises world-coordinate shapes into a square RGB tile whose width in world units is divided
 * evenly among its pixels. Each pixel is filled when its centre falls inside a ring or within a
 * stroke's half-width of a segment. World coordinates are mapped to fractional pixel coordinates
 * first, with y flipped so that row 0 is the world top. All drawing writes into one row-major
 * buffer, later drawing overwrites earlier, and rgbRows copies that buffer out as raw bytes.
 */
#include "TileRaster.h"

#include <algorithm>
#include <cmath>

namespace map_server {

TileRaster::TileRaster(const Rect& world, int size)
    : world_(world), size_(size), unit_(double(world.right - world.left) / size), pixels_(size_t(size) * size) {}

void TileRaster::fill(const Rgb& colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }

void TileRaster::fillRing(const Line& ring, const Rgb& colour) {
    if (ring.size() < 3) return;
    double top = 1e300, bottom = -1e300;
    for (const Point& p : ring) {
        top = std::min(top, py(p.y));
        bottom = std::max(bottom, py(p.y));
    }
    // These are the rows whose centre y = j + 0.5 lies between the ring's extremes. For example,
    // top 2.3 gives ceil(1.8) = 2, and bottom 5.5 gives floor(5.0) = 5.
    const int firstRow = std::max(0, int(std::ceil(top - 0.5)));
    const int lastRow = std::min(size_ - 1, int(std::floor(bottom - 0.5)));
    std::vector<double> crossings;
    for (int j = firstRow; j <= lastRow; ++j) {
        const double y = j + 0.5;
        crossings.clear();
        for (size_t k = 0; k < ring.size(); ++k) {
            const Point& a = ring[k];
            const Point& b = ring[(k + 1) % ring.size()];
            const double ya = py(a.y), yb = py(b.y);
            // Horizontal edges have ya == yb, so they never cross and add nothing.
            if ((ya <= y) == (yb <= y)) continue;  // half-open: each crossing counted once
            crossings.push_back(px(a.x) + (y - ya) / (yb - ya) * (px(b.x) - px(a.x)));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings are paired as enter/leave for the even-odd rule. An unpaired last
        // crossing is ignored.
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // A span fills the pixel centres in [c0, c1). With c0 = 1.2 and c1 = 4.5, from =
            // ceil(0.7) = 1 and to = ceil(4.0) - 1 = 3, so centres 1.5, 2.5 and 3.5 are filled and
            // 4.5 is not.
            const int from = std::max(0, int(std::ceil(crossings[k] - 0.5)));
            const int to = std::min(size_ - 1, int(std::ceil(crossings[k + 1] - 0.5)) - 1);
            for (int i = from; i <= to; ++i) at(i, j) = colour;
        }
    }
}

void TileRaster::strokeLine(const Line& line, double halfWidth, double minPixels, const Rgb& colour) {
    // The half-width in pixels is never below half of minPixels. At 16 units a pixel, halfWidth 8
    // gives 0.5, and minPixels 3 lifts that to 1.5.
    const double half = std::max(halfWidth / unit_, minPixels / 2);
    // Each consecutive pair of points is a segment, so a single-point line draws nothing.
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        const double ax = px(line[k].x), ay = py(line[k].y), bx = px(line[k + 1].x), by = py(line[k + 1].y);
        const int left = std::max(0, int(std::floor(std::min(ax, bx) - half)));
        const int right = std::min(size_ - 1, int(std::ceil(std::max(ax, bx) + half)));
        const int top = std::max(0, int(std::floor(std::min(ay, by) - half)));
        const int bottom = std::min(size_ - 1, int(std::ceil(std::max(ay, by) + half)));
        const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
        for (int j = top; j <= bottom; ++j) {
            for (int i = left; i <= right; ++i) {
                const double cx = i + 0.5 - ax, cy = j + 0.5 - ay;
                // t is the pixel centre's projection onto the segment, clamped to its ends, which
                // gives round caps. A zero-length segment uses t = 0 and draws a disc.
                const double t = length2 > 0 ? std::clamp((cx * dx + cy * dy) / length2, 0.0, 1.0) : 0.0;
                const double ex = cx - t * dx, ey = cy - t * dy;
                if (ex * ex + ey * ey <= half * half) at(i, j) = colour;
            }
        }
    }
}

std::vector<uint8_t> TileRaster::rgbRows() const {
    // Without padding the Rgb array is a run of size*size*3 bytes, so the cast reads rows top to
    // bottom, R, G, B.
    static_assert(sizeof(Rgb) == 3, "pixels lie packed");
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels_.data());
    return std::vector<uint8_t>(bytes, bytes + pixels_.size() * sizeof(Rgb));
}

}  // namespace map_server
