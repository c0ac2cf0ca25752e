/*
 * Keeps line geometry as u16 triples, six bytes a point, in a buffer each object owns. Readers
 * size it with AllocatePoints and fill it from little-endian block records, copies duplicate it,
 * and thinning hands it to the line simplifier.
 */
#include "framework/data/geo/BVDBGeoArc.h"

#include <cstring>

#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/tools/BVDBLineSimplifier.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVMem;

namespace _tavin_framework {

CBVDBGeoPoints16& CBVDBGeoPoints16::operator=(const CBVDBGeoPoints16& other) {
    if (this == &other) return *this;
    CBVDBGeoObj::operator=(other);
    CopyPoints(other);
    return *this;
}

void CBVDBGeoPoints16::CopyPoints(const CBVDBGeoPoints16& other) {
    FreePoints();
    if (!other.points || !AllocatePoints(other.pointCount)) return;
    // Six bytes per point: three u16 values.
    std::memcpy(points, other.points, size_t(pointCount) * 6);
}

bool CBVDBGeoPoints16::AllocatePoints(uint32_t count) {
    FreePoints();
    // Zero points is a success with no buffer; more than 65535 fails, as the count is held in 16
    // bits. Ten points take 60 bytes.
    if (count == 0 || count > 65535) return count == 0;
    points = static_cast<uint16_t*>(CVMem::Allocate(count * 6, V_FILE_LINE));
    if (!points) return false;
    std::memset(points, 0, count * 6);
    pointCount = uint16_t(count);
    byteSize = count * 6;
    return true;
}

void CBVDBGeoPoints16::FreePoints() {
    CVMem::Deallocate(points);
    points = nullptr;
    pointCount = 0;
    byteSize = 0;
}

void CBVDBGeoPoints16::FillPairs(const uint8_t* pairs, uint32_t count, uint16_t height) {
    for (uint32_t i = 0; i < count; ++i) {
        // Each source pair is 4 bytes; the point's third unit is the given height.
        points[3 * i] = BVReadU16(pairs + 4 * i);
        points[3 * i + 1] = BVReadU16(pairs + 4 * i + 2);
        points[3 * i + 2] = height;
    }
}

int CBVDBGeoPoints16::Rarefy(int32_t tolerance, _tavin_vi::CVBuffer& scratch) {
    // Always reports 1, also for an object without points.
    if (points) CBVDBLineSimplifier().Simplify16(points, byteSize, pointCount, tolerance, scratch);
    return 1;
}

uint32_t CBVDBGeoPoints16::MarkKept(int32_t tolerance, int8_t* keep) const {
    return CBVDBLineSimplifier().Mark16(points, byteSize, pointCount, tolerance, keep);
}

void CBVDBGeoPoints16::KeepMarked(const int8_t* keep) { CBVDBLineSimplifier().Compact16(points, byteSize, pointCount, keep); }

int CBVDBGeoBArc::Read(const uint8_t* record, uint32_t length, uint32_t) {
    FreePoints();
    if (!record || length < 1) return 0;
    levelMask = record[0];
    // Trailing bytes that make no whole pair are left unread: length 10 gives 2 points and returns
    // 9, so a caller demanding the whole length rejects it. Length 1 yields no points and returns
    // 1.
    const uint32_t count = (length - 1) / 4;
    if (!AllocatePoints(count)) return 0;
    FillPairs(record + 1, count, 0);
    return int(1 + 4 * count);
}

int CBVDBGeoBArc::ReadWithoutMask(const uint8_t* record, uint32_t length) {
    FreePoints();
    if (!record || length < 4) return 0;
    const uint32_t count = length / 4;
    if (!AllocatePoints(count)) return 0;
    FillPairs(record, count, 0);
    return int(4 * count);
}

void CBVDBGeoBArc::CopyFrom(const CBVDBGeoObj& other) {
    // Only another 2-D arc is copied; anything else leaves this object as it was.
    if (other.geoType == kBVGeoArc) *this = static_cast<const CBVDBGeoBArc&>(other);
}

int CBVDBGeoBArc3D::ReadTriples(const uint8_t* record, uint32_t length, bool keepHeights) {
    FreePoints();
    if (!record || length < 1) return 0;
    levelMask = record[0];
    // (length - 1) is floored to whole triples, yet the full length is returned.
    const uint32_t count = (length - 1) / 6;
    if (!AllocatePoints(count)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        points[3 * i] = BVReadU16(record + 1 + 6 * i);
        points[3 * i + 1] = BVReadU16(record + 3 + 6 * i);
        // z is zeroed unless heights are kept.
        points[3 * i + 2] = keepHeights ? BVReadU16(record + 5 + 6 * i) : 0;
    }
    return int(length);
}

int CBVDBGeoBArc3D::Read(const uint8_t* record, uint32_t length, uint32_t) {
    return ReadTriples(record, length, false);
}

int CBVDBGeoBArc3D::ReadWithHeights(const uint8_t* record, uint32_t length) {
    return ReadTriples(record, length, true);
}

void CBVDBGeoBArc3D::CopyFrom(const CBVDBGeoObj& other) {
    if (other.geoType == kBVGeoArc3D) *this = static_cast<const CBVDBGeoBArc3D&>(other);
}

}  // namespace _tavin_framework
