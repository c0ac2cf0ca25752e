// The whole level a fractional map level is drawn and asked at.
#pragma once

#include <cmath>

namespace _tavin_framework {

// Halves round away from zero (16.5 is 17).
inline int RoundHalfAwayFromZero(float level) { return int(std::lround(level)); }

}  // namespace _tavin_framework
