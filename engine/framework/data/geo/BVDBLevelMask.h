// Which level-mask bit stands for a display level. Bit 7 is the unit's base level, bit 6 the
// next level, down to bit 0 for base + 7; shifts are 32-bit with the count taken modulo 32,
// so a level outside the band selects no bit of the low byte.
#pragma once

#include <cstdint>

namespace _tavin_vi {
class CVBuffer;
}

namespace _tavin_framework {

// What a display level shows of a unit: the objects sharing a bit of mask (low byte), thinned
// at the squared tolerance when it is at least 1 (images never).
struct tagBVDBLevelCut {
    uint32_t mask;
    int32_t tolerance;
    _tavin_vi::CVBuffer* scratch;
};

inline uint32_t BVDBShiftBit(int count) { return uint32_t(1) << (unsigned(count) & 31u); }

// The mask for a display level in a band starting at baseLevel.
inline uint32_t BVDBLevelMask(int level, int baseLevel) { return BVDBShiftBit(7 - level + baseLevel); }

// From level 20 on, data with no object for the level shows what is marked for base - 12.
inline uint32_t BVDBDeepZoomMask(int baseLevel) { return BVDBShiftBit(baseLevel - 12); }

// Squared simplification tolerance at a display level for data whose local unit is
// 2^(18 - coordLevel) world units: (1 / 2^(level - coordLevel)) truncated, squared.
// Exponents are capped so the square stays a 32-bit value.
inline int32_t BVDBSquaredTolerance(int level, int coordLevel) {
    const int exponent = coordLevel - level;
    if (exponent < 0) return 0;
    const int32_t tolerance = int32_t(1) << (exponent > 15 ? 15 : exponent);
    return tolerance * tolerance;
}

}  // namespace _tavin_framework
