// A square image tile drawn over a world rectangle: regions filled and lines stroked in
// world units, so tiles of every level line up with the vector map and with each other.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Clip.h"

namespace map_server {

using Rgb = std::array<uint8_t, 3>;

// Pixel (i, j), rows from the top, covers the world square at (left + i u, top - j u) with
// u world units a pixel; a shape covers the pixels whose centres it covers.
class TileRaster {
public:
    TileRaster(const Rect& world, int size);

    int size() const { return size_; }
    double unitsPerPixel() const { return unit_; }
    // The world point at a pixel's centre.
    double worldX(int i) const { return double(world_.left) + (i + 0.5) * unit_; }
    double worldY(int j) const { return double(world_.top) - (j + 0.5) * unit_; }

    void fill(const Rgb& colour);
    // Even-odd fill of a closed ring.
    void fillRing(const Line& ring, const Rgb& colour);
    // A line halfWidth world units either side of its points, at least minPixels wide.
    void strokeLine(const Line& line, double halfWidth, double minPixels, const Rgb& colour);

    Rgb& at(int i, int j) { return pixels_[size_t(j) * size_ + i]; }
    // The pixels as packed R, G, B rows from the top.
    std::vector<uint8_t> rgbRows() const;

private:
    double px(double x) const { return (x - double(world_.left)) / unit_; }
    double py(double y) const { return (double(world_.top) - y) / unit_; }

    Rect world_;
    int size_;
    double unit_;
    std::vector<Rgb> pixels_;
};

}  // namespace map_server
