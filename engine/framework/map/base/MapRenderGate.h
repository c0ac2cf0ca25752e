// The map control's render gate, as the layers, their data hand-over and the animator
// reach it.
#pragma once

#include <cstdint>

namespace _tavin_framework {

// Message 39 requests turn into frames: 1000 new layer data, 102 retry a swap on the next
// frame, 101 keep drawing until the tick in lparam, 100 an animation ended. Callable from
// any thread.
class IVMapRenderGate {
public:
    virtual ~IVMapRenderGate() = default;
    virtual int PostMessage(uint32_t id, uint32_t wparam, int64_t lparam) = 0;
};

}  // namespace _tavin_framework
