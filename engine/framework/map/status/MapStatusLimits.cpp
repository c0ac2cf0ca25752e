#include "framework/map/status/MapStatusLimits.h"

#include <algorithm>
#include <cmath>

namespace _tavin_framework {

namespace {

// Keeps centre c at least half from both ends of [low, high]; when the range is narrower
// than the view, the view's edges straddle the range instead.
double KeepInside(double c, int32_t low, int32_t high, int64_t half) {
    if (int64_t(high) - low >= 2 * half) {
        c = std::max(c, double(low + half));
        return std::min(c, double(high - half));
    }
    c = std::min(c, double(low + half));
    return std::max(c, double(high - half));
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
    // Corners: p0 lower-left, p1 upper-left, p2 lower-right, p3 upper-right. Both halves
    // are measured the same way: right side minus left side, upper side minus lower side.
    const tagQuadrangle& q = status.mapRound;
    const int64_t halfW = (int64_t(q.p2.x) - q.p1.x + int64_t(q.p3.x) - q.p0.x) / 4;
    int64_t halfH = (int64_t(q.p1.y) - q.p0.y + int64_t(q.p3.y) - q.p2.y) / 4;
    if (std::trunc(status.fOverlooking) != 0) halfH = int64_t(double(halfH) * 0.7071067811865475);
    status.ptCenter.x = KeepInside(status.ptCenter.x, minCenterX, maxCenterX, halfW);
    status.ptCenter.y = KeepInside(status.ptCenter.y, minCenterY, maxCenterY, halfH);
}

}  // namespace _tavin_framework
