// The map control's services to the view layer beyond layers, status and frames: picking,
// touches, the satellite, traffic and heat-map switches, the SDK heat-map tiles, and the
// making of controls.
#include "framework/map/control/MapControl.h"

#include <cmath>

#include "framework/map/control/MapControlShared.h"
#include "framework/map/control/ScopedLocks.h"
#include "framework/data/query/BVDEQuery.h"
#include "framework/data/traffic/BVIDDataset.h"
#include "framework/map/basemap/GridLayer.h"
#include "framework/map/ground/GroundLayer.h"
#include "framework/map/labels/PoiMarkLayer.h"
#include "framework/map/layer/BaseLayer.h"
#include "framework/map/traffic/TrafficLayer.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

// How long a pick waits for a frame or a layer change in progress.
constexpr uint32_t kPickLockMs = 1000;

// The data component's command that empties the traffic stores and offline traffic files.
constexpr int kTrafficClearCommand = 401;

// Satellite images end at level 20; from level 21 on the switch is refused.
constexpr long kSatelliteTopLevel = 20;
// The heat-map type switch of the data component.
constexpr int kHeatMapTypeCommand = 803;

// The distance of a pick answer, compared unsigned: a negative one counts as very far.
uint32_t DistanceOf(const CVBundle& candidate) { return uint32_t(candidate.GetInt(CVString("dis"))); }

}  // namespace

