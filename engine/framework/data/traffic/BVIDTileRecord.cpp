/*
 * Reads the fixed 44-byte tile record header field by field, reads single version entries, and
 * writes a stored record's time stamp, all little-endian.
 */
#include "framework/data/traffic/BVIDTileRecord.h"

#include "framework/data/geo/BVDBBytes.h"

namespace _tavin_framework {

bool tagBVIDTileHeader::Read(const uint8_t* record, uint32_t length) {
    *this = tagBVIDTileHeader();
    if (!record || length < kSize) return false;
    geometryVersion = BVReadU32(record);
    statusBits = BVReadU16(record + 4);
    statusVersion = BVReadU32(record + 6);
    timeStamp = BVReadU32(record + 10);
    bound.left = int32_t(BVReadU32(record + 14));
    bound.bottom = int32_t(BVReadU32(record + 18));
    bound.right = int32_t(BVReadU32(record + 22));
    bound.top = int32_t(BVReadU32(record + 26));
    kind = BVReadU16(record + 30);
    statusLength = BVReadU32(record + 32);
    geometryLength = BVReadU32(record + 36);
    validity = BVReadI16(record + 40);
    entryCount = BVReadU16(record + 42);
    return true;
}

void tagBVIDTileHeader::ReadEntry(const uint8_t* record, uint32_t i, uint32_t& key, uint32_t& version) {
    // There is no bounds check here, so the caller must make sure entry i lies inside the record.
    const uint8_t* entry = record + kSize + kEntrySize * i;
    // The key is sign-extended, so -1 becomes 0xFFFFFFFF.
    key = uint32_t(int32_t(BVReadI16(entry)));
    version = BVReadU32(entry + 2);
}

void BVIDStampRecord(uint8_t* record, uint32_t length, uint32_t now) {
    if (!record || length < tagBVIDTileHeader::kStampOffset + 4) return;
    // A stamp of 0x01020304 is written to bytes 10 to 13 as 04 03 02 01.
    for (int b = 0; b < 4; ++b) record[tagBVIDTileHeader::kStampOffset + b] = uint8_t(now >> (8 * b));
}

}  // namespace _tavin_framework
