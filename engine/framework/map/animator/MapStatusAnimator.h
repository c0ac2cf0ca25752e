// Moves a map control's status from a start to a target over time: the centre and the level
// together along the smooth zoom-and-pan path (the ground's speed on screen steady, the ground
// under the view's corners moved a quarter of the view's width a display refresh at most), the
// other fields each on its own accelerate-then-decelerate curve, and flings that carry a pan or
// a rotate/tilt gesture on until it comes to rest.
#pragma once

#include <cstdint>
#include <optional>

#include "framework/map/animator/ZoomPanPath.h"
#include "framework/map/base/MapRenderGate.h"
#include "framework/map/base/TickClock.h"
#include "framework/map/base/VGeometry.h"
#include "framework/map/status/MapStatus.h"
#include "framework/map/status/MapStatusLimits.h"

namespace _tavin_framework {

// What the animator needs of the map control that owns it, besides its render gate.
class IVMapAnimatorHost : public IVMapRenderGate {
public:
    // Wakes drawing; the result of its frame request.
    virtual int OnResume() = 0;
    // Takes status as the control's status (animate 0: at once, clamped, then message 41).
    virtual void SetMapStatus(const CMapStatus& status, int animate, int ms, int flag) = 0;
    virtual MapStatusLimits GetMapStatusLimits() = 0;
    virtual int GetMapMode() = 0;
    // An engine message to the observers on the main thread, the control as its sender.
    virtual void PostEngineMessage(uint32_t id, int64_t wparam, int64_t lparam) = 0;
};

// One per map control. Runs on the thread that draws the control and inside the control's
// own operations under its status lock; it has no lock of its own. Bad input starts
// nothing: no host, a zero speed, a move below 1e-7 (a zero duration jumps at once).
class CMapStatusAnimator {
public:
    // Fields in coefficient order.
    enum Field { kCenterX, kCenterY, kLevel, kOffsetX, kOffsetY, kRotation, kOverlook, kFieldCount };
    // Fling mode that turns and tilts instead of panning.
    static constexpr int kRotateTiltMode = 3;

    explicit CMapStatusAnimator(const CVTickClock& clock = CVTickClock::System()) : clock_(&clock) {}

    void SetMapControl(IVMapAnimatorHost* host) { host_ = host; }
    void SetTickClock(const CVTickClock& clock) { clock_ = &clock; }

    // Animates from to to over durationMs: at least 100 ms, and where that is too short for
    // the flight to keep the ground's motion within its bound, the least time that does (on a
    // map kept to street levels, no longer than a flight across the world that may zoom out
    // takes); 0 hands to over at once.
    void StartAnimation(const CMapStatus& from, const CMapStatus& to, unsigned durationMs);
    // Carries a gesture on from point 1 (x0, y0) towards point 2 (x1, y1), plane units, at
    // speed: a pan, or in kRotateTiltMode a turn and tilt, slowing to rest over durationMs.
    void StartFling(const CMapStatus& status, unsigned speed, unsigned durationMs, int mode, double x0, double y0,
                    double x1, double y1);
    // Writes the animated fields for now into status, posts the frame messages, ends the
    // animation at its end or when the centre leaves the limits, and clamps status. A status
    // animation ends on its target exactly; a fling's resting place is clamped.
    void Step(CMapStatus& status);
    void Stop();
    int IsRunning() const { return running_; }

private:
    static double Get(const CMapStatus& s, int field);
    static void Set(CMapStatus& s, int field, double value);
    void SetCoefficients(int field, double difference, double h);
    void Run(unsigned durationMs, uint32_t start);
    // Lays the centre and level's way from from_ to to_; the least time it may take.
    unsigned PlanFlight();
    // The centre and level t ms into the flight.
    void Fly(CMapStatus& status, uint32_t t) const;
    // Stops and tells the control and the observers that the animation ended.
    void End();

    IVMapAnimatorHost* host_ = nullptr;
    const CVTickClock* clock_;
    CMapStatus from_;
    CMapStatus to_;
    uint32_t duration_ = 0;
    uint32_t start_ = 0;
    int running_ = 0;
    double a1_[kFieldCount] = {};
    double a2_[kFieldCount] = {};
    // The centre and level's way, when either moves; the centre goes along the unit vector
    // (headingX_, headingY_).
    std::optional<CZoomPanPath> flight_;
    double headingX_ = 0, headingY_ = 0;
    // A status animation, whose target the control limited when it was set.
    bool endsOnTarget_ = false;
};

}  // namespace _tavin_framework
