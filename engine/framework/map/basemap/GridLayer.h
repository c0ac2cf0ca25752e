// The base-map layer: vector-map tiles (background, regions, lines and roads, images, 3-D
// buildings) and, in satellite mode, the satellite images with the vector roads over them.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/map/basemap/GridData.h"
#include "framework/map/layer/BaseLayer.h"
#include "framework/map/layer/CountedLayer.h"

namespace _tavin_framework {

// What the map control asks of its base-map layer beyond any layer's operations.
class IVBasemaplayerInterface : public CBaseLayer {
public:
    // Render thread: the 3-D buildings of the front buffer (pass H).
    virtual void DrawBuildings(const CMapStatus& status) = 0;
    // on: satellite images with the vector map (lines, roads and regions only when
    // drawVectors); off: the vector map. A change of mode reloads everything.
    virtual void SetSatelliteMode(int on, int drawVectors) = 0;
};

// Component "tavin_map_vbaselayer_0", interface "tavin_map_vbaselayer_control"; the map
// control adds it as "map" (update rule 6, 500 ms). On the data thread it finds the
// identifiers covering the view, takes entries from its cache or builds them (at most two
// new units a step), stands coarser entries in for missing ones, and publishes the buffer;
// the render thread draws the front buffer pass by pass. An entry held by any buffer is
// never destroyed, so drawing needs no lock.
class CGridLayer : public CCountedLayer<CGridLayer, IVBasemaplayerInterface> {
public:
    static constexpr const char* kInterfaceName = "tavin_map_vbaselayer_control";
    static constexpr uint32_t kMinCacheCapacity = 40;

    CGridLayer();
    ~CGridLayer() override;

    int Draw(const CMapStatus& status, int pass) override;
    int UpdateData(const CMapStatus& status) override;
    int64_t PassData(int64_t, int64_t, int64_t) override { return 0; }
    int Pick(_tavin_vi::CVBundle&, const CVPoint&, int) override { return 0; }
    // Empties the buffers and destroys every cached entry; the next step reloads all.
    void ClearData() override;
    // Keeps the flag and derives the style mode: vector map 1 -> 0, 2 -> 6, 3 -> 9;
    // satellite 1 -> 2, 2 -> 8, 3 -> 11; other flags leave it.
    void SetFlag(uint32_t flag) override;
    void DrawBuildings(const CMapStatus& status) override;
    void SetSatelliteMode(int on, int drawVectors) override;

    // Data thread, for the buffers' fills.
    int GetRoundedLevel() const { return roundedLevel_; }
    bool SupportsVertexBuffers() const;
    // Puts a new entry at the front of the cache with one use, then evicts unused entries
    // from the back while the cache is over its capacity.
    void InsertCached(GridDrawLayerMan* entry);

    uint32_t GetStyleMode() const { return styleMode_.load(); }
    uint32_t GetDataType() const { return dataType_.load(); }
    uint32_t GetCacheCapacity() const { return cacheCapacity_; }
    int GetCacheSize() const { return cache_.GetSize(); }

private:
    // Data thread.
    CGridData* StartFill(const CMapStatus& status, int load);
    void FindCached(CGridData& buffer, bool fallback);
    int LoadPending(CGridData& buffer, int limit);
    void LoadFallbacks(CGridData& buffer);
    bool FindFallbacks(CGridData& buffer, const CMapStatus& status);
    // Publishes the work buffer; tells the control when nothing is missing any more.
    void Publish(const CGridData& buffer, bool announceComplete);
    // Asks the map data again for the tiles still missing from the view, first a second after
    // the view came to rest and then at doubling spans up to half a minute: a server that was
    // out of reach is tried again without anyone moving the map, and a lasting outage costs
    // one request a half minute.
    void RetryMissing(const CMapStatus& status);
    void RestartRetries();
    void DestroyCache();

    // Render thread.
    class Painter;

    CGridData buffers_[3];
    _tavin_vi::CVArray<GridDrawLayerMan*> cache_;  // most recently used first; data thread
    uint32_t cacheCapacity_ = kMinCacheCapacity;
    int roundedLevel_ = 0;
    std::atomic<uint32_t> styleMode_{0};
    std::atomic<uint32_t> dataType_{kBVDataTypeVectorMap};
    std::atomic<uint32_t> drawVectors_{1};
    // Identifiers still pending in the buffer the render thread drew last (a hint for the
    // data thread, which never touches the front buffer).
    std::atomic<int> frontPending_{0};
    // The span before the next request for missing tiles, and when it falls due (data thread).
    uint32_t retrySpanMs_ = kFirstRetryMs;
    uint32_t retryDueMs_ = 0;
    bool retryDue_ = false;
    static constexpr uint32_t kFirstRetryMs = 1000;
    static constexpr uint32_t kLastRetryMs = 32000;
};

}  // namespace _tavin_framework
