// One decoded unit of map data: its identifier and its geometry layers.
#pragma once

#include "framework/data/geo/BVDBGeoLayer.h"
#include "framework/data/geo/BVDBOwnedBlocks.h"

namespace _tavin_framework {

class CBVDBEntiy : public CBVDBBase {
public:
    CBVDBEntiy() = default;
    CBVDBEntiy(const CBVDBEntiy&) = delete;
    CBVDBEntiy& operator=(const CBVDBEntiy&) = delete;
    ~CBVDBEntiy() override { Clear(); }

    void Clear();
    void SetID(const CBVDBID& id) { id_ = id; }
    const CBVDBID& GetID() const { return id_; }
    CBVDBID& GetID() { return id_; }

    // Decodes an entity block of length bytes (see README "Entity block"). Every count,
    // offset and length is checked against the block before use, and nothing is allocated
    // for counts the block cannot hold. Returns length, or 0 with the entity cleared.
    int Read(const uint8_t* block, uint32_t length, uint32_t labelVersion);

    // A new layer holding copies of every set of layer.
    int AddLayerCopy(const CBVDBGeoLayer& layer);
    // What layers show at the display level, as copying them whole and running LevelFilter
    // would leave them, without copying what that drops (null entries) or leaves as it is
    // (held by pointer): only what the thinning changes is copied. Good while the layers are.
    void AddLayersShownAt(const _tavin_vi::CVArray<CBVDBGeoLayer*>& layers, int level, _tavin_vi::CVBuffer& scratch);
    // A new empty layer of the type (the label layer of merged labels).
    CBVDBGeoLayer* AddEmptyLayer(uint32_t layerType);
    int GetLayerCount() const { return layers_.GetSize(); }
    CBVDBGeoLayer* GetLayer(int i) const { return layers_[i]; }
    _tavin_vi::CVArray<CBVDBGeoLayer*>& GetLayers() { return layers_; }

    // Appends the layers of types 4, 7, 8, 9, 12 and 14; the array's new count.
    int CollectDrawLayers(_tavin_vi::CVArray<CBVDBGeoLayer*>& out) const;
    // Appends the line layers (types 4 and 12); the array's new count.
    int CollectLineLayers(_tavin_vi::CVArray<CBVDBGeoLayer*>& out) const;
    // The first layer of a label type (3, 5, 6, 10 or 13), or null.
    CBVDBGeoLayer* FindLabelLayer(uint32_t labelType) const;
    // Its sets and their count; 0 when there is no such layer or it has no sets.
    int GetLabelSets(uint32_t labelType, CBVDBGeoObjSet*** sets) const;

    // Drops what the display level does not show and thins the rest (see BVDBLevelMask.h).
    void LevelFilter(int level, _tavin_vi::CVBuffer& scratch);
    void SortPointLabels();

    uint32_t status = 0;

private:
    int CollectByMask(uint32_t typeMask, _tavin_vi::CVArray<CBVDBGeoLayer*>& out) const;
    // What the display level shows of layers, read as this unit's.
    tagBVDBLevelCut CutAt(int level, const _tavin_vi::CVArray<CBVDBGeoLayer*>& layers,
                          _tavin_vi::CVBuffer& scratch) const;

    CBVDBID id_;
    _tavin_vi::CVArray<CBVDBGeoLayer*> layers_;
    CBVDBOwnedBlocks<CBVDBGeoLayer> owned_;
};

}  // namespace _tavin_framework
