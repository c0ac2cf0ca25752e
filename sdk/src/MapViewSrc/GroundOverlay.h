// The map view's ground images: the engine's "ground" layer of one GL map view, the
// carriers made from ground overlays, their bitmaps and their footprint on the plane.
#pragma once

#include <foundation/NotificationCenter.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "MapViewSrc/GroundData.h"
#include "framework/map/control/MapBaseInterface.h"

namespace sdk {

class MapView;
class TVQGroundOverlay;

// Main thread only; the GL map view outlives it. The layer is added when it is made and
// removed when it goes.
class GroundOverlay {
public:
    explicit GroundOverlay(MapView& mapView);
    ~GroundOverlay();
    GroundOverlay(const GroundOverlay&) = delete;
    GroundOverlay& operator=(const GroundOverlay&) = delete;

    // The ground layer, right after the base map in the draw order. True when there is one.
    bool addGroundlayer();
    // False without a layer; else whether the control removed it. The handle is forgotten.
    bool removeGroundlayer();
    _tavin_framework::LayerHandle groundLayer() const { return groundLayer_; }

    // The carrier's bitmap and place to the layer. False for a null carrier, without a
    // layer, or when the control refuses. A positioned carrier gets its plane corner in
    // left and bottom.
    bool addGroundData(GroundData* data, bool isAdd);
    bool updateGroundData(GroundData& data);
    bool removeGroundData(int id);

    // An overlay to the layer; it keeps the plane corner and size it was placed with.
    bool addGround(TVQGroundOverlay& overlay);
    // Again, at the corner it was first placed at (the map view's layer was made anew).
    bool reAddGround(TVQGroundOverlay& overlay);
    // Its new icon.
    bool updateGround(const TVQGroundOverlay& overlay);
    bool removeGround(int id) { return removeGroundData(id); }

    // The overlays the map view shows: kept while added; a new icon of one of them is sent
    // to the layer when its update is posted.
    bool addGroundOverlay(const std::shared_ptr<TVQGroundOverlay>& overlay);
    bool removeGroundOverlay(const std::shared_ptr<TVQGroundOverlay>& overlay);

    // The carrier of an overlay: plane position or rectangle, anchor, level, image and id.
    static GroundData carrierOf(const TVQGroundOverlay& overlay);
    // The image's size in points (doubled at a retina scale of 2 or more) as RGBA
    // premultiplied pixels, rows from the top, in a block of the engine's allocator; null
    // for an empty size.
    static uint8_t* bitmapOf(const ui::Image& image, int retinaScale, int& width, int& height);

private:
    bool sendGroundData(GroundData& data, bool add);
    // The plane point of the lower-left corner of a positioned carrier w x h pixels big.
    _tavin_vi::_VDPoint anchoredCorner(const GroundData& data, int width, int height, int retinaScale);

    MapView& mapView_;
    _tavin_framework::LayerHandle groundLayer_ = _tavin_framework::kNoLayer;
    std::unordered_map<const TVQGroundOverlay*, std::shared_ptr<TVQGroundOverlay>> shown_;
    foundation::ObserverToken updateObserver_;
};

}  // namespace sdk
