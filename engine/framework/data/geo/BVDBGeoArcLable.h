// Line labels (type 5 over 2-D arcs, type 13 over 3-D arcs): a street name and references to
// the arc records, anywhere in the entity block, that carry it.
#pragma once

#include "framework/data/geo/BVDBGeoObj.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class CBVDBGeoBArcLable : public CBVDBGeoObj {
public:
    static constexpr int kTextUnits = 23;  // 46 bytes, not terminated when all are used

    CBVDBGeoBArcLable() { geoType = kBVGeoArcLable; }
    CBVDBGeoBArcLable(const CBVDBGeoBArcLable& other) : CBVDBGeoObj(other) { *this = other; }
    // Copies text, value and the resolved arcs (into a block of its own); the reference
    // pointer into a block is not copied.
    CBVDBGeoBArcLable& operator=(const CBVDBGeoBArcLable& other);
    ~CBVDBGeoBArcLable() override { ClearArcs(); }

    // Level mask, value, signed reference count M, text of length - 4 - 6M bytes (46 kept),
    // then M references {u32 block offset, u16 length}. Returns length; 0 below 4 bytes, for
    // a negative M or a record too short for its references.
    int Read(const uint8_t* record, uint32_t length, uint32_t labelVersion) override;
    int Rarefy(int32_t tolerance, _tavin_vi::CVBuffer& scratch) override;
    void CopyFrom(const CBVDBGeoObj& other) override;

    // Builds the arcs from the references, checking each against the block of blockLength
    // bytes. blockLength on success; 0 when there is nothing to resolve, or when a reference
    // does not hold one whole arc record (the label then has no arcs).
    int ResolveArcs(const uint8_t* block, uint32_t blockLength);

    const _tavin_vi::CVArray<CBVDBGeoObj*>& GetArcs() const { return arcs_; }
    void ClearArcs();

    uint16_t text[kTextUnits] = {};
    uint16_t value = 0;
    int8_t referenceCount = 0;
    uint8_t spareByte = 0;
    uint32_t referenceBytes = 0;
    const uint8_t* references = nullptr;  // inside the block being read; dropped once resolved

protected:
    // Arc type made from the references: 4 here, 12 for 3-D labels.
    uint16_t ArcType() const { return geoType == kBVGeoArc3DLable ? kBVGeoArc3D : kBVGeoArc; }

private:
    _tavin_vi::CVArray<CBVDBGeoObj*> arcs_;
    CBVDBGeoObjBlock arcBlock_;
};

class CBVDBGeoBArc3DLable : public CBVDBGeoBArcLable {
public:
    CBVDBGeoBArc3DLable() { geoType = kBVGeoArc3DLable; }
};

}  // namespace _tavin_framework
