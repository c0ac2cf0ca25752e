/*
 * Connects one map view's heat-map tile service to the engine's tile layer. Construction adds the
 * layer and enters the overlay in a process-wide list. The layer's static callback finds the
 * overlay by its layer handle, which asks the service for a ready tile, writes it into the reply
 * and drops it from the cache. The show, update, remove and clean calls forward to the host
 * control and the service.
 */
#include "HeatMapSrc/QXHeatMapOverlay.h"

#include <algorithm>
#include <vector>

namespace sdk {

using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

namespace {

constexpr int kTileLayerUpdateFlags = 6;
constexpr int kTileLayerRefreshMs = 500;

// There is no lock on this list, so it relies on the class being used only on the main thread.
std::vector<QXHeatMapOverlay*>& liveOverlays() {
    static std::vector<QXHeatMapOverlay*> overlays;
    return overlays;
}

}  // namespace

QXHeatMapOverlay::QXHeatMapOverlay(QXHeatMapLayerHost& host, foundation::NotificationCenter& sdkCenter)
    : host_(host), heatMapService_(std::make_shared<QXHeatMapService>(sdkCenter)) {
    initHeatMapLayer();
    // The overlay is listed only after the layer exists, so the callback can find it only from
    // then on.
    liveOverlays().push_back(this);
}

QXHeatMapOverlay::~QXHeatMapOverlay() { std::erase(liveOverlays(), this); }

void QXHeatMapOverlay::initHeatMapLayer() {
    uHeatMaplayerID_ = host_.AddLayer(reinterpret_cast<void*>(&QXHeatMapOverlay::heatMapTileCallback),
                                      kTileLayerUpdateFlags, kTileLayerRefreshMs, CVString("tile"));
    // A handle of 0 means the control made no layer, so there is nothing to show.
    if (uHeatMaplayerID_) host_.SetLayerVisible(uHeatMaplayerID_, 1);
}

void QXHeatMapOverlay::show(bool flag) {
    shown_ = flag;
    host_.SetLayerVisible(uHeatMaplayerID_, flag ? 1 : 0);
    host_.UpdateLayer(uHeatMaplayerID_);
}

void QXHeatMapOverlay::updateHeatMapLayer() {
    if (uHeatMaplayerID_) show(true);
}

void QXHeatMapOverlay::removeHeatMapLayer() {
    host_.SetLayerVisible(uHeatMaplayerID_, 0);
    heatMapService_->clearHeatMapData();
    host_.ClearSDKHeatMap();
}

void QXHeatMapOverlay::heatMapNeedClean() {
    // Textures go first, then the request marks are cleared, so the next callback for any tile
    // queues it again.
    host_.ClearSDKHeatMap();
    heatMapService_->heatMapNeedClean();
}

bool QXHeatMapOverlay::getheatMapDataCallBackInter(CVBundle& reply, intptr_t /*layer*/, const CVBundle& request) {
    const int x = request.GetInt(CVString("x"));
    const int y = request.GetInt(CVString("y"));
    const int zoom = request.GetInt(CVString("zoom"));
    // Until the index job has reported back, no tile is read or queued.
    if (!heatMapService_->isDataBuildSuccess()) return false;
    const std::shared_ptr<QXTile> tile = heatMapService_->getTileWithX(x, y, zoom);
    // When toBundle fails, the tile stays cached and the next request for it tries again.
    if (!tile || !tile->toBundle(reply)) return false;
    // After removal, the key is still marked as requested, so the same tile is not queued again
    // until heatMapNeedClean clears the marks.
    heatMapService_->removeTileWithX(x, y, zoom);
    return true;
}

int QXHeatMapOverlay::heatMapTileCallback(CVBundle* reply, intptr_t layer, const int* /*requestCode*/,
                                          const CVBundle* request) {
    // A null reply, a null request or layer 0 yields 0 without consulting any overlay.
    if (!reply || !request || !layer) return 0;
    // The first answer wins: a second one would write over the pixels the first handed over.
    for (QXHeatMapOverlay* overlay : liveOverlays())
        if (overlay->uHeatMaplayerID_ == layer && overlay->getheatMapDataCallBackInter(*reply, layer, *request))
            return 1;
    return 0;
}

}  // namespace sdk
