#include "framework/map/animator/MapStatusAnimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/map/base/DisplayDensity.h"
#include "framework/map/status/MapStatusSetter.h"

namespace _tavin_framework {

namespace {

constexpr unsigned kMinDurationMs = 100;
constexpr double kMotionThreshold = 1e-7;
constexpr double kLevelReference = 18.0;
// A flight moves the ground under the view's corners on screen at most this share of the
// view's width from one display refresh to the next; one too short for that takes longer than
// asked.
constexpr double kMostGroundMotionARefresh = 0.25;
constexpr double kDisplayRefreshMs = 1000.0 / 60;
// The longest a refresh lasts on the millisecond clock the flight is stepped by.
const double kLongestRefreshMs = std::ceil(kDisplayRefreshMs);
constexpr double kLongestFlightMs = 3.6e6;

bool Moves(double value) { return std::fabs(value) > kMotionThreshold; }

// The width in plane units of a view of this many pixels at a level.
double ViewWidth(int pixels, double level) {
    return pixels * std::pow(2.0, kLevelReference - level) / GetDisplayDensityScale();
}

// The least time in which a flight along path, stepped a refresh at a time, keeps the ground
// within its bound on a view whose corners lie reach view widths from its centre; 0 when any
// time does.
unsigned LeastFlightMs(const CZoomPanPath& path, double reach) {
    const double step = path.LongestStepWithin(reach, kMostGroundMotionARefresh);
    if (step >= path.Length()) return 0;
    return unsigned(std::min(std::ceil(kLongestRefreshMs * path.Length() / step), kLongestFlightMs));
}

}  // namespace

double CMapStatusAnimator::Get(const CMapStatus& s, int field) {
    switch (field) {
        case kCenterX: return s.ptCenter.x;
        case kCenterY: return s.ptCenter.y;
        case kLevel: return s.fLevel;
        case kOffsetX: return s.centerXoffset;
        case kOffsetY: return s.centerYoffset;
        case kRotation: return s.fRotation;
        default: return s.fOverlooking;
    }
}

void CMapStatusAnimator::Set(CMapStatus& s, int field, double value) {
    switch (field) {
        case kCenterX: s.ptCenter.x = value; break;
        case kCenterY: s.ptCenter.y = value; break;
        case kLevel: s.fLevel = float(value); break;
        case kOffsetX: s.centerXoffset = float(value); break;
        case kOffsetY: s.centerYoffset = float(value); break;
        case kRotation: s.fRotation = float(value); break;
        default: s.fOverlooking = float(value); break;
    }
}

void CMapStatusAnimator::Stop() {
    running_ = 0;
    std::fill(std::begin(a1_), std::end(a1_), 0.0);
    std::fill(std::begin(a2_), std::end(a2_), 0.0);
    flight_.reset();
    endsOnTarget_ = false;
}

// Constant acceleration over the first half, the same deceleration over the second.
void CMapStatusAnimator::SetCoefficients(int field, double difference, double h) {
    a1_[field] = difference / h;
    a2_[field] = -a1_[field];
}

void CMapStatusAnimator::Run(unsigned durationMs, uint32_t start) {
    duration_ = durationMs;
    start_ = start;
    running_ = 1;
    host_->PostMessage(39, 101, int64_t(start_) + duration_);
}

void CMapStatusAnimator::StartAnimation(const CMapStatus& from, const CMapStatus& to, unsigned durationMs) {
    Stop();
    if (!host_) return;
    host_->OnResume();
    if (durationMs == 0) {
        host_->SetMapStatus(to, 0, 300, 0);
        return;
    }
    from_ = from;
    to_ = to;
    endsOnTarget_ = true;
    // Turn the short way round: 350 -> 10 goes forward through 360. The target keeps its own
    // rotation: the end lands on it as it was set.
    float toRotation = to_.fRotation;
    if (std::fabs(toRotation - from_.fRotation) > 180) {
        if (toRotation > 180)
            toRotation -= 360;
        else
            from_.fRotation -= 360;
    }
    const unsigned d = std::max({durationMs, kMinDurationMs, PlanFlight()});
    const double h = double(d) * d * 0.25;  // half the duration, squared

    const double ox = double(to_.centerXoffset) - from_.centerXoffset;
    const double oy = double(to_.centerYoffset) - from_.centerYoffset;
    if (Moves(ox) || Moves(oy)) {
        SetCoefficients(kOffsetX, ox, h);
        SetCoefficients(kOffsetY, oy, h);
    }
    if (toRotation != from_.fRotation) SetCoefficients(kRotation, double(toRotation) - from_.fRotation, h);
    if (to_.fOverlooking != from_.fOverlooking)
        SetCoefficients(kOverlook, double(to_.fOverlooking) - from_.fOverlooking, h);

    Run(d, clock_->Now());
}

unsigned CMapStatusAnimator::PlanFlight() {
    const double dx = to_.ptCenter.x - from_.ptCenter.x;
    const double dy = to_.ptCenter.y - from_.ptCenter.y;
    if (!Moves(dx) && !Moves(dy) && to_.fLevel == from_.fLevel) return 0;
    const double distance = std::hypot(dx, dy);
    headingX_ = distance > 0 ? dx / distance : 0;
    headingY_ = distance > 0 ? dy / distance : 0;
    // Widths of the view as seen flat: what the ground's motion is measured against.
    const int width = std::max(from_.winRound.Width(), 1);
    const int height = std::max(from_.winRound.Height(), 1);
    const double startWidth = ViewWidth(width, from_.fLevel), endWidth = ViewWidth(width, to_.fLevel);
    const double reach = std::hypot(width, height) / 2 / width;
    const auto lowestWith = [&](int32_t minLevel) {
        return std::min({double(minLevel), double(from_.fLevel), double(to_.fLevel)});
    };
    // Out no further than the map's lowest level.
    const MapStatusLimits limits = host_->GetMapStatusLimits();
    const double lowest = lowestWith(limits.minLevel);
    flight_ = CZoomPanPath::Fitting(startWidth, endWidth, distance, ViewWidth(width, lowest));
    // Walked at a steady pace, each refresh the same step along the path.
    const unsigned ms = LeastFlightMs(*flight_, reach);
    // A map kept to street levels (lowest level 17 or 18) cannot zoom out to make a long way
    // short: within the bound, it would pan at street level for minutes. Its flight takes no
    // longer than one between the same levels across the whole world where the map may zoom
    // out as maps usually may, and moves the ground faster than the bound when it must.
    const double usualLowest = lowestWith(MapStatusLimits().minLevel);
    if (usualLowest >= lowest) return ms;
    const double world = std::max(double(limits.maxCenterX) - limits.minCenterX,
                                  double(limits.maxCenterY) - limits.minCenterY);
    const CZoomPanPath acrossTheWorld =
        CZoomPanPath::Fitting(startWidth, endWidth, world, ViewWidth(width, usualLowest));
    return std::min(ms, LeastFlightMs(acrossTheWorld, reach));
}

void CMapStatusAnimator::Fly(CMapStatus& status, uint32_t t) const {
    const double s = flight_->Length() * t / duration_;
    const double along = flight_->DistanceAt(s);
    status.ptCenter.x = from_.ptCenter.x + headingX_ * along;
    status.ptCenter.y = from_.ptCenter.y + headingY_ * along;
    status.fLevel = float(from_.fLevel + std::log2(flight_->WidthAt(0) / flight_->WidthAt(s)));
}

void CMapStatusAnimator::StartFling(const CMapStatus& status, unsigned speed, unsigned durationMs, int mode,
                                    double x0, double y0, double x1, double y1) {
    Stop();
    if (!host_ || speed == 0 || (!Moves(x0 - x1) && !Moves(y0 - y1))) return;
    host_->OnResume();
    const unsigned t = std::max(durationMs, kMinDurationMs);
    from_ = status;
    to_ = status;
    const double dist = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));

    if (mode == kRotateTiltMode) {
        // The turn the gesture's arc makes on a sphere of the window's width at this level.
        const float halfPi = float(std::numbers::pi / 2);
        const float q = halfPi / std::pow(2.0f, status.fLevel - 17.0f);
        const double radius = status.winRound.Width() / (2 * std::sin(q));
        const double angle = (speed / 1000.0) * t * 0.5 * 360 / (radius * 2 * float(std::numbers::pi));
        const double dr = (x0 - x1) * angle / dist;
        const double dt = (y0 - y1) * angle / dist;
        a2_[kRotation] = -2 * dr / (double(t) * t);
        a2_[kOverlook] = -2 * dt / (double(t) * t);
        to_.fRotation = float(to_.fRotation + dr);
        to_.fOverlooking = float(to_.fOverlooking + dt);
    } else {
        const float unitsPerPixel = std::pow(2.0f, float(kLevelReference) - status.fLevel) / GetDisplayDensityScale();
        const double vx = (x0 - x1) * speed * unitsPerPixel / (dist * 1000);
        const double vy = (y0 - y1) * speed * unitsPerPixel / (dist * 1000);
        a2_[kCenterX] = -vx / t;
        a2_[kCenterY] = -vy / t;
        to_.ptCenter.x = from_.ptCenter.x + vx * t / 2;
        to_.ptCenter.y = from_.ptCenter.y + vy * t / 2;
    }
    // Only the decelerating half runs: it starts at the midpoint of a 2T animation.
    Run(2 * t, clock_->Now() - t);
}

