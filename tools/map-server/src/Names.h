// Chinese names for the synthetic city's roads, waters, parks and places.
#pragma once

#include <string>

#include "Random.h"

namespace map_server {

enum class RoadClass { Expressway, Arterial, Secondary, Local };

std::u16string roadName(Random& random, RoadClass kind);
std::u16string parkName(Random& random);
std::u16string waterName(Random& random);
std::u16string placeName(Random& random, const std::u16string& category);

}  // namespace map_server
