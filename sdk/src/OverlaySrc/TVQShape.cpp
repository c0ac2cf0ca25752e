// The coordinates of a multi-point's points.
#include "OverlaySrc/TVQShape.h"

#include <algorithm>

namespace sdk {

size_t TVQMultiPoint::getCoordinates(CLLocationCoordinate2D* out, size_t location, size_t length) const {
    if (!out || length == 0 || location >= points_.size()) return 0;
    const size_t count = std::min(length, points_.size() - location);
    for (size_t i = 0; i < count; ++i) out[i] = _tavin_framework::MapPointToCoordinate(points_[location + i]);
    return count;
}

}  // namespace sdk
