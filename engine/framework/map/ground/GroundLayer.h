// The ground overlay layer: pictures the application lays on the map, stretched over a
// world rectangle or pinned at a world point with their own pixel size.
#pragma once

#include <cstdint>

#include "framework/map/layer/BaseLayer.h"
#include "framework/map/layer/BaseLayerData.h"
#include "framework/map/layer/CountedLayer.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/vbase/VMapSimple.h"

namespace _tavin_framework {

// One overlay as the layer keeps it and its buffers copy it.
struct tagGroundDrawParam {
    double x = 0;  // world anchor: the lower-left corner
    double y = 0;
    int64_t reserved = 0;
    double distanceX = 0;  // stretched: width and height of the covered world rectangle
    double distanceY = 0;
    int32_t center = 0;  // 0 stretched; otherwise pinned, drawn at its own pixel size
    _tavin_vi::CVString name;
    int64_t imageIndex = 0;  // key of its image, and (as decimal text) of its texture
    int32_t id = 0;
    float level = 0;  // pinned: the level at which it shows at its own pixel size
    tagImageRes* image = nullptr;  // in the layer's image table, not owned
};

// A buffer of the layer: copies of the overlays, drawn by the render thread.
class CGroundData : public CBaseLayerData {
public:
    ~CGroundData() override { Reset(); }
    void Reset() override;
    _tavin_vi::CVArray<tagGroundDrawParam> overlays;
};

// What the map control asks of its ground layer beyond any layer's operations. The
// bundles carry "id", "level", "x", "y", "distancex", "distancey", "center", "imgindex", "w",
// "h" and "imgdata": the address of w x h premultiplied RGBA pixels in a block of
// CVMem::Allocate, which the layer takes over (and frees) whenever it is given one.
class IVGroundlayerInterface : public CBaseLayer {
public:
    virtual int AddGroundData(const _tavin_vi::CVBundle& bundle) = 0;
    // 0 when no overlay has the bundle's "id"; else 1.
    virtual int RemoveGroundData(const _tavin_vi::CVBundle& bundle) = 0;
    // A new image, level and position for the overlay of "id" (rectangle and pinning stay);
    // 0 when there is none.
    virtual int UpdateGroundData(const _tavin_vi::CVBundle& bundle) = 0;
};

// Component "tavin_map_vgroundlayer_0", interface "tavin_map_vgroundlayer_control"; the
// map control adds it as "ground" (update rule 0: it refills only when marked or while a
// published buffer waits). The overlay operations run on the caller's thread, the refill on
// the data thread, drawing on the render thread; the overlay list and the image table are
// guarded by a lock of their own, the textures by the layer's lock. A retired image's
// texture waits in the retired table until the next Draw deletes it.
class CGroundLayer : public CCountedLayer<CGroundLayer, IVGroundlayerInterface> {
public:
    static constexpr const char* kInterfaceName = "tavin_map_vgroundlayer_control";
    static constexpr uint32_t kMaxSide = 4096;  // larger images are refused

    CGroundLayer();
    ~CGroundLayer() override;

    int Draw(const CMapStatus& status, int pass) override;
    int UpdateData(const CMapStatus& status) override;
    int64_t PassData(int64_t, int64_t, int64_t) override { return 0; }
    int Pick(_tavin_vi::CVBundle&, const CVPoint&, int) override { return 0; }
    // Empties the buffers (the overlays stay) and marks the layer for a refill.
    void ClearData() override;
    void SetUserPointer(void* pointer) override;

    int AddGroundData(const _tavin_vi::CVBundle& bundle) override;
    int RemoveGroundData(const _tavin_vi::CVBundle& bundle) override;
    int UpdateGroundData(const _tavin_vi::CVBundle& bundle) override;

    int GetOverlayCount();
    // The image kept for an index (null when none); for tests.
    const tagImageRes* GetImage(int64_t imageIndex);

private:
    // Takes the bundle's pixels into the image table under its "imgindex" (when the index
    // has no image yet) and points record at it.
    void LoadOverlayImage(tagGroundDrawParam& record, const _tavin_vi::CVBundle& bundle);
    // Frees the image of index and retires its texture.
    void RetireOverlayImage(int64_t index);
    // Retires the overlay's image unless another overlay shows it too.
    void RetireUnsharedImage(int64_t index);
    int FindOverlay(int32_t id) const;
    tagImageRes* LookupImage(int64_t index) const;
    void DrawOverlay(const tagGroundDrawParam& overlay, const CMapStatus& status);

    _tavin_vi::CVMapPtrToPtr imageTable_{10};  // image index -> owned tagImageRes
    void* userPointer_ = nullptr;
    CGroundData buffers_[3];
    _tavin_vi::CVArray<tagGroundDrawParam> overlays_;
    _tavin_vi::CVMutex overlayLock_;  // overlays_ and imageTable_
};

// The texture key of an image index: its decimal text.
_tavin_vi::CVString GroundTextureKey(int64_t imageIndex);

}  // namespace _tavin_framework
