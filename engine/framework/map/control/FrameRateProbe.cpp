/*
 * Counts city-level frames while measuring; the first quiet frame ends the measurement, raising
 * the step when enough time and frames have passed.
 */
#include "framework/map/control/FrameRateProbe.h"

#include <cmath>

namespace _tavin_framework {

namespace {

constexpr int kLastStep = 2;  // steps above this stop the probe
constexpr uint32_t kMinimumSpanMs = 301;
constexpr int kMinimumFrames = 16;

}  // namespace

bool CFrameRateProbe::IsCityLevel(float level) {
    // 12.5 rounds to 13 and counts; 15.5 rounds to 16 and does not.
    const long rounded = std::lround(level);  // half away from zero
    return rounded >= 13 && rounded <= 15;
}

void CFrameRateProbe::Start(uint32_t now) {
    measuring_ = true;
    start_ = now;
    frames_ = 0;
}

void CFrameRateProbe::OnFrame(float level, bool quiet, uint32_t now) {
    if (!measuring_ || step_ > kLastStep || !IsCityLevel(level)) return;
    ++frames_;
    if (!quiet) return;
    // Unsigned subtraction stays right across a tick wrap.
    if (now - start_ >= kMinimumSpanMs && frames_ >= kMinimumFrames) ++step_;
    measuring_ = false;
    start_ = now;
    frames_ = 0;
}

}  // namespace _tavin_framework
