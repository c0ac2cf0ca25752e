// The map control's messages: its hub for frame requests (message 39) and new-data
// requests, the observer of the engine's data and style notices (message 65289), and the
// pass of the shared data thread over its layers.
#include "framework/map/control/MapControl.h"

#include "framework/map/control/ScopedLocks.h"
#include "framework/map/layer/BaseLayer.h"

namespace _tavin_framework {

namespace {

// Sub-codes of message 65289.
constexpr int64_t kVectorMapData = 11;
constexpr int64_t kStyleLoaded = 13;
constexpr int64_t kTrafficData = 21;
constexpr int64_t kBaseMapRefresh = 31;
constexpr int64_t kHeatMapData = 32;

// A quiet control sends its idle notice after this long without activity.
constexpr uint32_t kIdleNoticeMs = 1001;

}  // namespace

int CVMapControl::PostMessage(uint32_t id, uint32_t wparam, int64_t lparam) {
    lastActivity_.store(clock_->Now());
    if (id == 39) return int(renderGate_.Handle(wparam, lparam));
    if (id == kDataReadyMessage && wparam == kVectorMapData) {
        CScopedLocks hold{&listMutex_};
        MarkShown(poi_);
        if (lparam != 0) MarkShown(baseMap_);
        return 1;
    }
    return int(CMapRenderGate::kNotHandled);
}

int CVMapControl::PostDrawNotice(uint32_t wparam, int64_t lparam) {
    return _tavin_vi::CVMsg::PostMessage(39, wparam, lparam, static_cast<IVMapbaseInterface*>(this));
}

// Each control marks only its own layers and lets the message go on (0): every control
// observes 65289 itself, and the map views behind them hear every sub-code too.
int CVMapControl::Update(void* /*sender*/, uint32_t msgId, int64_t wparam, int64_t lparam) {
    if (msgId != kDataReadyMessage) return 0;
    switch (wparam) {
    case kVectorMapData: {
        CScopedLocks hold{&listMutex_};
        MarkShown(poi_);
        if (lparam != 0) MarkShown(baseMap_);
        break;
    }
    case kStyleLoaded:
        if (lparam == 1) SwapLoadedStyles();
        break;
    case kTrafficData: {
        CScopedLocks hold{&listMutex_};
        MarkShown(traffic_);
        MarkShown(trafficEvent_);
        break;
    }
    case kBaseMapRefresh: {
        CScopedLocks hold{&listMutex_};
        MarkShown(baseMap_);
        MarkShown(poi_);
        break;
    }
    case kHeatMapData: {
        CScopedLocks hold{&dataMutex_, &drawMutex_};
        if (!heatMap_ || !heatMap_->IsShown()) break;
        if (lparam == 1)
            heatMap_->ClearData();
        else
            heatMap_->MarkForUpdate();
        break;
    }
    default:
        break;
    }
    return 0;
}

bool CVMapControl::RunDataPass(CMapStatus& status, bool haveDataEngine) {
    dataMutex_.Lock();
    if (paused_.load() || !haveDataEngine || !initialised_.load()) {
        dataMutex_.Unlock();
        return true;
    }
    renderStatusLock_.Lock();
    status = renderStatus_;
    renderStatusLock_.Unlock();
    int changed = 0;
    ForEachLayer([&](CBaseLayer* layer) {
        if (layer->IsShown()) changed |= layer->UpdateData(status);
    });
    dataMutex_.Unlock();
    dataChanged_.store(changed);

    if ((changed && !layersAnimating_.load()) || dataPassForced_.load()) {
        layersAnimating_.store(0);
        dataPassForced_.store(0);
        if (!drawRequestLatch_.load()) RequestFrameLatched(reinterpret_cast<intptr_t>(this));
        lastActivity_.store(clock_->Now());
        idleNoticeSent_.store(0);
        return false;
    }
    if (layersAnimating_.load() || changed) {
        idleNoticeSent_.store(0);
    } else if (clock_->Now() - lastActivity_.load() >= kIdleNoticeMs && !idleNoticeSent_.load()) {
        if (PostMessage(39, 2, 0)) {
            lastActivity_.store(kNoActivity);
            idleNoticeSent_.store(1);
        }
    }
    return true;
}

}  // namespace _tavin_framework
