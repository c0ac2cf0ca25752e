// Base of the geometry objects and the counted blocks that own them.
#pragma once

#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "vi/vos/VBuffer.h"

namespace _tavin_framework {

// Geometry type codes.
enum : uint16_t {
    kBVGeoPointLable = 3,
    kBVGeoArc = 4,
    kBVGeoArcLable = 5,
    kBVGeoMergedArcLable = 6,
    kBVGeoRegion2D = 7,
    kBVGeoRegion3D = 8,
    kBVGeoImage = 9,
    kBVGeoEventLable = 10,
    kBVGeoArc3D = 12,
    kBVGeoArc3DLable = 13,
    kBVGeoNone = 65535,
};

// One geometry object. Read takes one record and returns the bytes it used (0 = failure,
// the object left empty); a record is never read past its given length.
class CBVDBGeoObj : public CBVDBBase {
public:
    ~CBVDBGeoObj() override = default;
    virtual int Read(const uint8_t* record, uint32_t length, uint32_t labelVersion) = 0;
    // Thins the object's points for a squared tolerance; 1.
    virtual int Rarefy(int32_t tolerance, _tavin_vi::CVBuffer& scratch) = 0;
    // Deep copy of another object of the same concrete class, told by its geometry type
    // (ignored for any other).
    virtual void CopyFrom(const CBVDBGeoObj& other) = 0;

    bool SharesLevel(uint32_t mask) const { return (levelMask & mask & 0xFF) != 0; }

    uint16_t geoType = kBVGeoNone;
    uint8_t levelMask = 255;
    uint8_t spare = 0;

protected:
    CBVDBGeoObj() = default;
    CBVDBGeoObj(const CBVDBGeoObj&) = default;
    CBVDBGeoObj& operator=(const CBVDBGeoObj&) = default;
};

// A counted block of objects of one geometry type, owned by whoever holds the handle (a
// plain value, so it can sit in the engine's arrays; Destroy frees it). Types 3-13 except 11.
class CBVDBGeoObjBlock {
public:
    // False for a type without a class or when memory runs out (the handle stays empty).
    bool Create(uint32_t geoType, uint32_t count);
    void Destroy();
    CBVDBGeoObj* At(uint32_t i) const;
    uint32_t GetCount() const { return count_; }
    bool IsEmpty() const { return first_ == nullptr; }

    struct Ops;

private:
    void* first_ = nullptr;
    uint32_t count_ = 0;
    const Ops* ops_ = nullptr;
};

}  // namespace _tavin_framework
