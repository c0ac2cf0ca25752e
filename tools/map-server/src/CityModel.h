// The synthetic city in world units: what it holds, where, from which data version on and at
// which rows and levels it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Clip.h"

namespace map_server {

// Style ids of the map style the stand-in serves (the style file lists the same ids).
namespace style {
constexpr uint32_t kExpressway = 1001, kArterial = 1002, kSecondary = 1003, kLocalStreet = 1004, kRiverLine = 1010;
constexpr uint32_t kViaduct = 1101, kRailway = 1102;
constexpr uint32_t kPark = 2001, kWater = 2002;
constexpr uint32_t kHousing = 3001, kOffice = 3002, kLandmark = 3003, kMountain = 3010;
constexpr uint32_t kExpresswayName = 4001, kArterialName = 4002, kSecondaryName = 4003, kLocalStreetName = 4004,
                   kRiverName = 4010, kViaductName = 4101, kRailwayName = 4102;
constexpr uint32_t kBank = 5001, kHospital = 5002, kSchool = 5003, kHotel = 5004, kRestaurant = 5005,
                   kSupermarket = 5006, kSubway = 5007, kStation = 5010, kCityHall = 5011, kMall = 5012,
                   kStadium = 5013, kCityName = 5020;
constexpr uint32_t kSubwayIcon = 6001, kCityEmblem = 6002;
}  // namespace style

// Where a place's name goes beside its icon, in the record's rank nibble as the label layer
// reads it: one side, or the first side that is free (4 would put the name over the icon,
// 6 and above hide the place).
namespace side {
constexpr uint8_t kBelow = 0, kRight = 1, kAbove = 2, kLeft = 3, kFirstFree = 5;
}  // namespace side

struct Feature {
    int geoType = 0;            // 3 point label, 4 line, 7 region, 8 building, 9 image, 12 3-D line
    uint32_t style = 0;
    uint32_t labelStyle = 0;    // lines: the style of their name labels (0: unnamed)
    std::u16string name;
    Line points;                // world units; z carries 3-D line heights
    uint16_t height = 0;        // buildings and other 3-D regions
    int minRow = 0, maxRow = 0; // rows of the level table it is part of
    int minLevel = 0;           // first display level it shows at
    uint32_t since = 1;         // data version it came with
    uint16_t priority = 0;      // point labels
    uint8_t rank = 0;           // point labels: the side of the name (see side::)
    uint32_t id = 0;
    std::string png;            // images
    Rect bounds;                // of the points
};

struct CityModel {
    Rect city;    // the town itself, 16 x 16 blocks of the finest row
    Rect region;  // with the roads, rivers and mountains around it
    Point centre;
    std::vector<Feature> features;
};

// Everything the seed makes; features of later data versions are included (see since).
CityModel buildCityModel(uint32_t seed);

}  // namespace map_server
