// The map control's layer of kind "tile": a user heat map whose 256-pixel tiles the SDK makes.
// For every tile of the view at the current zoom it asks a tile callback for the tile's
// premultiplied RGBA pixels, uploads them once as a texture and draws the tile as a quad.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/map/layer/BaseLayer.h"
#include "framework/map/layer/BaseLayerData.h"
#include "framework/map/layer/CountedLayer.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

// The tile callback (the SDK's side declares the same type): called on the main thread with
// (reply, the layer's handle, a pointer to the request code, request {"x", "y", "zoom"});
// non-zero when it filled the reply with "image_data" (the address of width x height
// premultiplied RGBA pixels from CVMem::Allocate, the layer's from then on), "image_width"
// and "image_height".
using SDKHeatMapTileCallback = int (*)(_tavin_vi::CVBundle* reply, intptr_t layer, const int* requestCode,
                                       const _tavin_vi::CVBundle* request);

// One tile of the view: plane rectangle, tile size, grid indices and the name
// "x_y_zoom" that is also its texture key.
struct CSDKHeatMapLayerDataModel {
    _tavin_vi::CVString name;
    int32_t zoom = 0;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    int32_t xIndex = 0, yIndex = 0;
};

// The plane size of a tile at zoom (256 pixels at zoom 18): 2^(26 - zoom) for zoom 3 to 19,
// else 0.
int32_t SDKHeatMapTileSize(int zoom);
// The tiles covering view at zoom, rows from the bottom, each from the left, at most 5000;
// false (out untouched) for an empty view or one outside the world square. A zoom outside
// 3-19 gives no tiles.
bool SDKHeatMapTiles(int zoom, const CVRect& view, std::vector<CSDKHeatMapLayerDataModel>& out);

// A buffer of the layer: copies of the models, drawn by the render thread.
class CSDKHeatMapLayerData : public CBaseLayerData {
public:
    void Reset() override { models.clear(); }
    std::vector<CSDKHeatMapLayerDataModel> models;
};

class IVSDKHeatMapLayerInterface : public CBaseLayer {
public:
    virtual void SetDataCallback(SDKHeatMapTileCallback callback) = 0;
};

// Component "tavin_map_vsdkheatmaplayer_0", interface "tavin_map_vsdkheatmaplayer_control".
// UpdateData runs on the data thread; Draw, the callback and ReleaseTiles on the main
// (render) thread. The models are guarded by their own lock; the buffers meet through the
// data control (two buffers: the data thread fills the back one under its lock); the
// textures live in the base layer's cache under its lock.
class CSDKHeatMapLayer : public CCountedLayer<CSDKHeatMapLayer, IVSDKHeatMapLayerInterface> {
public:
    static constexpr const char* kInterfaceName = "tavin_map_vsdkheatmaplayer_control";
    static constexpr int kRequestCode = 89076;
    static constexpr size_t kMaxModels = 5000;
    // Message asking the SDK to drop the tiles' textures.
    static constexpr uint32_t kTooManyTexturesMessage = 999;

    CSDKHeatMapLayer();
    ~CSDKHeatMapLayer() override;

    int Draw(const CMapStatus& status, int pass) override;
    int UpdateData(const CMapStatus& status) override;
    int64_t PassData(int64_t a, int64_t, int64_t) override { return a; }
    int Pick(_tavin_vi::CVBundle&, const CVPoint&, int) override { return 0; }
    // Forgets the models and marks the layer for a refill.
    void ClearData() override;
    // Deletes every tile texture (the map control's ClearSDKHeatMap): the tiles are asked
    // for again as they are drawn.
    void ReleaseTiles() override;
    // The map control hands the callback in as the layer's user pointer.
    void SetUserPointer(void* pointer) override;
    void SetDataCallback(SDKHeatMapTileCallback callback) override { callback_ = callback; }

    // How many tile textures the layer holds.
    int GetTextureCount();
    // The most textures a screen of width x height pixels keeps before message 999.
    static int TextureBudget(int width, int height);

private:
    void DrawModel(const CSDKHeatMapLayerDataModel& model, const CMapStatus& status);
    // Asks the callback for the model's pixels and uploads them; the texture record, or null.
    tagTextureRecord* RequestTile(const CSDKHeatMapLayerDataModel& model);

    CSDKHeatMapLayerData buffers_[2];
    std::vector<CSDKHeatMapLayerDataModel> models_;
    _tavin_vi::CVMutex modelLock_;  // "data_model_array_lock": models_
    SDKHeatMapTileCallback callback_ = nullptr;
};

}  // namespace _tavin_framework
