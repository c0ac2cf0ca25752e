// The whole level a fractional level rounds to (halves away from zero): the level whose
// tiles and styles a view shows.
#pragma once

#include <cmath>

namespace _tavin_framework {

inline int RoundHalfAwayFromZero(float level) { return int(std::lround(level)); }

}  // namespace _tavin_framework
