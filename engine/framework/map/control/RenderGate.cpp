#include "framework/map/control/RenderGate.h"

namespace _tavin_framework {

namespace {

constexpr int kRenderGateId = 1000;
// Frame requests while the loop runs are let through as one keep-alive a second.
constexpr int32_t kKeepAliveMs = 1000;

// Ticks wrap: a is later than b when the difference is positive.
bool IsLater(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

}  // namespace

CMapRenderGate::CMapRenderGate(Poster& poster, const CVTickClock& clock) : poster_(poster), clock_(&clock) {
    gate_.Init(kRenderGateId);
}

bool CMapRenderGate::IsSuspended() {
    const int state = gate_.GetState();
    return state != _tavin_vi::kVGateRunning && state != _tavin_vi::kVGateResumePending;
}

uint32_t CMapRenderGate::Handle(uint32_t wparam, int64_t lparam) {
    switch (wparam) {
    case 0:
    case 100:
        return uint32_t(poster_.PostDrawNotice(wparam, lparam));
    case 1:
    case 101:
    case 103:
    case 1000:
        return RequestFrame(wparam, lparam);
    case 2:
        return IsSuspended() ? uint32_t(poster_.PostDrawNotice(2, lparam)) : 0;
    case 3:
        if (lparam == 1) {
            frameStart_.store(clock_->Now());
            return uint32_t(gate_.Suspend());
        }
        frameEnd_.store(clock_->Now());
        return IsSuspended() ? 0 : 1;
    case 4:
        gate_.SetRunning(0);
        return uint32_t(poster_.PostDrawNotice(1, lparam));
    case 102:
        return uint32_t(gate_.SetRunning(0));
    default:
        return kNotHandled;
    }
}

uint32_t CMapRenderGate::RequestFrame(uint32_t wparam, int64_t lparam) {
    // A frame is being drawn: it reports the request when it ends.
    if (IsLater(frameStart_.load(), frameEnd_.load())) return uint32_t(gate_.SetRunning(0));
    if (IsSuspended()) {
        gate_.SetRunning(0);
        return uint32_t(poster_.PostDrawNotice(1, wparam == 1 ? lparam : int64_t(wparam)));
    }
    const uint32_t now = clock_->Now();
    if (!IsLater(now, frameEnd_.load() + kKeepAliveMs)) return uint32_t(gate_.SetRunning(0));
    frameEnd_.store(now);
    gate_.SetRunning(0);
    return uint32_t(poster_.PostDrawNotice(1, kKeepAlive));
}

}  // namespace _tavin_framework
