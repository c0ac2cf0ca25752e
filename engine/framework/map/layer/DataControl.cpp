#include "framework/map/layer/DataControl.h"

#include <utility>

#include "framework/map/base/MapRenderGate.h"
#include "framework/map/layer/BaseLayerData.h"

namespace _tavin_framework {

namespace {

constexpr uint32_t kNewLayerData = 1000;
constexpr uint32_t kRetrySwap = 102;

}  // namespace

CDataControl::CDataControl() { lock_.Create(); }

CDataControl::~CDataControl() {
    front_ = back_ = work_ = nullptr;
    ready_.store(0);
}

void CDataControl::SetBuffers(CBaseLayerData* front, CBaseLayerData* back, CBaseLayerData* work) {
    front_ = front;
    back_ = back;
    work_ = work;
}

CBaseLayerData* CDataControl::GetBuffer(int index) const {
    switch (index) {
        case kFront: return front_;
        case kBack: return back_;
        case kWork: return work_;
        default: return nullptr;
    }
}

void CDataControl::Publish() {
    // Ready is raised under the lock that guards the exchange: raised after it, a swap in
    // between would take the new buffer, and the late flag would then swap the old front
    // back in.
    lock_.Lock();
    if (work_) std::swap(back_, work_);
    if (publishHook_) publishHook_();
    ready_.store(1);
    lock_.Unlock();
    if (IVMapRenderGate* control = control_.load()) control->PostMessage(kDrawRequestMessage, kNewLayerData, 0);
}

void CDataControl::SwapIn(const CMapStatus& status, int wait) {
    if (!ready_.load()) return;
    if (!lock_.Lock(wait ? _tavin_vi::kVWaitForever : 0)) {
        if (IVMapRenderGate* control = control_.load()) control->PostMessage(kDrawRequestMessage, kRetrySwap, 0);
        return;
    }
    if (back_) back_->Merge(front_, status);
    std::swap(front_, back_);
    if (back_) back_->OnSwappedOut();
    ready_.store(0);
    lock_.Unlock();
}

CBaseLayerData* CDataControl::AcquireFront(const CMapStatus& status, int* inOutWait) {
    SwapIn(status, inOutWait ? *inOutWait : 0);
    if (inOutWait) *inOutWait = int(ready_.load());
    return front_;
}

}  // namespace _tavin_framework
