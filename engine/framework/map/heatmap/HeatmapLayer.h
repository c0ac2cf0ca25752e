// The map control's layer of kind "heatmap": the heat-map images the map data engine serves
// as tiles (data type 0x1000001), from level 11 up, each new tile fading in over half a second.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "framework/map/basemap/GridDrawObj.h"
#include "framework/map/layer/BaseLayer.h"
#include "framework/map/layer/BaseLayerData.h"
#include "framework/map/layer/CountedLayer.h"

namespace _tavin_framework {

class CBVDBEntiySet;

// One of the layer's three buffers. Entries are shared with the layer's cache; uses counts
// the buffers holding one (data thread only).
class CHeatmapData : public CBaseLayerData {
public:
    ~CHeatmapData() override { Reset(); }
    void Reset() override;
    // Takes a cached or new entry into the buffer.
    void TakeEntry(GridDrawLayerMan* entry);

    _tavin_vi::CVArray<CBVDBID> pendingIds;  // tiles of the view not fetched yet
    uint32_t maxImages = 0;                  // the most draw objects of any entry
    _tavin_vi::CVArray<GridDrawLayerMan*> entries;
};

class IVHeatmaplayerInterface : public CBaseLayer {};

// Component "tavin_map_vheatmaplayer_0", interface "tavin_map_vheatmaplayer_control". The map
// control marks it on 65289/32 (and clears it when lparam is 1). UpdateData runs on the data
// thread and alone touches the entry cache; Draw on the render thread reads the front buffer
// and the entries' fade fields.
class CHeatmapLayer : public CCountedLayer<CHeatmapLayer, IVHeatmaplayerInterface> {
public:
    static constexpr const char* kInterfaceName = "tavin_map_vheatmaplayer_control";
    static constexpr float kFirstLevel = 11.0f;
    static constexpr int kFetchesPerUpdate = 5;
    static constexpr uint32_t kMinCacheLimit = 40;
    static constexpr uint32_t kFadeMs = 500;

    CHeatmapLayer();
    ~CHeatmapLayer() override;

    int Draw(const CMapStatus& status, int pass) override;
    int UpdateData(const CMapStatus& status) override;
    int64_t PassData(int64_t a, int64_t, int64_t) override { return a; }
    int Pick(_tavin_vi::CVBundle&, const CVPoint&, int) override { return 0; }
    // Empties the buffers and the cache and marks the layer for a reload.
    void ClearData() override;

    uint32_t GetCacheLimit() const { return cacheLimit_; }
    int GetCacheSize() const { return cache_.GetSize(); }

private:
    // Cached entries for the buffer's pending tiles move into it.
    void ReuseCached(CHeatmapData& buffer);
    // Up to kFetchesPerUpdate pending tiles asked of the data engine and built.
    void FetchPending(CHeatmapData& buffer);
    void AddEntities(CHeatmapData& buffer, CBVDBEntiySet& set);
    void InsertCached(GridDrawLayerMan* entry);
    void DestroyCache();
    void DrawImages(GridDrawLayerMan& entry, GridDrawObj& object, const CMapStatus& status, int roundedLevel);

    CHeatmapData buffers_[3];
    _tavin_vi::CVArray<GridDrawLayerMan*> cache_;  // most recently used first
    uint32_t cacheLimit_ = kMinCacheLimit;
    // Tiles the last published buffer still had to fetch: the next update goes on with them.
    std::atomic<int> idsLeft_{0};
};

}  // namespace _tavin_framework
