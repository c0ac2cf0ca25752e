// How a map control takes a new status: clamped by the limits of its map mode, then
// jumped to or animated; panning by screen points; the levels that fit a rectangle.
#pragma once

#include <cstdint>

#include "framework/map/status/MapStatus.h"
#include "framework/map/status/MapStatusLimits.h"

namespace _tavin_framework {

// What the setters need of the map control that owns the status. The control calls
// the setters on the thread that changes its status, holding its status locks.
class IVMapStatusHost {
public:
    virtual ~IVMapStatusHost() = default;

    virtual int GetMapMode() = 0;
    // The control's current status; the setters change it in place.
    virtual CMapStatus& GetCurrentStatus() = 0;
    virtual MapStatusLimits GetMapStatusLimits() = 0;

    // The status animator: Start, Fling and Stop.
    virtual void StartAnimation(const CMapStatus& from, const CMapStatus& to, int ms) = 0;
    virtual void FlingAnimation(const CMapStatus& current, int animation, int tag, int mapMode, double fromX,
                                double fromY, double toX, double toY) = 0;
    virtual void StopAnimation() = 0;

    // Wakes drawing; the result of its frame request.
    virtual int OnResume() = 0;
    // The control's render gate (message 39 requests).
    virtual int PostMessage(uint32_t id, uint32_t wparam, int64_t lparam) = 0;
    // Engine message 41 (wparam 1, lparam 0) to the observers: the status changed.
    virtual void PostStatusChanged() = 0;
    // Makes the data thread's next pass ask for data.
    virtual void ForceDataPass() = 0;
    // The frame-rate probe: its step, and a fresh measurement (measuring, now, count 0).
    virtual int GetFrameRateProbeStep() = 0;
    virtual void StartFrameRateProbe() = 0;
    // Last activity = now.
    virtual void MarkActivity() = 0;
    // The render camera: a screen pixel onto the ground plane, relative to the centre.
    virtual bool UnprojectToPlane(float sx, float sy, float& x, float& y) = 0;
};

// A screen or plane point packed as x in the low 32 bits and y in the high 32 bits.
inline uint64_t PackPoint(int32_t x, int32_t y) { return uint32_t(x) | uint64_t(uint32_t(y)) << 32; }
inline int32_t PackedX(uint64_t p) { return int32_t(uint32_t(p)); }
inline int32_t PackedY(uint64_t p) { return int32_t(uint32_t(p >> 32)); }

// Limits status: plainly, or with keepViewInside (map mode 1) so that the view it shows stays
// inside the limits, measured by its own outline, which it then carries for where it ends.
void LimitStatus(const MapStatusLimits& limits, CMapStatus& status, bool keepViewInside);

// Takes status as the control's new status (status is clamped in place; in map mode 1 the
// centre keeps the status's own view inside the limits, and status carries that view's
// outline). Returns the non-zero equality result, doing nothing else, when it equals the
// current status; else 0 after jumping (animationType 0: message 41 follows) or starting
// the animator.
int SetMapStatus(IVMapStatusHost& host, CMapStatus& status, int animationType, int animationMs);

// Pans one control so that the plane point under screen point from comes under to;
// animation non-zero flings instead. Only map mode 1 moves; every mode forces a data
// pass, may start the frame-rate probe and counts as activity.
void MoveByScreenPoints(IVMapStatusHost& host, uint64_t from, uint64_t to, int animation, int tag);

// The level at which the plane rectangle spanned by p1 and p2 fits a screen of the given
// size: whole levels by halving in map mode 1, from the window in mode 2, the minimum in
// mode 3, 20 in other modes; modes 1 and 2 are clamped to the limits.
float GetZoomToBound(IVMapStatusHost& host, uint64_t p1, uint64_t p2, int screenWidth, int screenHeight);
// The same on the current window, in fractions of a level in map mode 1.
float GetLevelToFitPointsF(IVMapStatusHost& host, uint64_t p1, uint64_t p2);
// The same on the current window less a margin for the controls (used for the overview
// level of a long animated move).
float GetLevelToFitPoints(IVMapStatusHost& host, uint64_t p1, uint64_t p2);

}  // namespace _tavin_framework
