/*
 * Keeps one process-wide density scale in an atomic, so the control's thread can set it while
 * render and data threads read it.
 */
#include "framework/map/base/DisplayDensity.h"

#include <atomic>

namespace _tavin_framework {

namespace {
std::atomic<float> g_densityScale{1.0f};
}

void SetDisplayDensityScale(float scale) { g_densityScale.store(scale, std::memory_order_relaxed); }

float GetDisplayDensityScale() { return g_densityScale.load(std::memory_order_relaxed); }

}  // namespace _tavin_framework
