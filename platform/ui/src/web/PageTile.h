// The grid a page is drawn in: squares of kTilePixels device pixels from the page's top left, at
// the scale of the screen they are laid on.
#pragma once

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>

#include "ui/Geometry.h"

namespace ui::web {

inline constexpr int kTilePixels = 256;

struct TileKey {
    uint64_t generation;   // of the page's drawing (PageDrawing)
    double scale;          // device pixels a page pixel
    int column, row;
    friend auto operator<=>(const TileKey&, const TileKey&) = default;
};

// The part of the page a tile shows (page coordinates).
inline Rect areaOf(const TileKey& key) {
    const double side = kTilePixels / key.scale;
    return {key.column * side, key.row * side, side, side};
}

// The columns and rows of the tiles over a part of the page, ends excluded.
struct TileSpan {
    int firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
    int count() const { return (endColumn - firstColumn) * (endRow - firstRow); }
};

inline TileSpan tilesOver(const Rect& area, double scale) {
    if (area.isEmpty() || scale <= 0) return {};
    // A page is far shorter than a row count can hold; the clamp keeps a stray area in range.
    const auto at = [&](double value) { return int(std::clamp(value * scale / kTilePixels, 0.0, double(1 << 24))); };
    const auto end = [&](double value) { return int(std::clamp(std::ceil(value * scale / kTilePixels), 0.0, double(1 << 24))); };
    return {at(area.x), end(area.maxX()), at(area.y), end(area.maxY())};
}

}  // namespace ui::web
