// Satellite and heat-map image tiles of the synthetic city, and the packages the tile
// servers answer with. Tiles are counted on the world square -2^25 .. 2^25; a tile of
// level L is 2^(26 - L) world units wide and 256 pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "map_server/CityGenerator.h"

namespace map_server {

constexpr int kImageTileSize = 256;

// The world square of tile (x, y) of a level.
Rect imageTileBounds(int level, int64_t x, int64_t y);

// A JPEG (JFIF) of the town and its country from above: fields, town ground, parks, water,
// mountains, roads by class and building roofs, where the vector map has them. Empty
// (the server has no image) outside the generated region and for levels outside 3-19.
std::string satelliteTileJpeg(const CityGenerator& city, int level, int64_t x, int64_t y);

// An RGBA PNG of the heat over the town: the places (type 0) or the buildings (any other
// type) as warm spots fading to transparent. Empty (no image) where a tile has no heat
// and for levels outside 3-17.
std::string heatmapTilePng(const CityGenerator& city, int level, int type, int64_t x, int64_t y);

// The tiles of a "c" list ("x_y" keys joined by ","), in its order; a key that is not two
// decimal numbers gives an absent tile.
struct TileKey {
    bool valid = false;
    int64_t x = 0, y = 0;
};
std::vector<TileKey> parseTileKeys(const std::string& keys);

// Packages (little-endian): i32 header size H, [u32 data version, u32 lifetime in seconds
// for heat maps,] i32 tile count, {i32 offset from H (-1 absent), i32 length (0 no image)}
// per tile, then the tiles.
std::string satellitePackage(const CityGenerator& city, int level, const std::string& keys);
std::string heatmapPackage(const CityGenerator& city, int level, int type, const std::string& keys, uint32_t version,
                           uint32_t lifetime);

// The heat-map city list: UTF-8 JSON {"ver": version, "cities": [the town with its bounds]}.
std::string heatmapCityList(const CityGenerator& city, uint32_t version);

}  // namespace map_server
