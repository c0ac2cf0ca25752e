// Satellite tiles: the synthetic city drawn from above and written as JPEG.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

// After <cstdio>: the libjpeg header uses size_t and FILE without including them.
#include <jpeglib.h>

#include "CityModel.h"
#include "TileRaster.h"
#include "map_server/ImageTiles.h"

namespace map_server {
namespace {

constexpr Rgb kFields{104, 116, 78};
constexpr Rgb kTownGround{132, 128, 118};
constexpr Rgb kPark{62, 96, 52};
constexpr Rgb kWater{44, 68, 96};
constexpr Rgb kMountain{88, 94, 66};

struct RoadLook {
    uint32_t style;
    double halfWidth;  // world units
    double minPixels;  // still this wide when the tile is coarse
    Rgb colour;
};
// Drawn in this order: rivers under roads, larger roads over smaller ones.
constexpr RoadLook kRoads[] = {
    {style::kRiverLine, 30, 2, kWater},          {style::kRailway, 4, 0, {96, 86, 74}},
    {style::kLocalStreet, 4, 0, {150, 146, 138}}, {style::kSecondary, 7, 0, {96, 96, 96}},
    {style::kArterial, 10, 1, {88, 88, 90}},      {style::kViaduct, 8, 1, {126, 126, 130}},
    {style::kExpressway, 14, 1.5, {76, 76, 80}},
};

Rgb roofOf(uint32_t style) {
    if (style == style::kOffice) return {152, 162, 176};
    if (style == style::kLandmark) return {204, 192, 170};
    return {176, 164, 152};
}

// A little grain that stays put across tiles and levels: a hash of the pixel's place in the
// world grid of its level.
Rgb grained(const Rgb& colour, int level, int64_t gx, int64_t gy) {
    uint64_t h = uint64_t(gx) * 0x9E3779B97F4A7C15ull ^ uint64_t(gy) * 0xC2B2AE3D27D4EB4Full ^ uint64_t(level);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    const int delta = int(h % 13) - 6;
    Rgb out;
    for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::clamp(int(colour[c]) + delta, 0, 255));
    return out;
}

bool inside(const Rect& r, double x, double y) {
    return x >= double(r.left) && x < double(r.right) && y >= double(r.bottom) && y < double(r.top);
}

// A world rectangle grown by margin on every side.
Rect grown(const Rect& r, int64_t margin) {
    return {r.left - margin, r.top + margin, r.right + margin, r.bottom - margin};
}

std::string encodeJpeg(int size, const std::vector<uint8_t>& rgb) {
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&compressor, &out, &outSize);
    compressor.image_width = JDIMENSION(size);
    compressor.image_height = JDIMENSION(size);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 85, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(compressor.next_scanline) * size * 3);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::string bytes(reinterpret_cast<const char*>(out), outSize);
    std::free(out);
    return bytes;
}

}  // namespace

Rect imageTileBounds(int level, int64_t x, int64_t y) {
    const int64_t side = int64_t(1) << (26 - level);
    return {x * side, y * side + side, x * side + side, y * side};
}

std::string satelliteTileJpeg(const CityGenerator& city, int level, int64_t x, int64_t y) {
    if (level < 3 || level > 19) return {};
    const Rect tile = imageTileBounds(level, x, y);
    const CityModel& model = city.model();
    if (!tile.intersects(model.region)) return {};
    TileRaster raster(tile, kImageTileSize);
    for (int j = 0; j < kImageTileSize; ++j)
        for (int i = 0; i < kImageTileSize; ++i)
            raster.at(i, j) = grained(inside(model.city, raster.worldX(i), raster.worldY(j)) ? kTownGround : kFields,
                                      level, x * kImageTileSize + i, y * kImageTileSize + (kImageTileSize - 1 - j));

    // Shapes reaching into the tile; lines with room for their width.
    const Rect reach = grown(tile, int64_t(64 + 2 * raster.unitsPerPixel()));
    std::vector<const Feature*> shown;
    for (const Feature& f : model.features)
        if (f.since <= city.dataVersion() && f.bounds.intersects(reach)) shown.push_back(&f);
    for (const Feature* f : shown) {
        if (f->geoType == 7) raster.fillRing(f->points, f->style == style::kWater ? kWater : kPark);
        if (f->geoType == 8 && f->style == style::kMountain) raster.fillRing(f->points, kMountain);
    }
    for (const RoadLook& look : kRoads)
        for (const Feature* f : shown)
            if ((f->geoType == 4 || f->geoType == 12) && f->style == look.style)
                raster.strokeLine(f->points, look.halfWidth, look.minPixels, look.colour);
    for (const Feature* f : shown)
        if (f->geoType == 8 && f->style != style::kMountain) raster.fillRing(f->points, roofOf(f->style));
    return encodeJpeg(kImageTileSize, raster.rgbRows());
}

}  // namespace map_server
