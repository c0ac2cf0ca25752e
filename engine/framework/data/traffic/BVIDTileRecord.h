// The traffic tile record: one part of a reply package, one stored value and one block of an
// offline traffic file. A 44-byte header, version entries, a status block (a few bits per
// road line, the congestion state) and a geometry block (the road lines grouped by style).
#pragma once

#include <cstdint>

#include "vi/vos/VGeometry.h"

namespace _tavin_framework {

// Header fields, little-endian and unaligned:
//   u32@0 geometry version, u16@4 status bits per line, u32@6 status version, u32@10 time
//   stamp, i32@14 left, @18 bottom, @22 right, @26 top, u16@30 kind (2), u32@32 A status
//   length, u32@36 B geometry length (0xFFFFFFFF: nothing sent), i16@40 validity seconds,
//   u16@42 n; then n x {i16 key, u32 version, 4 spare} and the two blocks.
struct tagBVIDTileHeader {
    static constexpr uint32_t kSize = 44;
    static constexpr uint32_t kEntrySize = 10;
    static constexpr uint32_t kStampOffset = 10;
    static constexpr uint32_t kNothing = 0xFFFFFFFF;
    static constexpr uint16_t kKind = 2;

    // Reads the header; false for fewer than 44 bytes (the header is then zeroed).
    bool Read(const uint8_t* record, uint32_t length);

    // Block lengths with "nothing" counted as 0.
    uint32_t StatusLength() const { return statusLength == kNothing ? 0 : statusLength; }
    uint32_t GeometryLength() const { return geometryLength == kNothing ? 0 : geometryLength; }
    uint64_t StatusOffset() const { return kSize + uint64_t(kEntrySize) * entryCount; }
    uint64_t GeometryOffset() const { return StatusOffset() + StatusLength(); }
    uint64_t TotalLength() const { return GeometryOffset() + GeometryLength(); }
    // The version entry i (key sign-extended, as the version map keys it).
    static void ReadEntry(const uint8_t* record, uint32_t i, uint32_t& key, uint32_t& version);

    uint32_t geometryVersion = 0;
    uint16_t statusBits = 0;
    uint32_t statusVersion = 0;
    uint32_t timeStamp = 0;
    _tavin_vi::CVRect bound;
    uint16_t kind = 0;
    uint32_t statusLength = 0;
    uint32_t geometryLength = 0;
    int16_t validity = 0;
    uint16_t entryCount = 0;
};

// Writes the time stamp of a stored record; records shorter than the stamp are left alone.
void BVIDStampRecord(uint8_t* record, uint32_t length, uint32_t now);

// Freshness as the tile identifiers keep it: expired once now - validity >= stamp, in
// unsigned 32-bit arithmetic as the stamps wrap.
inline bool BVIDIsExpired(uint32_t now, uint32_t validity, uint32_t stamp) { return now - validity >= stamp; }

}  // namespace _tavin_framework
