/*
 * Decodes point and point-label records into their objects. A point reads a level-mask byte and
 * two 32-bit coordinates from nine bytes. A label first resets every field with Zero, then reads
 * the same nine bytes followed by two values, a priority, a rank byte and up to 46 bytes of text.
 * CopyFrom copies only from a source whose dynamic type matches, and otherwise leaves the target
 * as it was.
 */
#include "framework/data/geo/BVDBGeoPoint.h"

#include <cstring>

#include "framework/data/common/BVDataMode.h"
#include "framework/data/geo/BVDBBytes.h"

namespace _tavin_framework {

int CBVDBGeoMPoint::Read(const uint8_t* record, uint32_t length, uint32_t) {
    if (!record || length <= 8) {
        x = y = 0;
        return 0;
    }
    levelMask = record[0];
    x = BVReadU32(record + 1);
    y = BVReadU32(record + 5);
    return 9;
}

void CBVDBGeoMPoint::CopyFrom(const CBVDBGeoObj& other) {
    // A label source also passes this cast, and assigning through the base reference copies only
    // the point fields.
    if (auto* o = dynamic_cast<const CBVDBGeoMPoint*>(&other)) static_cast<CBVDBGeoMPoint&>(*this) = *o;
}

void CBVDBGeoMPointLable::Zero() {
    levelMask = 255;
    x = y = 0;
    styleId = valueA = valueB = 0;
    priority = 0;
    rank = kNoRank;
    zero = labelVersion = 0;
    std::memset(text, 0, sizeof text);
}

int CBVDBGeoMPointLable::Read(const uint8_t* record, uint32_t length, uint32_t version) {
    Zero();
    if (!record || length < 20 || version != 1000) return 0;
    levelMask = record[0];
    x = BVReadU32(record + 1);
    y = BVReadU32(record + 5);
    valueA = BVReadU32(record + 9);
    valueB = BVReadU32(record + 13);
    priority = BVReadU16(record + 17);
    const uint8_t rankByte = record[19];
    // Example: a rank byte of 0x9B gives field 0xB in data mode 1, so rank 3; in other modes it
    // gives field 9, so rank 1.
    const uint8_t field = BVGetDataMode() == 1 ? rankByte & 0x0F : rankByte >> 4;
    if (field & 8) rank = field & 7;
    const uint32_t textBytes = length - 20;
    // A full 46 bytes or more keep 44 and a terminator; shorter texts stay whole.
    const uint32_t kept = textBytes >= sizeof text ? sizeof text - 2 : textBytes;
    // The rest of text stays zero from Zero(), so a 10-byte text fills five units and leaves the
    // others as terminators.
    std::memcpy(text, record + 20, kept);
    labelVersion = 1000;
    return int(length);
}

void CBVDBGeoMPointLable::CopyFrom(const CBVDBGeoObj& other) {
    if (auto* o = dynamic_cast<const CBVDBGeoMPointLable*>(&other)) *this = *o;
}

}  // namespace _tavin_framework
