// Little-endian reads of unaligned bytes for the block readers. Callers check bounds first.
#pragma once

#include <cstdint>

namespace _tavin_framework {

inline uint16_t BVReadU16(const uint8_t* p) { return uint16_t(p[0] | uint16_t(p[1]) << 8); }
inline int16_t BVReadI16(const uint8_t* p) { return int16_t(BVReadU16(p)); }
inline uint32_t BVReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace _tavin_framework
