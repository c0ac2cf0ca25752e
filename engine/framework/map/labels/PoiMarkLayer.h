// The POI label layer ("mappoi"): point labels (an icon, a name or both) and labels along
// roads (names glyph by glyph, shields), laid out on the data thread against the layer's
// own collision grid, drawn in two passes of the draw list, and picked by a tap.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/map/labels/CollisionGrid.h"
#include "framework/map/labels/LabelLooks.h"
#include "framework/map/labels/PoiData.h"
#include "framework/map/layer/BaseLayer.h"
#include "framework/map/layer/CountedLayer.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

// An engine component that reserves window room before labels are placed: called on the
// data thread before every layout decision with the cleared grid; returns non-zero when
// its marks changed (a full layout follows).
struct PoiMarkExtElement {
    using Callback = int (*)(void* target, const CMapStatus& status, tagCollisionGrid& grid, int changed);
    Callback callback = nullptr;
    void* target = nullptr;
};

// The operations the map control reaches a POI layer by.
class IVBasemappoilayerInterface : public CBaseLayer {
public:
    // 1: the satellite map's label styles (style file 2), 0: the street map's.
    virtual void SetSatellite(int on) = 0;
    virtual void AddExtElement(const PoiMarkExtElement& element) = 0;
    // Removes the first element of the target; others keep their order.
    virtual void RemoveExtElement(void* target) = 0;
};

// UpdateData and the layout run on the data thread, Draw and Pick on the render thread;
// they meet in the data control and the texture cache. The collision grid, the style looks
// and the text measures of the layout belong to this layer alone.
class CPoiMarkLayer : public CCountedLayer<CPoiMarkLayer, IVBasemappoilayerInterface> {
public:
    static constexpr const char* kInterfaceName = "tavin_map_vbasepoilayer_control";
    static constexpr uint32_t kUploadBudget = 5;
    static constexpr uint32_t kUploadBudgetAfterLayout = 50;
    // Labels laid out for a level stay while the map is at most this far below it.
    static constexpr float kPointLabelDepth = 0.8f;
    static constexpr float kRoadNameDepth = 0.5f;

    CPoiMarkLayer();
    ~CPoiMarkLayer() override;

    // Pass 1 point labels, pass 2 labels along roads, pass 0 both. Non-zero while a
    // published layout waits to be swapped in.
    int Draw(const CMapStatus& status, int pass) override;
    // A full layout when the map has stood still (or markers changed), a refresh keeping
    // what can stay on a forced update; 1 when it laid out or data waits.
    int UpdateData(const CMapStatus& status) override;
    int64_t PassData(int64_t, int64_t, int64_t) override { return 0; }
    // The point label drawn under a plane point: "dataset" [{"ty" 17, "dis", "ud", "tx",
    // "geo"}]; 0 when none, or the layer is hidden or not clickable (flag 0).
    int Pick(_tavin_vi::CVBundle& out, const CVPoint& point, int tolerance) override;
    // Empties the three buffers and forces a layout.
    void ClearData() override;
    // 1 also chooses the label styles of the remembered map (street or satellite).
    void SetFlag(uint32_t flag) override;

    void SetSatellite(int on) override;
    void AddExtElement(const PoiMarkExtElement& element) override;
    void RemoveExtElement(void* target) override;

    int GetStyleFileIndex() const { return styleFileIndex_.load(); }
    uint32_t GetUploadBudget() const { return uploadBudget_.load(); }
    // Render thread: the textures the last Draw uploaded.
    uint32_t GetUploadCount() const { return uploadCount_; }
    // Render thread: the buffer Draw shows.
    const CPOIData* GetDrawnData() const;

private:
    // Sizes and clears the grid and lets the markers mark it: 1 when a marker changed,
    // 0 when none did, -1 when the grid could not be had.
    int PrepareGrid(const CMapStatus& status, int changed);
    void LayOut(const CMapStatus& status, bool full);

    CPOIData buffers_[3];
    std::atomic<int> styleFileIndex_{0};
    std::atomic<int> satellite_{0};
    std::atomic<uint32_t> uploadBudget_{kUploadBudget};
    _tavin_vi::CVMutex markersLock_;
    _tavin_vi::CVArray<PoiMarkExtElement, const PoiMarkExtElement&> markers_;
    // A layout and an emptying of the buffers never overlap.
    _tavin_vi::CVMutex layoutLock_;

    // Data thread.
    CCollisionGrid grid_;
    CLabelLooks layoutLooks_;
    CTextMeasures measures_;

    // Render thread.
    CLabelLooks drawLooks_;
    uint32_t uploadCount_ = 0;
    CMapStatus drawnStatus_;  // the status of the last Draw, which picks project with
};

}  // namespace _tavin_framework
