// One of the base-map layer's three data buffers: the identifiers covering the view, the
// entries built or found for them, and the coarser entries standing in for those still
// missing; and the builder that turns one map data unit into an entry.
#pragma once

#include <cstdint>

#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/map/basemap/GridDrawObj.h"
#include "framework/map/layer/BaseLayerData.h"

namespace _tavin_framework {

class CGridLayer;

// The draw objects of an entity's drawable layers (types 4, 7, 8, 9, 12 and 14, in the
// entity's order), built at drawLevel in styleMode for owner; buffer names only when the GL
// has vertex buffers. Null for an entity with no drawable layer and a zero spare word.
GridDrawLayerMan* BuildGridEntry(const CBVDBEntiy& entity, const CBVDBID& id, int drawLevel, uint32_t styleMode,
                                 CBaseLayer* owner, bool withVertexBuffers);

// Filled on the data thread while it is the work buffer, drawn by the render thread while
// it is the front one. Entries are shared with the layer's cache; uses counts this buffer.
class CGridData : public CBaseLayerData {
public:
    CGridData() = default;
    ~CGridData() override;
    CGridData(const CGridData&) = delete;
    CGridData& operator=(const CGridData&) = delete;

    void SetLayer(CGridLayer* layer);
    // Builds the entries of every entity of set into the layer's cache and this buffer.
    void AddEntitySet(CBVDBEntiySet& set, uint32_t styleMode, bool fallback);
    // Takes a cached entry for the identifier at index of pendingIds (or fallbackIds), which
    // leaves its list.
    void TakeEntry(GridDrawLayerMan* entry, int index, bool fallback);
    // Drops every entry and identifier.
    void Reset() override;

    _tavin_vi::CVArray<CBVDBID> pendingIds;   // covering the view, no entry here yet
    _tavin_vi::CVArray<CBVDBID> fallbackIds;  // coarser data standing in for pending ones
    uint32_t maxLayers = 0;  // the most draw objects of any entry taken
    _tavin_vi::CVArray<GridDrawLayerMan*> entries;
    _tavin_vi::CVArray<GridDrawLayerMan*> fallbackEntries;

private:
    CGridLayer* layer_ = nullptr;
};

}  // namespace _tavin_framework
