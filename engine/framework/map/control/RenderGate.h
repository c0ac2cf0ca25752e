// The render gate of one map control: turns frame requests from the layers, the data
// thread, the animator and the control itself into message-39 notices for the map view,
// which starts and stops its frame loop on them, and keeps the frames themselves in step.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/map/base/TickClock.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

namespace _tavin_framework {

// Callable from any thread (the data thread and the render thread both ask for frames);
// the gate has its own lock and the times are atomic. The notices go out through the
// owner's poster, which returns non-zero when it queued one.
class CMapRenderGate {
public:
    // Posts message 39 with (wparam, lparam), the control as sender; non-zero when queued.
    class Poster {
    public:
        virtual int PostDrawNotice(uint32_t wparam, int64_t lparam) = 0;

    protected:
        ~Poster() = default;
    };

    static constexpr uint32_t kNotHandled = 0xFFFFFFFF;
    // lparam of the frame loop's periodic keep-alive.
    static constexpr int64_t kKeepAlive = 10000;

    CMapRenderGate(Poster& poster, const CVTickClock& clock);

    void SetTickClock(const CVTickClock& clock) { clock_ = &clock; }
    // One message-39 request (the wparams of the control's PostMessage): 0 stop, 1, 101,
    // 103 and 1000 a frame, 2 idle, 3 frame start (lparam 1) or end (lparam 0), 4 after
    // the foreground, 100 animation ended, 102 another frame from within one; any other
    // wparam is kNotHandled and posts nothing.
    uint32_t Handle(uint32_t wparam, int64_t lparam);

    // No frame loop runs: nothing asked for a frame since the last one began.
    bool IsSuspended();

private:
    uint32_t RequestFrame(uint32_t wparam, int64_t lparam);

    Poster& poster_;
    const CVTickClock* clock_;
    // State 1: a frame is wanted; 3: none wanted since the last frame began.
    _tavin_vi::CVThreadControl gate_;
    std::atomic<uint32_t> frameStart_{0};
    std::atomic<uint32_t> frameEnd_{0};
};

}  // namespace _tavin_framework
