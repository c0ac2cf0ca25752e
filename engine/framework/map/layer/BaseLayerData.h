// The base of every layer's data buffer: the buffers a layer's data control rotates.
#pragma once

#include "framework/map/status/MapStatus.h"

namespace _tavin_framework {

class CBaseLayer;
class CMapCamera;

// One of a layer's three data buffers. The data thread fills it while it is the work
// buffer; the render thread draws it while it is the front one.
class CBaseLayerData {
public:
    virtual ~CBaseLayerData() = default;

    // Called on the buffer about to be drawn, when it is swapped in, with the one it
    // replaces; the buffer may take state over from it. Nothing in the base.
    virtual void Merge(CBaseLayerData* previousFront, const CMapStatus& status);
    // Called on the buffer that left the front: sweeps the owner layer's unused GL
    // textures and vertex buffers (nothing without an owner). Render thread.
    virtual void OnSwappedOut();
    // Empties the buffer for its next fill.
    virtual void Reset() = 0;
    virtual void SetCamera(CMapCamera* camera) { camera_ = camera; }

    void SetOwner(CBaseLayer* owner) { owner_ = owner; }
    CBaseLayer* GetOwner() const { return owner_; }
    CMapCamera* GetCamera() const { return camera_; }

protected:
    CBaseLayer* owner_ = nullptr;  // whose GL caches the buffer's drawing objects use
    CMapCamera* camera_ = nullptr;
};

}  // namespace _tavin_framework
