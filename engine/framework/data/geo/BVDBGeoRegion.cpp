/*
 * Decodes region rings into a points buffer of three values per vertex. A ring whose last pair
 * differs from its first is closed by appending the first point again. The 3-D reader takes a
 * 16-bit height and hands the rest to the 2-D reader, which uses that height as every vertex's z.
 */
#include "framework/data/geo/BVDBGeoRegion.h"

#include "framework/data/geo/BVDBBytes.h"

namespace _tavin_framework {

int CBVDBGeoBRegion2D::Read(const uint8_t* record, uint32_t length, uint32_t) {
    FreePoints();
    if (!record || length < 1) return 0;
    levelMask = record[0];
    const uint32_t count = (length - 1) / 4;
    if (count == 0) return 1;  // no points: nothing to close
    const uint8_t* pairs = record + 1;
    const bool closed = BVReadU32(pairs) == BVReadU32(pairs + 4 * (count - 1));
    if (!AllocatePoints(closed ? count : count + 1)) return 0;
    FillPairs(pairs, count, height);
    if (!closed) {
        points[3 * count] = points[0];
        points[3 * count + 1] = points[1];
        points[3 * count + 2] = height;
    }
    return int(1 + 4 * count);
}

void CBVDBGeoBRegion2D::CopyFrom(const CBVDBGeoObj& other) {
    if (other.geoType == geoType) *this = static_cast<const CBVDBGeoBRegion2D&>(other);
}

int CBVDBGeoBRegion3D::Read(const uint8_t* record, uint32_t length, uint32_t labelVersion) {
    FreePoints();
    if (!record || length < 3) return 0;
    height = BVReadU16(record);
    // Example: length 15 leaves 13 bytes, which is three pairs, a return of 13 and success; length
    // 16 leaves 14 bytes with one unused, so the record fails.
    if (CBVDBGeoBRegion2D::Read(record + 2, length - 2, labelVersion) != int(length - 2)) {
        FreePoints();
        return 0;
    }
    return int(length);
}

}  // namespace _tavin_framework
