// Local unit coordinates to world coordinates.
#pragma once

#include <cmath>
#include <cstdint>

namespace _tavin_framework {

// origin + 2^(18 - coordLevel) * local, computed in double and truncated, held in the signed
// 32-bit range: world coordinates are negative on half the world, and single precision
// would lose units above 2^24.
inline int32_t BVDBLocalToWorld(int32_t origin, uint16_t local, int coordLevel) {
    const double world = std::trunc(double(origin) + std::ldexp(double(local), 18 - coordLevel));
    if (world >= 2147483647.0) return INT32_MAX;
    if (world <= -2147483648.0) return INT32_MIN;
    return int32_t(world);
}

}  // namespace _tavin_framework
