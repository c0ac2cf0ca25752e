// The traffic-event layer: accidents, road works and the like as icons at their places,
// and a tap on one answered with its title, times and detail.
#pragma once

#include <cstdint>

#include "framework/map/layer/BaseLayer.h"
#include "framework/map/layer/BaseLayerData.h"
#include "framework/map/layer/CountedLayer.h"

namespace _tavin_framework {

class CBVDBEntiySet;

// One event as the layer shows it.
struct tagTrafficEventElement {
    static constexpr int kKind = 22;

    int32_t styleId = 0;
    _tavin_vi::CVString id;       // the event's key
    _tavin_vi::CVString title;
    _tavin_vi::CVString iconKey;  // the icon image of its point style
    int32_t x = 0;                // plane position
    int32_t y = 0;
};

// One of the layer's buffers; each element holds a reference on its icon texture.
class CTrafficEventData : public CBaseLayerData {
public:
    CTrafficEventData() = default;
    ~CTrafficEventData() override { Reset(); }
    CTrafficEventData(const CTrafficEventData&) = delete;
    CTrafficEventData& operator=(const CTrafficEventData&) = delete;

    // The events of set's traffic-event label layers whose point style (in styleFile, at
    // the set's level) names an icon that can be referenced; others are left out.
    void AddEntitySet(CBVDBEntiySet& set, int styleFile);
    void Reset() override;

    _tavin_vi::CVArray<tagTrafficEventElement> events;
};

class IVTrafficeventlayerInterface : public CBaseLayer {};

// Component "tavin_map_vtrafficeventlayer_0", interface
// "tavin_map_vtrafficeventlayer_control"; the map control adds it as "itsevent", hidden,
// with update rule 10 and a period of 180000 ms, and switches it with the traffic layer.
// The data thread fills the work buffer and publishes it; a pick reads the front buffer
// under the data control's lock.
class CTrafficEventLayer : public CCountedLayer<CTrafficEventLayer, IVTrafficeventlayerInterface> {
public:
    static constexpr const char* kInterfaceName = "tavin_map_vtrafficeventlayer_control";
    // The data component's request for one event's detail.
    static constexpr int kEventDetailCommand = 402;

    CTrafficEventLayer();
    ~CTrafficEventLayer() override = default;

    int Draw(const CMapStatus& status, int pass) override;
    int UpdateData(const CMapStatus& status) override;
    int64_t PassData(int64_t, int64_t, int64_t) override { return 0; }
    // The nearest event within tolerance plane units of point (of equal distances the later
    // one): "dataset" holds one bundle with "ty" 22, "dis", "ud", "tx", "geo" and, when the
    // data component has its detail, "iest", "ieend" and "iedetail".
    int Pick(_tavin_vi::CVBundle& out, const CVPoint& point, int tolerance) override;
    void ClearData() override;
    // 1, 2 and 3 select the style files 1, 7 and 10; other values keep the style file.
    void SetFlag(uint32_t flag) override;

private:
    CTrafficEventData buffers_[3];
    std::atomic<uint32_t> styleFile_{1};
};

}  // namespace _tavin_framework
