// Heat-map tiles: warm spots over the town's places or buildings, written as RGBA PNG.
#include <algorithm>
#include <cmath>
#include <vector>

#include "CityModel.h"
#include "Png.h"
#include "map_server/ImageTiles.h"

namespace map_server {
namespace {

// Below this a pixel is transparent; a tile with no pixel above it has no image.
constexpr double kFaintest = 0.05;

struct Spot {
    double x, y;
};

std::vector<Spot> heatSources(const CityGenerator& city, int type) {
    std::vector<Spot> spots;
    for (const Feature& f : city.model().features) {
        if (f.since > city.dataVersion() || f.points.empty()) continue;
        const bool place = f.geoType == 3;
        const bool building = f.geoType == 8 && f.style != style::kMountain;
        if (type == 0 ? place : building) spots.push_back({f.points[0].x, f.points[0].y});
    }
    return spots;
}

// Blue through green and yellow to red as the heat rises; more opaque the hotter.
std::array<uint8_t, 4> heatColour(double t) {
    const double r = std::clamp(2.0 * t - 0.6, 0.0, 1.0);
    const double g = std::clamp(t < 0.7 ? t / 0.4 : (1.0 - t) / 0.3, 0.0, 1.0);
    const double b = std::clamp(1.0 - t / 0.4, 0.0, 1.0);
    return {uint8_t(255 * r), uint8_t(255 * g), uint8_t(255 * b), uint8_t(std::lround(60 + 170 * t))};
}

}  // namespace

std::string heatmapTilePng(const CityGenerator& city, int level, int type, int64_t x, int64_t y) {
    if (level < 3 || level > 17) return {};
    const Rect tile = imageTileBounds(level, x, y);
    const double unit = double(tile.right - tile.left) / kImageTileSize;
    // A spot's spread in world units, never under a pixel and a half.
    const double sigma = std::max(type == 0 ? 300.0 : 180.0, 1.5 * unit);
    const double reach = 3 * sigma;
    std::vector<Spot> near;
    for (const Spot& s : heatSources(city, type))
        if (!(s.x + reach < double(tile.left) || s.x - reach > double(tile.right) || s.y + reach < double(tile.bottom) ||
              s.y - reach > double(tile.top)))
            near.push_back(s);
    if (near.empty()) return {};
    // A package asks for many tiles in a row: the grids stay with the thread instead of being
    // mapped afresh for every tile.
    thread_local std::vector<double> heat, across;
    thread_local std::vector<uint8_t> rgba;
    heat.assign(size_t(kImageTileSize) * kImageTileSize, 0.0);
    for (const Spot& s : near) {
        const int left = std::max(0, int((s.x - reach - double(tile.left)) / unit));
        const int right = std::min(kImageTileSize - 1, int((s.x + reach - double(tile.left)) / unit));
        const int top = std::max(0, int((double(tile.top) - s.y - reach) / unit));
        const int bottom = std::min(kImageTileSize - 1, int((double(tile.top) - s.y + reach) / unit));
        if (left > right || top > bottom) continue;
        // The spread is a product of its spread across and down: one exponential a column and a row.
        across.resize(size_t(right - left + 1));
        for (int i = left; i <= right; ++i) {
            const double dx = double(tile.left) + (i + 0.5) * unit - s.x;
            across[size_t(i - left)] = std::exp(-(dx * dx) / (2 * sigma * sigma));
        }
        for (int j = top; j <= bottom; ++j) {
            const double dy = double(tile.top) - (j + 0.5) * unit - s.y;
            const double down = std::exp(-(dy * dy) / (2 * sigma * sigma));
            double* row = &heat[size_t(j) * kImageTileSize];
            for (int i = left; i <= right; ++i) row[i] += down * across[size_t(i - left)];
        }
    }
    rgba.assign(heat.size() * 4, 0);
    bool any = false;
    for (size_t k = 0; k < heat.size(); ++k) {
        const double t = std::min(1.0, heat[k] / 2.0);
        if (t < kFaintest) continue;
        any = true;
        const auto colour = heatColour(t);
        std::copy(colour.begin(), colour.end(), rgba.begin() + ptrdiff_t(4 * k));
    }
    return any ? encodePng(kImageTileSize, kImageTileSize, rgba) : std::string();
}

}  // namespace map_server
