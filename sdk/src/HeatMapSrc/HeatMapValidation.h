// The map view's check of a heat map before it is drawn, and the copy in plane
// coordinates that the tile service works on.
#pragma once

#include <memory>

#include "HeatMapSrc/TVQHeatMap.h"

namespace sdk {

// The map view's `checkInputValid:` for a heat map, on the main thread. Null, with the
// reason logged, when the radius is outside [10, 50], the gradient is missing, the
// opacity is outside [0, 1] or there are no nodes. Otherwise nodes with an intensity
// below 1 (or none at all) are removed from the caller's mData with a log line each, and
// nodes outside the country's latitude and longitude range are removed silently; the
// result carries the remaining nodes in plane coordinates (y in latitude, x in
// longitude), the radius, the opacity and the same gradient object.
std::shared_ptr<TVQHeatMap> checkHeatMapInputValid(TVQHeatMap& heatMap);

}  // namespace sdk
