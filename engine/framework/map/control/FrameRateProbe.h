// The frame-rate probe of a map control: while a city-level view (levels 13-15) moves, it
// counts frames; a quiet frame after at least 301 ms with 16 or more counted raises its
// step, which the status setters read. The step never goes down and stops at 3.
#pragma once

#include <cstdint>

namespace _tavin_framework {

// Render thread only (the setters that start it run there too).
class CFrameRateProbe {
public:
    // Measuring from now, nothing counted (the setters start it while the step is at most 2).
    void Start(uint32_t now);
    // One drawn frame at level. quiet: nothing animated or changed in it.
    void OnFrame(float level, bool quiet, uint32_t now);
    int GetStep() const { return step_; }

private:
    static bool IsCityLevel(float level);

    int step_ = 0;
    bool measuring_ = false;
    uint32_t start_ = 0;
    int frames_ = 0;
};

}  // namespace _tavin_framework
