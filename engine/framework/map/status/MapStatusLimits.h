// The ranges a map status is kept in: levels, overlook and centre, per map mode.
#pragma once

#include <cstdint>

#include "framework/map/status/MapStatus.h"

namespace _tavin_framework {

// Eight signed values in this order; a plain value copied under the control's lock.
struct MapStatusLimits {
    int32_t maxLevel = 19;
    int32_t minLevel = 3;
    int32_t maxOverlook = 0;
    int32_t minOverlook = -45;
    int32_t maxCenterX = 20037320;
    int32_t minCenterX = -20037028;
    int32_t maxCenterY = 19454486;
    int32_t minCenterY = -15955043;

    // The limits of a map mode: 2 street (17-22), 3 (18-20, overlook -180..-75), 5 (3-20),
    // 6 (3-22), anything else 3-19; overlook -45..0 and the same centre box in every mode.
    void Reset(int mapMode);

    // Clamps level and overlook, turns the rotation by one 360 step into [0, 360) (so 730
    // stays 370), and clamps the centre: plainly, or with keepViewInside so that the whole
    // visible quadrangle stays inside the centre box, whatever the view's turn and tilt (a
    // quadrangle wider than the box covers it). The quadrangle must be the status's own
    // outline, around its centre (LimitStatus makes it so).
    void Limit(CMapStatus& status, bool keepViewInside) const;
};

}  // namespace _tavin_framework
