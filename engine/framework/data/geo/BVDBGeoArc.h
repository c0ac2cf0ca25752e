// Lines of 16-bit local points: 2-D lines (type 4) and 3-D lines (type 12), and the point
// buffer they share with the regions.
#pragma once

#include "framework/data/geo/BVDBGeoObj.h"

namespace _tavin_framework {

// An owned buffer of (x, y, z) u16 triples in the unit's local coordinates.
class CBVDBGeoPoints16 : public CBVDBGeoObj {
public:
    CBVDBGeoPoints16() = default;
    CBVDBGeoPoints16(const CBVDBGeoPoints16& other) : CBVDBGeoObj(other) { CopyPoints(other); }
    CBVDBGeoPoints16& operator=(const CBVDBGeoPoints16& other);
    ~CBVDBGeoPoints16() override { FreePoints(); }

    int Rarefy(int32_t tolerance, _tavin_vi::CVBuffer& scratch) override;
    // Rarefy in two steps, for keeping the object as it is when it would not change: marks
    // in keep (room for the point count) which points Rarefy would keep and returns how
    // many (the point count when it would change nothing) ...
    uint32_t MarkKept(int32_t tolerance, int8_t* keep) const;
    // ... and, on an object with the same points, keeps only those.
    void KeepMarked(const int8_t* keep);

    uint16_t GetPointCount() const { return pointCount; }
    const uint16_t* GetPoints() const { return points; }  // 3 units a point

    uint16_t pointCount = 0;
    uint32_t byteSize = 0;
    uint16_t* points = nullptr;

protected:
    // Room for count points (zeroed); false when memory runs out (buffer then empty).
    bool AllocatePoints(uint32_t count);
    void FreePoints();
    // Reads count (x, y) pairs from pairs into the buffer with z = height.
    void FillPairs(const uint8_t* pairs, uint32_t count, uint16_t height);

private:
    void CopyPoints(const CBVDBGeoPoints16& other);
};

// A 2-D line (type 4). The block record is the level mask and (length - 1) / 4 (x, y) pairs.
class CBVDBGeoBArc : public CBVDBGeoPoints16 {
public:
    CBVDBGeoBArc() { geoType = kBVGeoArc; }
    // 1 + 4P bytes used; 0 for an empty record or when the buffer cannot be had.
    int Read(const uint8_t* record, uint32_t length, uint32_t labelVersion) override;
    // The traffic form without a level mask: length / 4 pairs, 4P used; 0 below 4 bytes.
    int ReadWithoutMask(const uint8_t* record, uint32_t length);
    void CopyFrom(const CBVDBGeoObj& other) override;

    uint32_t reserved = 0;
};

// A 3-D line (type 12): level mask and (length - 1) / 6 (x, y, z) triples.
class CBVDBGeoBArc3D : public CBVDBGeoPoints16 {
public:
    CBVDBGeoBArc3D() { geoType = kBVGeoArc3D; }
    // The block reader sets every z to 0; returns length.
    int Read(const uint8_t* record, uint32_t length, uint32_t labelVersion) override;
    // The reader of arcs referenced by 3-D line labels keeps z as stored.
    int ReadWithHeights(const uint8_t* record, uint32_t length);
    void CopyFrom(const CBVDBGeoObj& other) override;

private:
    int ReadTriples(const uint8_t* record, uint32_t length, bool keepHeights);
};

}  // namespace _tavin_framework
