// Whether the footprint map shows its pins whole: a pin cut by the map's edge, or standing where
// the header covers the map, hides its place from the user.
#pragma once

#include <string>
#include <vector>

#include "MapViewSrc/TVQMapView.h"

namespace footprint {

// The places (their "ocaddr") whose pin has no view or does not stand whole inside the map's
// bounds, in the order the map lists its annotations.
std::vector<std::string> placesWithPinsCut(sdk::TVQMapView& map);

}  // namespace footprint
