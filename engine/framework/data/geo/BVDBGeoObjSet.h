// An object set: geometry objects of one type and one style, as a layer of an entity holds.
#pragma once

#include "framework/data/geo/BVDBGeoObj.h"
#include "framework/data/geo/BVDBLevelMask.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class CBVDBGeoMArcLable;

// Owns the objects it read (one block) and the copies added; merged labels, objects appended
// from other sets and those another set shows unchanged at a level are held by pointer only.
// Level filtering turns array entries into null (the objects stay owned); sorting removes
// the nulls.
class CBVDBGeoObjSet : public CBVDBBase {
public:
    static constexpr uint32_t kUnassigned = 0xFFFFFFFF;

    CBVDBGeoObjSet() = default;
    CBVDBGeoObjSet(const CBVDBGeoObjSet&) = delete;
    CBVDBGeoObjSet& operator=(const CBVDBGeoObjSet&) = delete;
    ~CBVDBGeoObjSet() override { Clear(); }

    // Destroys the owned objects and empties the array; type and style stay.
    void Clear();
    void SetGeoType(uint32_t type);
    uint32_t GetGeoType() const { return geoType_; }
    void SetStyleId(uint32_t style) { styleId_ = style; }
    uint32_t GetStyleId() const { return styleId_; }

    // Body: u16 record count n, n u16 record lengths, the records. Returns the bytes used up
    // to the end of the last record (2 for n = 0); 0 with the set cleared when a record does
    // not fit or is not used exactly, or the type has no records.
    int Read(const uint8_t* body, uint32_t length, uint32_t labelVersion);
    // For sets of line labels: resolves every label's arcs against the entity block (last
    // label first). Labels whose references fail keep no arcs.
    void ResolveArcs(const uint8_t* block, uint32_t blockLength);

    // A copy of object in a block of its own; 0 for types without a class.
    int AddCopy(const CBVDBGeoObj& object);
    // Copies of every listed object of source, in order; an object of a type without a class
    // is listed as null. 0 when memory runs out.
    int AddCopies(const CBVDBGeoObjSet& source);
    // What the cut shows of source's listed objects, in order, as LevelFilter leaves a whole
    // copy: what it does not show is listed as null; what it shows as it is (thinning drops
    // none of its points, or does not apply) is source's own object, held by pointer and
    // good while source is; the rest are copies, thinned. The cut's scratch area is used.
    // 0 when memory runs out.
    int AddShown(const CBVDBGeoObjSet& source, const tagBVDBLevelCut& cut);
    // Holds a label owned elsewhere (the label merger) or an object of another set.
    int AddPointer(CBVDBGeoObj* object);
    int AddMerged(CBVDBGeoMArcLable* label);

    // Nulls every entry the cut does not show and thins the rest. Last entry first.
    void LevelFilter(const tagBVDBLevelCut& cut);
    // True when a listed object has a bit of mask.
    bool HasLevel(uint32_t mask) const;
    // Removes null entries (order kept) and sorts point labels by priority, highest first.
    void SortPointLabels();

    _tavin_vi::CVArray<CBVDBGeoObj*>& GetObjects() { return objects_; }
    const _tavin_vi::CVArray<CBVDBGeoObj*>& GetObjects() const { return objects_; }

private:
    // Copies of the set's type share the set's block when it is free; the rest get their own.
    struct CopySlots {
        uint32_t count = 0;
        uint32_t next = 0;
    };
    // The block for count copies of the set's type; false when memory runs out.
    bool ReserveCopies(uint32_t count, CopySlots& slots);
    // A listed-to-be copy of from (a slot of the block or a block of its own); null for a
    // type without a class or when memory runs out.
    CBVDBGeoObj* NewCopy(const CBVDBGeoObj& from, CopySlots& slots);
    // Whether the cut shows object; thinned when it does.
    static bool Cut(CBVDBGeoObj& object, const tagBVDBLevelCut& cut);
    // An object of the type in a block of its own, not listed; null for a type without a
    // class or when memory runs out.
    CBVDBGeoObj* NewSingle(uint32_t geoType);

    uint32_t geoType_ = kUnassigned;
    uint32_t styleId_ = kUnassigned;
    _tavin_vi::CVArray<CBVDBGeoObj*> objects_;
    CBVDBGeoObjBlock block_;
    _tavin_vi::CVArray<CBVDBGeoObjBlock> singles_;
};

}  // namespace _tavin_framework
