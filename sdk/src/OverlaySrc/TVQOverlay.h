// The model of something drawn over an area of the map (a polyline, a ground image): the
// map view asks its delegate for a view of it while its area is in sight.
#pragma once

#include <optional>

#include "framework/map/sdkutil/SDKMapGeometry.h"

namespace sdk {

using TVQMapPoint = _tavin_framework::SDKMapPoint;
using TVQMapRect = _tavin_framework::SDKMapRect;

// Held by std::shared_ptr; the map view tells models apart by identity. Main thread only.
class TVQOverlay {
public:
    virtual ~TVQOverlay() = default;
    // The SDK map rect that holds all of the overlay.
    virtual TVQMapRect boundingMapRect() const = 0;
    // Whether the overlay touches the rect; nothing when the model leaves that to its
    // bounding rect (overlap with positive area).
    virtual std::optional<bool> intersectsMapRect(const TVQMapRect& rect) const {
        (void)rect;
        return std::nullopt;
    }
};

}  // namespace sdk
