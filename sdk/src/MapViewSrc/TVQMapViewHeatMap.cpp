// The heat-map side of the public map view: the check and copy of a heat map, adding and
// removing it, the engine's call to clean its tiles, and the map control behind the GL
// view as the heat-map overlay's layer host.
#include "HeatMapSrc/HeatMapValidation.h"
#include "MapViewSrc/QXMapViewManager.h"
#include "MapViewSrc/TVQMapView.h"

namespace sdk {

bool TVQMapView::checkInputValid(TVQHeatMap& heatMap) {
    std::shared_ptr<TVQHeatMap> copy = checkHeatMapInputValid(heatMap);
    if (!copy || !heatMapOverlay_) return false;
    heatMapOverlay_->heatMapService()->setHeatMapDataInfo(std::move(copy));
    return true;
}

void TVQMapView::addHeatMap(TVQHeatMap& heatMap) {
    if (checkInputValid(heatMap)) heatMapOverlay_->heatMapService()->initHeatMapData();
}

void TVQMapView::removeHeatMap() {
    if (heatMapOverlay_) heatMapOverlay_->removeHeatMapLayer();
}

void TVQMapView::onHeatMapNeedClean(MapView&) {
    if (heatMapOverlay_) heatMapOverlay_->heatMapNeedClean();
}

void TVQMapView::updateHeatMapLayer() {
    if (heatMapOverlay_) heatMapOverlay_->updateHeatMapLayer();
}

// --- the layer host: the GL view's map control ---

namespace {

_tavin_framework::IVMapbaseInterface* controlOf(const std::shared_ptr<MapView>& glView) {
    return glView ? QXMapViewManager::sharedInstance().getCMapControlWithMapView(*glView) : nullptr;
}

}  // namespace

intptr_t TVQMapView::AddLayer(void* hook, int updateFlags, int refreshMs, const _tavin_vi::CVString& name) {
    auto* control = controlOf(m_mapView);
    return control ? control->AddLayer(hook, updateFlags, refreshMs, name) : 0;
}

void TVQMapView::SetLayerVisible(intptr_t layer, int show) {
    if (auto* control = controlOf(m_mapView)) control->SetLayerVisible(layer, show);
}

void TVQMapView::UpdateLayer(intptr_t layer) {
    if (auto* control = controlOf(m_mapView)) control->UpdateLayer(layer);
}

void TVQMapView::ClearSDKHeatMap() {
    if (auto* control = controlOf(m_mapView)) control->ClearSDKHeatMap();
}

}  // namespace sdk