void CMapStatusAnimator::Step(CMapStatus& status) {
    if (!running_ || !host_) return;
    const uint32_t t = clock_->Now() - start_;
    const uint32_t half = duration_ / 2;
    if (t < duration_) {
        const double tt = t;
        const double hh = half;
        const double u = double(t) - half;
        if (flight_) Fly(status, t);
        for (int f = 0; f < kFieldCount; ++f) {
            const double from = Get(from_, f);
            if (t < half) {
                if (Moves(a1_[f])) Set(status, f, from + a1_[f] * tt * tt / 2);
                continue;
            }
            const bool offset = f == kOffsetX || f == kOffsetY;
            if (!Moves(offset ? a1_[f] : a2_[f])) continue;
            const double reached = from + a1_[f] * hh * hh / 2;
            Set(status, f, reached - a2_[f] * hh * u + a2_[f] * u * u / 2);
        }
        host_->PostEngineMessage(41, 1, 0);
        host_->PostMessage(39, 102, int64_t(start_) + duration_);
    } else {
        for (int f = 0; f < kFieldCount; ++f) Set(status, f, Get(to_, f));
        const bool onTarget = endsOnTarget_;
        End();
        // The control limited the target when it was set, with the outline of the view it was
        // set from. Limiting it again with the outline of the frame before, drawn at a level the
        // animation has since left, would end it where the frames' timing puts it, not where
        // the same status set without animation ends.
        if (onTarget) return;
    }

    const MapStatusLimits limits = host_->GetMapStatusLimits();
    if (status.ptCenter.x < limits.minCenterX || status.ptCenter.x > limits.maxCenterX ||
        status.ptCenter.y < limits.minCenterY || status.ptCenter.y > limits.maxCenterY)
        End();
    LimitStatus(limits, status, host_->GetMapMode() == 1);
}

void CMapStatusAnimator::End() {
    Stop();
    host_->PostEngineMessage(39, 100, 0);
    host_->PostMessage(39, 100, 0);
}

}  // namespace _tavin_framework
