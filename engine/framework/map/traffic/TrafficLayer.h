// The traffic layer: the road lines of the traffic tiles covering the view, coloured by the
// traffic styles of their congestion, drawn over the base map halo first, then fill.
#pragma once

#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "framework/map/basemap/GridDrawObj.h"
#include "framework/map/layer/BaseLayer.h"
#include "framework/map/layer/BaseLayerData.h"
#include "framework/map/layer/CountedLayer.h"

namespace _tavin_framework {

class CBVDBEntiySet;
class CTrafficLayer;

// What the map control asks of its traffic layer beyond any layer's operations.
class IVTrafficlayerInterface : public CBaseLayer {
public:
    // History traffic of a weekday and hour (both 0: real-time): the traffic query starts
    // afresh. 1, or 0 without a data engine or its traffic query.
    virtual int SetRequestParam(uint32_t week, uint32_t hour) = 0;
};

// One of the layer's three buffers. Tile records (draw objects of a tile's line layers and
// its identifier, GridDrawLayerMan) are shared with the layer's cache; uses counts the
// buffers and the cache that hold one.
class CTrafficData : public CBaseLayerData {
public:
    CTrafficData() = default;
    ~CTrafficData() override { Reset(); }
    CTrafficData(const CTrafficData&) = delete;
    CTrafficData& operator=(const CTrafficData&) = delete;

    void SetLayer(CTrafficLayer* layer);
    // A record of every entity of set, built in the layer's style file and cached.
    void AddEntitySet(CBVDBEntiySet& set);
    void Reset() override;

    _tavin_vi::CVArray<CBVDBID> pendingIds;  // tiles whose data has not arrived yet
    int32_t layerCount = 0;                   // the most draw objects of any record
    _tavin_vi::CVArray<GridDrawLayerMan*> records;

private:
    CTrafficLayer* layer_ = nullptr;
};

// Component "tavin_map_vtrafficlayer_0", interface "tavin_map_vtrafficlayer_control"; the map
// control adds it as "its", hidden, with update rule 10 and a period of 180000 ms. The data
// thread fills the work buffer (tiles still downloading stay pending and are filled in by
// a later step without a new download); the render thread draws the front buffer.
class CTrafficLayer : public CCountedLayer<CTrafficLayer, IVTrafficlayerInterface> {
public:
    static constexpr const char* kInterfaceName = "tavin_map_vtrafficlayer_control";
    static constexpr int32_t kMinCacheLimit = 40;

    CTrafficLayer();
    ~CTrafficLayer() override;

    int Draw(const CMapStatus& status, int pass) override;
    int UpdateData(const CMapStatus& status) override;
    int64_t PassData(int64_t, int64_t, int64_t) override { return 0; }
    // Traffic lines are not clickable.
    int Pick(_tavin_vi::CVBundle&, const CVPoint&, int) override { return 0; }
    // Empties the buffers and destroys every cached record; the next step reloads.
    void ClearData() override;
    // 1, 2 and 3 select the style files 1, 7 and 10; other values keep the style file.
    void SetFlag(uint32_t flag) override;
    int SetRequestParam(uint32_t week, uint32_t hour) override;

    // Data thread, for the buffers' fills.
    uint32_t GetStyleFile() const { return styleFile_.load(); }
    bool SupportsVertexBuffers() const;
    // A new record goes in front with one use; from the back, records no buffer holds are
    // destroyed while the cache is over its limit (a record still held stops the trimming).
    void InsertCached(GridDrawLayerMan* record);
    int32_t GetCacheLimit() const { return cacheLimit_; }
    int GetCacheSize() const { return cache_.GetSize(); }

private:
    CTrafficData* StartFill(const CMapStatus& status, int load);
    void DrawObject(const CMapStatus& status, const CBVDBID& id, GridDrawObj& object, bool halo);
    void DestroyCache();

    CTrafficData buffers_[3];
    _tavin_vi::CVArray<GridDrawLayerMan*> cache_;  // newest first; data thread
    int32_t cacheLimit_ = kMinCacheLimit;
    std::atomic<uint32_t> styleFile_{1};
    // Whether the buffer drawn last still had pending tiles (a hint for the data thread,
    // which never touches the front buffer).
    std::atomic<int> frontPending_{0};
};

}  // namespace _tavin_framework
