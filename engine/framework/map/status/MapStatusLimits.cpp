#include "framework/map/status/MapStatusLimits.h"

#include <algorithm>
#include <cmath>

namespace _tavin_framework {

namespace {

// Keeps c so that the view, reaching from c + below to c + above (below <= 0 <= above), stays
// inside [low, high]; a view wider than the range covers all of it instead.
double KeepInside(double c, int32_t low, int32_t high, double below, double above) {
    if (double(high) - low >= above - below) return std::clamp(c, low - below, high - above);
    return std::clamp(c, high - above, low - below);
}

}  // namespace

void MapStatusLimits::Reset(int mapMode) {
    *this = MapStatusLimits();
    switch (mapMode) {
    case 2:
        minLevel = 17;
        maxLevel = 22;
        break;
    case 3:
        minLevel = 18;
        maxLevel = 20;
        minOverlook = -180;
        maxOverlook = -75;
        break;
    case 5:
        maxLevel = 20;
        break;
    case 6:
        maxLevel = 22;
        break;
    default:
        break;
    }
}

void MapStatusLimits::Limit(CMapStatus& status, bool keepViewInside) const {
    if (status.fLevel < float(minLevel))
        status.fLevel = float(minLevel);
    else if (status.fLevel > float(maxLevel))
        status.fLevel = float(maxLevel);

    if (status.fOverlooking < float(minOverlook))
        status.fOverlooking = float(minOverlook);
    else if (status.fOverlooking > float(maxOverlook))
        status.fOverlooking = float(maxOverlook);

    if (status.fRotation > 360)
        status.fRotation -= 360;
    else if (status.fRotation < 0)
        status.fRotation += 360;

    if (!keepViewInside) {
        status.ptCenter.x = std::clamp(status.ptCenter.x, double(minCenterX), double(maxCenterX));
        status.ptCenter.y = std::clamp(status.ptCenter.y, double(minCenterY), double(maxCenterY));
        return;
    }
    // The view's reach from its centre on each side, whatever its turn and tilt: the box
    // around its outline. A view shows the ground up to its corners, so all of the box lies
    // inside the limits once they are.
    const tagQuadrangle& q = status.mapRound;
    const CVPoint corners[] = {q.p0, q.p1, q.p2, q.p3};
    double left = 0, right = 0, below = 0, above = 0;
    for (const CVPoint& p : corners) {
        left = std::min(left, p.x - status.ptCenter.x);
        right = std::max(right, p.x - status.ptCenter.x);
        below = std::min(below, p.y - status.ptCenter.y);
        above = std::max(above, p.y - status.ptCenter.y);
    }
    status.ptCenter.x = KeepInside(status.ptCenter.x, minCenterX, maxCenterX, left, right);
    status.ptCenter.y = KeepInside(status.ptCenter.y, minCenterY, maxCenterY, below, above);
}

}  // namespace _tavin_framework
