// The map control as its layers, their data hand-over and the animator reach it: frame
// requests, and the frame textures the layers draw with.
#pragma once

#include <cstdint>

namespace _tavin_framework {

// The control's frame textures, made from the style pack's pictures of these names.
enum class FrameTexture : int {
    kBackgroundGrid = 0,  // "background_grid.png": tiles still loading
    kRoadHat = 1,         // "roadhat.png": road bodies
    kRoad = 2,            // "road.png"
    kRoadHalo = 3,        // "roadhalo.png"
    kRoadHaloHat = 4,     // "roadhalohat.png": road casings
};
constexpr int kFrameTextureCount = 5;

// The frame-request message that layers, the animator and the frame hand to the control.
constexpr uint32_t kDrawRequestMessage = 39;

class IVMapRenderGate {
public:
    virtual ~IVMapRenderGate() = default;
    // Message 39 requests turn into frames: 1000 new layer data, 102 retry a swap on the
    // next frame, 101 keep drawing until the tick in lparam, 100 an animation ended.
    // Callable from any thread.
    virtual int PostMessage(uint32_t id, uint32_t wparam, int64_t lparam) = 0;
    // Render thread: the GL name of a frame texture, 0 while it is not made.
    virtual unsigned GetFrameTexture(FrameTexture /*which*/) { return 0; }
};

}  // namespace _tavin_framework