uint32_t CVMapControl::CreateInstance(const CVString& interfaceName, IVInterface** out) {
    if (!out || interfaceName.Compare(kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
    CMapControlShared& shared = CMapControlShared::Get();
    CVMapControl* control = shared.GetFirstControl();
    if (!control) {
        control = _tavin_vi::VNew<CVMapControl>(V_FILE_LINE);
        if (!control) return _tavin_vi::kVComUnexpected;
        shared.SetFirstControl(control);
        if (const uint32_t failed = shared.MakeComponents()) {
            _tavin_vi::VDelete(control);
            return failed;
        }
    }
    return control->QueryInterface(interfaceName, out);
}

IVMapbaseInterface* CVMapControl::CreateMapControl() {
    CVMapControl* control = _tavin_vi::VNew<CVMapControl>(V_FILE_LINE);
    if (!control) return nullptr;
    IVInterface* reference = nullptr;
    control->QueryInterface(CVString(kInterfaceName), &reference);
    CMapControlShared::Get().MakeComponents();
    control->secondControl_ = 1;
    return control;
}

int CVMapControl::OtherControlAnimating() {
    CMapControlShared& shared = CMapControlShared::Get();
    int running = 0;
    shared.ListLock().Lock();
    shared.ForEachLive([&](CVMapControl* control) {
        if (control != this && !running) running = control->animator_.IsRunning();
    });
    shared.ListLock().Unlock();
    return running;
}

int CVMapControl::PickObjectsAtPoint(LayerHandle handle, const CVPoint* screenPoint, CVBundle& out, int tolerance) {
    if (!screenPoint || OtherControlAnimating()) return 0;
    float x = 0, y = 0;
    const bool onPlane = camera_.UnprojectToPlane(float(screenPoint->x), float(screenPoint->y), x, y);
    const CVPoint planePoint(int(double(x) + current_.ptCenter.x), int(double(y) + current_.ptCenter.y));

    if (!drawMutex_.Lock(kPickLockMs)) return 0;
    if (!listMutex_.Lock(kPickLockMs)) {
        drawMutex_.Unlock();
        return 0;
    }
    int picked = 0;
    if (CBaseLayer* layer = FindListed(handle)) {
        const bool screenLayer = layer->GetName().Compare("streetlayer") == 0;
        picked = layer->Pick(out, screenLayer ? *screenPoint : planePoint, tolerance);
    } else {
        uint32_t best = 0xFFFFFFFF;
        CVBundle answer;
        ForEachLayer([&](CBaseLayer* layer) {
            const bool screenLayer = layer->GetName().Compare("android_sdk") == 0;
            if (!screenLayer && !onPlane) return;
            answer.Clear();
            if (!layer->Pick(answer, screenLayer ? *screenPoint : planePoint, tolerance)) return;
            bool accepted = false;
            // A later candidate at the same distance wins.
            if (const CVBundle* car = answer.GetBundle(CVString("mcar"))) {
                const uint32_t distance = DistanceOf(*car);
                if (distance <= best) {
                    best = distance;
                    accepted = true;
                }
            } else if (const auto* candidates = answer.GetBundleArray(CVString("dataset"))) {
                for (int i = 0; i < candidates->GetSize(); ++i) {
                    const CVBundle& candidate = candidates->GetAt(i);
                    const uint32_t distance = DistanceOf(candidate);
                    if (distance > best) continue;
                    best = distance;
                    accepted = true;
                    pickedType_ = candidate.GetInt(CVString("ty"));
                }
            }
            if (!accepted) return;
            out = answer;
            picked = 1;
        });
    }
    listMutex_.Unlock();
    drawMutex_.Unlock();
    return picked;
}

int CVMapControl::MouseEvent(int type, int x, int y) {
    if (const int running = OtherControlAnimating()) return running;
    CScopedLocks hold{&listMutex_};
    ForEachLayer([&](CBaseLayer* layer) {
        if (layer->IsShown()) layer->MouseEvent(type, x, y);
    });
    return 0;
}

void CVMapControl::ShowTrafficMap(int on) {
    CScopedLocks hold{&dataMutex_, &drawMutex_, &listMutex_};
    if (!traffic_ || !trafficEvent_ || traffic_->IsShown() == uint32_t(on)) return;
    for (CBaseLayer* layer : {traffic_, trafficEvent_}) {
        layer->SetShow(uint32_t(on));
        if (!on) layer->ClearData();
        layer->MarkForUpdate();
    }
    // The next traffic request tells the server that traffic was switched on.
    if (on) CBVIDDataset::MarkTrafficShown();
    RequestFrameLatched(0);
    MarkActivity();
}

void CVMapControl::ShowSatelliteMap(int on, int drawVectors) {
    CScopedLocks hold{&dataMutex_, &drawMutex_, &listMutex_};
    if (std::lround(current_.fLevel) > kSatelliteTopLevel) return;
    MapStatusLimits limits;
    if (on)
        limits.maxLevel = int32_t(kSatelliteTopLevel);
    else
        limits.Reset(limitMode_.load());
    SetMapStatusLimits(limits);
    if (auto* grid = dynamic_cast<IVBasemaplayerInterface*>(baseMap_)) grid->SetSatelliteMode(on, drawVectors);
    if (auto* poi = dynamic_cast<IVBasemappoilayerInterface*>(poi_)) poi->SetSatellite(on);
    for (CBaseLayer* layer : {baseMap_, poi_})
        if (layer) layer->MarkForUpdate();
}

void CVMapControl::ShowHeatMap(int on, uint32_t type, const CVString* userId) {
    CScopedLocks hold{&dataMutex_, &drawMutex_, &listMutex_};
    if (!heatMap_) return;
    if (on) {
        if (IVMapDataengineInterface* engine = CMapControlShared::Get().GetDataEngine())
            engine->Command(kHeatMapTypeCommand, &type, &userId);
        // Tiles of the former type must not stand in for the new one.
        if (type != heatMapType_) {
            heatMapType_ = type;
            heatMap_->ClearData();
        }
    }
    heatMap_->SetShow(uint32_t(on));
    heatMap_->MarkForUpdate();
    RequestFrameLatched(0);
    MarkActivity();
}

int CVMapControl::ShowPreTrafficMap(int weekday, int hour) {
    if (!traffic_) return 0;
    OnPause();
    {
        CScopedLocks hold{&dataMutex_, &drawMutex_};
        // The stored real-time tiles would answer for the history ones.
        if (IVMapDataengineInterface* engine = CMapControlShared::Get().GetDataEngine())
            engine->Command(kTrafficClearCommand, nullptr, nullptr);
        traffic_->ClearData();
        traffic_->MarkForUpdate();
        // Another component may have been registered under the traffic layer's name.
        if (auto* traffic = dynamic_cast<IVTrafficlayerInterface*>(traffic_))
            traffic->SetRequestParam(uint32_t(weekday), uint32_t(hour));
    }
    OnResume();
    return 1;
}

void CVMapControl::ClearSDKHeatMap() {
    CScopedLocks hold{&listMutex_};
    if (sdkHeatMap_) sdkHeatMap_->ReleaseTiles();
}

template <class Operation>
int CVMapControl::OnGroundLayer(const CVBundle& bundle, bool takesPixels, Operation operation) {
    CScopedLocks hold{&listMutex_};
    // A handle kept after its layer went, or any other number, finds nothing.
    auto* ground = dynamic_cast<IVGroundlayerInterface*>(FindListed(LayerHandle(bundle.GetHandle(CVString("groundaddr")))));
    if (ground) return operation(*ground);
    // Pixels handed over are freed whoever answers.
    if (takesPixels) _tavin_vi::CVMem::Deallocate(reinterpret_cast<void*>(bundle.GetHandle(CVString("imgdata"))));
    return 0;
}

int CVMapControl::AddGroundData(const CVBundle& bundle) {
    return OnGroundLayer(bundle, true, [&](IVGroundlayerInterface& layer) { return layer.AddGroundData(bundle); });
}

int CVMapControl::UpdateGroundData(const CVBundle& bundle) {
    return OnGroundLayer(bundle, true, [&](IVGroundlayerInterface& layer) { return layer.UpdateGroundData(bundle); });
}

int CVMapControl::RemoveGroundData(const CVBundle& bundle) {
    return OnGroundLayer(bundle, false, [&](IVGroundlayerInterface& layer) { return layer.RemoveGroundData(bundle); });
}

}  // namespace _tavin_framework
