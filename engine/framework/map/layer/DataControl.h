// The hand-over of a layer's data from the data thread, which builds it, to the render
// thread, which draws it, without the render thread ever waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "framework/map/status/MapStatus.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CBaseLayerData;
class IVMapRenderGate;

// Three buffers that rotate: the data thread fills work and exchanges it with back when
// it publishes; the render thread exchanges back and front when it finds data ready;
// only front is drawn, so drawing needs no lock. The layer owns the buffers; the control
// only swaps pointers. Only the exchanges take the lock, and the render side only tries
// it: a busy lock costs one message and one more frame.
class CDataControl {
public:
    enum { kFront = 0, kBack = 1, kWork = 2 };

    CDataControl();
    ~CDataControl();
    CDataControl(const CDataControl&) = delete;
    CDataControl& operator=(const CDataControl&) = delete;

    // The layer's constructor hands its buffers in once; any may be null.
    void SetBuffers(CBaseLayerData* front, CBaseLayerData* back, CBaseLayerData* work);
    // front, back or work by index; null for another index. Takes no lock: the data
    // thread reads work, the render thread front.
    CBaseLayerData* GetBuffer(int index) const;
    void SetMapControl(IVMapRenderGate* control) { control_ = control; }

    // Data thread, after filling work: work becomes the waiting buffer (a buffer still
    // waiting goes back to work) and a frame is asked for (39/1000).
    void Publish();
    // Render thread: when data waits, swaps it to the front (waiting for the lock when wait
    // is non-zero, else trying once); the new front merges from the old one, which then
    // sweeps its layer's GL cache. A busy lock asks for another frame (39/102).
    void SwapIn(const CMapStatus& status, int wait);
    // SwapIn, then *inOutWait = 1 when data still waits; the front to draw.
    CBaseLayerData* AcquireFront(const CMapStatus& status, int* inOutWait);
    void ClearReady() { ready_.store(0); }
    // The exchange lock, for work that must not meet a swap: a layer without a work buffer
    // fills the back one under it (the render side only tries the lock), and a thread that
    // does not draw reads the front one under it.
    void Lock() { lock_.Lock(); }
    void Unlock() { lock_.Unlock(); }
    uint32_t IsReady() const { return ready_.load(); }
    // Tests: runs in Publish between the exchange and the raising of ready.
    void SetPublishHook(std::function<void()> hook) { publishHook_ = std::move(hook); }

private:
    CBaseLayerData* front_ = nullptr;
    CBaseLayerData* back_ = nullptr;
    CBaseLayerData* work_ = nullptr;
    std::atomic<uint32_t> ready_{0};
    _tavin_vi::CVMutex lock_;
    std::atomic<IVMapRenderGate*> control_{nullptr};
    std::function<void()> publishHook_;
};

}  // namespace _tavin_framework
