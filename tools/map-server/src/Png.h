// Small RGBA PNG images for the map's icon records.
#pragma once

#include <cstdint>
#include <string>

namespace map_server {

// A size x size round icon of the colour (0xRRGGBB) on a transparent ground.
std::string iconPng(int size, uint32_t rgb);

}  // namespace map_server
