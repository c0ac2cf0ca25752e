// Small RGBA PNG images: the map's icon records and the heat-map tiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace map_server {

// width x height pixels of 4 bytes (R, G, B, A), rows from the top, as a PNG file.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgba);

// A size x size round icon of the colour (0xRRGGBB) on a transparent ground.
std::string iconPng(int size, uint32_t rgb);

}  // namespace map_server
