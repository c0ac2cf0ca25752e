// A geometry layer of an entity: the object sets of one layer type.
#pragma once

#include "framework/data/geo/BVDBGeoObjSet.h"
#include "framework/data/geo/BVDBOwnedBlocks.h"

namespace _tavin_framework {

class CBVDBGeoLayer : public CBVDBBase {
public:
    static constexpr uint32_t kUnassigned = 0xFFFFFFFF;

    CBVDBGeoLayer() = default;
    CBVDBGeoLayer(const CBVDBGeoLayer&) = delete;
    CBVDBGeoLayer& operator=(const CBVDBGeoLayer&) = delete;
    ~CBVDBGeoLayer() override { Clear(); }

    void Clear();
    // The 3-byte header {i16 set count, i8 layer type}: creates the sets, each of the layer's
    // type. Types 3, 4, 5, 7, 8, 9, 12 and 13 are accepted; a count of 0 or below gives no
    // sets. 1, or 0 (layer cleared) for any other type or when memory runs out.
    int ReadHeader(const uint8_t* header);
    // A layer made in memory (merged labels, copies) rather than read.
    void SetLayerType(uint32_t type) { layerType_ = type; }
    uint32_t GetLayerType() const { return layerType_; }

    void LevelFilter(const tagBVDBLevelCut& cut);
    bool HasLevel(uint32_t mask) const;
    // The first set of that type and style gets the label (or copy); else a new set does.
    int AddMerged(uint32_t geoType, uint32_t styleId, CBVDBGeoMArcLable* label);
    int AddCopy(uint32_t geoType, uint32_t styleId, const CBVDBGeoObj& object);
    // On a layer without sets: a copy of each set of source, holding copies of its listed
    // objects. 0 when memory runs out.
    int CopySetsOf(const CBVDBGeoLayer& source);
    // The same with what the cut shows of each set (CBVDBGeoObjSet::AddShown): good while
    // source is.
    int ShowSetsOf(const CBVDBGeoLayer& source, const tagBVDBLevelCut& cut);
    // Point-label layers only: every listed object of set joins this layer's first set by
    // pointer (a type-3 set is made when there is none), in the set's order or, with
    // lastFirst, from its last object to its first. 0 for other layers.
    int AppendPointers(const CBVDBGeoObjSet& set, bool lastFirst = false);
    void SortPointLabels();

    int GetSetCount() const { return sets_.GetSize(); }
    CBVDBGeoObjSet* GetSet(int i) const { return sets_[i]; }
    _tavin_vi::CVArray<CBVDBGeoObjSet*>& GetSets() { return sets_; }
    const _tavin_vi::CVArray<CBVDBGeoObjSet*>& GetSets() const { return sets_; }

private:
    CBVDBGeoObjSet* FindOrAddSet(uint32_t geoType, uint32_t styleId);
    CBVDBGeoObjSet* AddSingleSet(uint32_t geoType, uint32_t styleId);
    // On a layer without sets: count sets in one block, as a read makes them, listed in order;
    // null when memory runs out.
    CBVDBGeoObjSet* NewSets(int count);
    // CopySetsOf, or ShowSetsOf with a cut.
    int TakeSetsOf(const CBVDBGeoLayer& source, const tagBVDBLevelCut* cut);

    uint32_t layerType_ = kUnassigned;
    _tavin_vi::CVArray<CBVDBGeoObjSet*> sets_;
    CBVDBOwnedBlocks<CBVDBGeoObjSet> owned_;
};

}  // namespace _tavin_framework
