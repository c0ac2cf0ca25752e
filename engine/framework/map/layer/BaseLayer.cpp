/*
 * Base layer lifetime, the component stubs concrete layers override, camera and control hand-off,
 * and the reload decision made on the data thread. CheckUpdate reads the rule bits and period from
 * atomics, keeps lastStatus_ and timerStart_ as its own state, and stores any reason it finds in
 * updateState_ for the layer's UpdateData to act on.
 */
#include "framework/map/layer/BaseLayer.h"

#include "framework/map/base/MapRenderGate.h"
#include "framework/map/layer/BaseLayerData.h"

namespace _tavin_framework {

namespace {

void FreeRecords(_tavin_vi::CVMapStringToPtr& table) {
    ForEachRecord(table, [](const _tavin_vi::CVString&, tagTextureRecord* record) { _tavin_vi::VDelete(record); });
    table.RemoveAll();
}

}  // namespace

CBaseLayer::CBaseLayer() : clock_(&CVTickClock::System()) { lock_.Create(); }

// GL names are not deleted here: the map control releases GL resources beforehand.
CBaseLayer::~CBaseLayer() {
    lock_.Lock();
    // Each table's records are deleted and the table emptied, all under the lock the render
    // thread's sweep also takes.
    FreeRecords(textures_);
    FreeRecords(retiredTextures_);
    FreeRecords(buffers_);
    lock_.Unlock();
}

uint32_t CBaseLayer::QueryInterface(const _tavin_vi::CVString& /*name*/, IVInterface** /*out*/) {
    return _tavin_vi::kVComNoInterface;
}

int CBaseLayer::Release() { return 0; }
int CBaseLayer::AddRef() { return 0; }

void CBaseLayer::MouseEvent(int /*type*/, int /*x*/, int /*y*/) {}
void CBaseLayer::SetUserPointer(void* /*pointer*/) {}

void CBaseLayer::SetName(const _tavin_vi::CVString& name) { name_ = name; }
_tavin_vi::CVString CBaseLayer::GetName() const { return name_; }

void CBaseLayer::SetCamera(CMapCamera* camera) {
    camera_ = camera;
    // Buffers not yet set are skipped, so the camera may be given before SetBuffers.
    for (int index : {CDataControl::kFront, CDataControl::kBack, CDataControl::kWork})
        if (CBaseLayerData* buffer = data_.GetBuffer(index)) buffer->SetCamera(camera);
}

void CBaseLayer::SetMapControl(IVMapRenderGate* control) {
    mapControl_ = control;
    data_.SetMapControl(control);
}

void CBaseLayer::SetUpdateRule(uint32_t flags, uint32_t refreshMs) {
    updateFlags_.store(flags);
    refreshMs_.store(refreshMs);
}

uint32_t CBaseLayer::CheckUpdate(const CMapStatus& status) {
    // A hidden layer reports its stored state unchanged; published data waiting wins over any
    // rule.
    if (!shown_.load()) return updateState_.load();
    if (data_.IsReady()) return kDataWaiting;
    const uint32_t flags = updateFlags_.load();
    const uint32_t refreshMs = refreshMs_.load();
    const uint32_t now = clock_->Now();
    uint32_t state = updateState_.load();
    if (state == kForcedReload) {
        // A forced reload restarts the timer, so the at-rest and periodic periods count from it.
        if (flags & (kReloadAtRest | kReloadPeriodically)) timerStart_ = now;
    } else {
        const bool boundChanged = !CMapStatus::IsEqualMapBound(status, lastStatus_);
        if (state == 0 && (flags & kReloadOnBoundChange) && boundChanged) {
            if (flags & kReloadAtRest) timerStart_ = now;
            state = kReloadOnBoundChange;
        }
        if (state == 0 && (flags & kReloadAtRest)) {
            if (!boundChanged) {
                // Fires once the bound stayed still past refreshMs: with 100 ms, a change at 1000
                // and a check at 1150 gives 150 > 100; resetting to 0 stops repeats.
                if (timerStart_ != 0 && now - timerStart_ > refreshMs) {
                    timerStart_ = 0;
                    state = kReloadAtRest;
                }
            } else {
                timerStart_ = now;
                lastStatus_ = status;
            }
        }
        // With timerStart_ 0, the first period ends once now exceeds refreshMs.
        if (state == 0 && (flags & kReloadPeriodically) && now - timerStart_ > refreshMs) {
            timerStart_ = now;
            state = kReloadPeriodically;
        }
        // Only a found reason is stored: a forced reload may have been marked meanwhile.
        if (state != 0) updateState_.store(state);
    }
    // Updated on every call, so a bound change is judged against the previous check, not the last
    // reload.
    lastStatus_ = status;
    return state;
}

}  // namespace _tavin_framework
