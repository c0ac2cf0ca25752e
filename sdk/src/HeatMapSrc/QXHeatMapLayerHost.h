// What the heat-map overlay asks of the map control behind its map view: the engine's
// "tile" layer and its textures. The map view hands its control in through this.
#pragma once

#include <cstdint>

#include "vi/vos/VBundle.h"
#include "vi/vos/vbase/VString.h"

namespace sdk {

// The tile layer's callback, called on the main thread with (reply, the layer's handle,
// the request code, request {"x", "y", "zoom"}); non-zero when the reply holds a tile
// ("image_width", "image_height", "image_data" handle of premultiplied RGBA bytes from
// CVMem that the layer frees). The layer passes the handle AddLayer returned for it.
using QXHeatMapTileCallback = int (*)(_tavin_vi::CVBundle* reply, intptr_t layer, const int* requestCode,
                                      const _tavin_vi::CVBundle* request);

// The map control's own operations of these names. Layer handles are the control's
// (the layer's address as a number; 0 when no layer was added). Main thread only.
class QXHeatMapLayerHost {
public:
    // `hook` is the tile callback; the control hands it to the layer it makes.
    virtual intptr_t AddLayer(void* hook, int updateFlags, int refreshMs, const _tavin_vi::CVString& name) = 0;
    virtual void SetLayerVisible(intptr_t layer, int show) = 0;
    virtual void UpdateLayer(intptr_t layer) = 0;
    // Drops the tile layer's textures.
    virtual void ClearSDKHeatMap() = 0;

protected:
    ~QXHeatMapLayerHost() = default;
};

}  // namespace sdk
