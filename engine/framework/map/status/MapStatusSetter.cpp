#include "framework/map/status/MapStatusSetter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/map/base/DisplayDensity.h"
#include "framework/map/camera/StatusOutline.h"
#include "vi/vos/vsi/posix/VPlatform.h"

namespace _tavin_framework {

namespace {

void StartProbeAtCityLevels(IVMapStatusHost& host) {
    if (host.GetFrameRateProbeStep() > 2) return;
    const long level = std::lround(host.GetCurrentStatus().fLevel);  // half away from zero
    if (level >= 13 && level <= 15) host.StartFrameRateProbe();
}

// Into [min, max]; a level that could not be computed (no room on the screen) is the minimum.
float ClampLevel(double level, const MapStatusLimits& limits) {
    if (std::isnan(level) || level < limits.minLevel) return float(limits.minLevel);
    return float(std::min(level, double(limits.maxLevel)));
}

// A screen quarter in plane-pixel units; an unusable density (0 before a control set it
// from a missing dpi) gives no room rather than an out-of-range conversion.
int64_t QuarterInPixels(int screenSide, float density) {
    const double q = (screenSide / 4) / double(density);
    return std::isfinite(q) ? int64_t(std::clamp(q, -1e18, 1e18)) : 0;
}

// Halvings of d until it fits q; a q below 1 stops at 0 instead of halving for ever.
int HalvingsToFit(int64_t d, int64_t q) {
    int k = 0;
    for (; d > q && d > 0; d >>= 1) ++k;
    return k;
}

double WindowFitLevel(const CMapStatus& current, double dx, double dy) {
    const double w = current.winRound.Width();
    const double h = current.winRound.Height();
    return std::trunc(std::min(std::trunc(std::log2(w / dx) + 18), std::log2((h - 20) / dy) + 18));
}

}  // namespace

void LimitStatus(const MapStatusLimits& limits, CMapStatus& status, bool keepViewInside) {
    // Level, overlook and turn are limited first: the outline is then the one of the view shown.
    limits.Limit(status, false);
    if (!keepViewInside) return;
    status.mapRound = GroundOutline(status);
    limits.Limit(status, true);
    status.mapRound = GroundOutline(status);
}

int SetMapStatus(IVMapStatusHost& host, CMapStatus& status, int animationType, int animationMs) {
    const int mode = host.GetMapMode();
    CMapStatus& current = host.GetCurrentStatus();
    if (mode == 1 && status.fOverlooking < 0 && status.streetParam.nStreetFlag != 0) status.fOverlooking = 0;
    if (const int same = CMapStatus::IsEqualMapBound(status, current)) return same;

    // Limited once, for the view the new status shows: the outline it comes with is the one
    // the map had before, and how far its centre must stay from the world's edge (or whether
    // it must at all) would depend on where the map was. The limits are only read: writing
    // the copy back could undo a change made meanwhile.
    LimitStatus(host.GetMapStatusLimits(), status, mode == 1);
    current.centerXoffset = status.centerXoffset;
    current.centerYoffset = status.centerYoffset;
    if (animationType != 0) {
        host.StartAnimation(current, status, animationMs);
        StartProbeAtCityLevels(host);
    } else {
        current = status;
        host.OnResume();
        host.PostStatusChanged();
    }
    host.ForceDataPass();
    return 0;
}

void MoveByScreenPoints(IVMapStatusHost& host, uint64_t from, uint64_t to, int animation, int tag) {
    host.StopAnimation();
    const int mode = host.GetMapMode();
    float fromX, fromY, toX, toY;
    if (mode == 1 && host.UnprojectToPlane(float(PackedX(from)), float(PackedY(from)), fromX, fromY) &&
        host.UnprojectToPlane(float(PackedX(to)), float(PackedY(to)), toX, toY)) {
        CMapStatus& current = host.GetCurrentStatus();
        if (animation != 0) {
            host.FlingAnimation(current, animation, tag, mode, fromX, fromY, toX, toY);
        } else {
            current.ptCenter.x += double(fromX) - toX;
            current.ptCenter.y += double(fromY) - toY;
            LimitStatus(host.GetMapStatusLimits(), current, true);
            current.streetParam.nWord2 = 0;
            host.PostMessage(39, 103, tag);
        }
    }
    host.ForceDataPass();
    StartProbeAtCityLevels(host);
    host.MarkActivity();
}

// The fit level of modes other than 1 (mode 2 from the window, 3 the minimum, others 20);
// mode 1's comes from the caller. Modes 1 and 2 are clamped to the limits.
template <class ModeOneLevel>
float LevelForMode(IVMapStatusHost& host, double dx, double dy, ModeOneLevel modeOneLevel) {
    const MapStatusLimits limits = host.GetMapStatusLimits();
    double level;
    switch (host.GetMapMode()) {
    case 1:
        level = modeOneLevel();
        break;
    case 2:
        level = WindowFitLevel(host.GetCurrentStatus(), dx, dy);
        break;
    case 3:
        return float(limits.minLevel);
    default:
        return 20;
    }
    return ClampLevel(level, limits);
}

float GetZoomToBound(IVMapStatusHost& host, uint64_t p1, uint64_t p2, int screenWidth, int screenHeight) {
    if (screenWidth == 0 || screenHeight == 0) return float(host.GetMapStatusLimits().maxLevel);
    if (p1 == p2) return host.GetCurrentStatus().fLevel;
    const int64_t dx = std::llabs(int64_t(PackedX(p2)) - PackedX(p1));
    const int64_t dy = std::llabs(int64_t(PackedY(p2)) - PackedY(p1));
    const float density = GetDisplayDensityScale();
    return LevelForMode(host, double(dx), double(dy), [&] {
        const int kx = HalvingsToFit(dx, QuarterInPixels(screenWidth, density));
        const int ky = HalvingsToFit(dy, QuarterInPixels(screenHeight, density));
        return 20.0 - std::max(kx, ky);
    });
}

float GetLevelToFitPointsF(IVMapStatusHost& host, uint64_t p1, uint64_t p2) {
    const CMapStatus& current = host.GetCurrentStatus();
    const double dx = std::fabs(double(PackedX(p2)) - PackedX(p1));
    const double dy = std::fabs(double(PackedY(p2)) - PackedY(p1));
    if (dx == 0 || dy == 0) return current.fLevel;
    const double density = GetDisplayDensityScale();
    return LevelForMode(host, dx, dy, [&] {
        return 20 - std::max(std::log2(dx / (current.winRound.Width() * 0.25 / density)),
                             std::log2(dy / (current.winRound.Height() * 0.25 / density)));
    });
}

float GetLevelToFitPoints(IVMapStatusHost& host, uint64_t p1, uint64_t p2) {
    const int mode = host.GetMapMode();
    const CVRect& window = host.GetCurrentStatus().winRound;
    if (mode == 1) {
        float d = 1;
        _tavin_vi::V_GetScreenDensity(d);
        const int width = window.Width() - int(20 * d);
        const int height = window.Height() - int(100 * d);
        if (width < 4 && height < 4) return host.GetCurrentStatus().fLevel;
        return GetZoomToBound(host, p1, p2, width, height);
    }
    if (mode == 2 || mode == 3) return GetZoomToBound(host, p1, p2, window.Width(), window.Height());
    return 20;
}

}  // namespace _tavin_framework
