// The heat-map overlay of one map view: it owns the tile service, drives the engine's
// "tile" layer, and answers that layer's tile callback with ready tiles.
#pragma once

#include <cstdint>
#include <memory>

#include "HeatMapSrc/QXHeatMapLayerHost.h"
#include "HeatMapSrc/QXHeatMapService.h"
#include "foundation/NotificationCenter.h"

namespace sdk {

// Main thread only. Every live overlay is listed class-wide, so the one plain callback
// the engine layers share finds the overlay whose layer is asking.
class QXHeatMapOverlay {
public:
    // Makes the service and adds the layer (initHeatMapLayer). The host (the map
    // view's control) and the SDK's centre must outlive the overlay.
    QXHeatMapOverlay(QXHeatMapLayerHost& host, foundation::NotificationCenter& sdkCenter);
    // Leaves the list of live overlays; the service's running job, if any, is waited for.
    ~QXHeatMapOverlay();
    QXHeatMapOverlay(const QXHeatMapOverlay&) = delete;
    QXHeatMapOverlay& operator=(const QXHeatMapOverlay&) = delete;

    // Adds the "tile" layer (update flags 6, refresh 500 ms) with the tile callback and
    // shows it when the control made one.
    void initHeatMapLayer();
    void show(bool flag);
    bool isShow() const { return shown_; }
    // Shows and refreshes the layer; the map view calls it on the service's notification.
    void updateHeatMapLayer();
    // Hides the layer, drops the service's data and the layer's textures.
    void removeHeatMapLayer();
    // The layer holds too many textures (message 999): they go, and every tile is made
    // again when next asked for.
    void heatMapNeedClean();

    // Reads "x", "y", "zoom"; when the nodes are indexed and that tile is ready, writes it
    // into the reply and drops it from the cache, so each tile is handed over once.
    bool getheatMapDataCallBackInter(_tavin_vi::CVBundle& reply, intptr_t layer, const _tavin_vi::CVBundle& request);

    // The callback handed to the engine: offers the request to the live overlays of that
    // layer; 1 once one of them wrote a tile, else 0. The request code is not read.
    static int heatMapTileCallback(_tavin_vi::CVBundle* reply, intptr_t layer, const int* requestCode,
                                   const _tavin_vi::CVBundle* request);

    const std::shared_ptr<QXHeatMapService>& heatMapService() const { return heatMapService_; }
    intptr_t uHeatMaplayerID() const { return uHeatMaplayerID_; }

private:
    QXHeatMapLayerHost& host_;
    std::shared_ptr<QXHeatMapService> heatMapService_;
    intptr_t uHeatMaplayerID_ = 0;
    bool shown_ = false;
};

}  // namespace sdk
