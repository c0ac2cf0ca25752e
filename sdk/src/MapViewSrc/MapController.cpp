/*
 * Connects one map view to its engine control. initMapControl takes the control from the view
 * manager, adds the standard layers, and gives the control and the integer zoom bounds to the
 * gesture dispatcher; initMapControlWithSize then sets the first status and the camera viewport.
 * Status goes in through setMapStatus, which holds the level to the zoom bounds, and comes back
 * through getMapStatus; the zoom calls are built on both. draw runs only while drawFlag_ is 1.
 */
#include "MapViewSrc/MapController.h"

#include <algorithm>
#include <cmath>

#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "MapViewSrc/MapView.h"
#include "MapViewSrc/QXMapViewManager.h"
#include "ToolsSrc/QXAppTools.h"
#include "framework/map/camera/MapCamera.h"

namespace sdk {

using _tavin_framework::CMapStatus;
using _tavin_framework::CVPoint;
using _tavin_framework::CVRect;
using _tavin_vi::CVString;

namespace {

// One row of the table addLayer walks: the engine layer name, the update flags and refresh period
// in milliseconds passed to AddLayer, and whether the layer starts visible.
struct StandardLayer {
    const char* name;
    int updateFlags;
    int refreshMs;
    bool shown;
};
constexpr StandardLayer kStandardLayers[] = {
    {"map", 6, 500, true},
    {"its", 10, 180000, false},
    {"itsevent", 10, 180000, false},
    {"mappoi", 4, 100, true},
};

// How many times a side is halved until it is at most a quarter of the window's side (a
// side of no size needs none).
int halvingsToFit(int64_t side, int64_t windowSide) {
    int halvings = 0;
    // Worked example: a side of 4000 in a window 1080 wide gives a quarter of 270. The values
    // 4000, 2000, 1000 and 500 are above it and 250 is not, so the result is 4 halvings. The side
    // > 0 test ends the loop once the side reaches 0, which a window under 4 pixels wide (quarter
    // 0) needs.
    for (const int64_t quarter = windowSide / 4; side > quarter && side > 0; side >>= 1) ++halvings;
    return halvings;
}

}  // namespace

MapController::MapController() = default;

MapController::~MapController() {
    if (m_mapControl) m_mapControl->Release();
}

void MapController::initMapControl(MapView& view) {
    m_mapControl = QXMapViewManager::sharedInstance().getCMapControlWithMapView(view);
    mapView_ = &view;
    addLayer();
    gesture_.m_mapControl = m_mapControl;
    gesture_.m_minZoomLevel = int(minZoomLevel_);
    gesture_.m_maxZoomLevel = int(maxZoomLevel_);
}

void MapController::addLayer() {
    if (!m_mapControl) return;
    for (const StandardLayer& layer : kStandardLayers) {
        const auto handle = m_mapControl->AddLayer(nullptr, layer.updateFlags, layer.refreshMs, CVString(layer.name));
        // A handle of kNoLayer or 0 means no layer was made, so that one is skipped and the rest
        // are still added.
        if (handle == _tavin_framework::kNoLayer || handle == 0) continue;
        m_mapControl->SetLayerVisible(handle, layer.shown ? 1 : 0);
        m_mapControl->UpdateLayer(handle);
    }
}

void MapController::initMapControlWithSize(ui::Size size) {
    if (!m_mapControl) return;
    const int s = QXSDKDeviceInfo::integerRetinaScale();
    const int width = s * int(size.width), height = s * int(size.height);
    CMapStatus status;
    // The first level is kFirstLevel held to the bounds: a max below 11 wins, else a min above 11
    // does; a min of 13 gives 13.
    status.fLevel = maxZoomLevel_ < kFirstLevel ? maxZoomLevel_ : minZoomLevel_ > kFirstLevel ? minZoomLevel_ : kFirstLevel;
    status.ptCenter = {kFirstCenterX, kFirstCenterY};
    status.winRound = CVRect(0, 0, width, height);
    // At level 11 this is 128 plane units per pixel, so a window 1080 pixels wide spans 540 × 128
    // = 69120 units on each side of the centre.
    const float unitsPerPixel = float(std::exp2(18.0 - status.fLevel));
    const float hw = float(width * 0.5) * unitsPerPixel, hh = float(height * 0.5) * unitsPerPixel;
    const double cx = status.ptCenter.x, cy = status.ptCenter.y;
    status.mapRound.p0 = CVPoint(int(cx - hw), int(cy - hh));
    status.mapRound.p1 = CVPoint(int(cx - hw), int(cy + hh));
    status.mapRound.p2 = CVPoint(int(cx + hw), int(cy + hh));
    status.mapRound.p3 = CVPoint(int(cx + hw), int(cy - hh));
    m_mapControl->SetMapStatus(status, 0, kDefaultAnimationMs);
    // The camera gets its viewport now, in whatever context is current; MapView clears the current
    // one first and calls initCamera again when its own context comes.
    initCamera(size);
}

void MapController::initCamera(ui::Size size) {
    if (!m_mapControl) return;
    const int s = QXSDKDeviceInfo::integerRetinaScale();
    _tavin_framework::CMapCamera* camera = m_mapControl->GetRenderCamera();
    camera->InitGL();
    camera->SetViewSize(s * int(size.width), s * int(size.height));
    camera->ClearInitFlag();
}

int MapController::handleMessage(int msg, int lparam, int wparam) {
    if (!m_mapControl) return -1;
    if (!CMapGesture::IsGestureMessage(msg)) return 0;
    return gesture_.dispatch(msg, lparam, wparam);
}

void MapController::setMapStatus(const QXMapStatus& status, bool animation, int animationMs) {
    if (!m_mapControl) return;
    const CMapStatus current = m_mapControl->GetMapStatus();
    CMapStatus next = MapStatusToEngine(status, current);
    next.fLevel = clampToBounds(next.fLevel);
    // The camera's viewport follows the window only when its size changes, and is set before the
    // status with the new window.
    if (next.winRound.Width() != current.winRound.Width() || next.winRound.Height() != current.winRound.Height())
        m_mapControl->GetRenderCamera()->SetViewSize(next.winRound.Width(), next.winRound.Height());
    // Until the first draw-state message marks the map loaded, every status change jumps instead
    // of animating.
    const bool animate = animation && mapView_ && mapView_->isMapLoadFinish();
    m_mapControl->SetMapStatus(next, animate ? 1 : 0, animationMs);
}

QXMapStatus MapController::getMapStatus() const {
    return m_mapControl ? MapStatusFromEngine(m_mapControl->GetMapStatus()) : QXMapStatus{};
}

float MapController::clampToBounds(float level) const {
    if (level > maxZoomLevel_) return maxZoomLevel_;
    if (level < minZoomLevel_) return minZoomLevel_;
    return level;
}

void MapController::setMinZoomLevel(float level) {
    minZoomLevel_ = std::clamp(level, kMinZoomLevel, kMaxZoomLevel);
    gesture_.m_minZoomLevel = int(minZoomLevel_);
}

void MapController::setMaxZoomLevel(float level) {
    maxZoomLevel_ = std::clamp(level, kMinZoomLevel, kMaxZoomLevel);
    gesture_.m_maxZoomLevel = int(maxZoomLevel_);
}

bool MapController::zoomBy(int step, float bound) {
    QXMapStatus status = getMapStatus();
    // At the bound already, nothing is set. Otherwise, level 18.6 stepping in toward 19 rounds to
    // 19, goes to 20 and is held to 19; level 3.4 stepping out toward 3 rounds to 3, goes to 2 and
    // is held to 3.
    if (float(status.fLevel) == bound) return false;
    const double level = std::round(status.fLevel) + step;
    status.fLevel = step > 0 ? std::min(level, double(bound)) : std::max(level, double(bound));
    setMapStatus(status, true);
    return true;
}

bool MapController::zoomIn() { return zoomBy(1, maxZoomLevel_); }

bool MapController::zoomOut() { return zoomBy(-1, minZoomLevel_); }

bool MapController::zoomToBound(const QXRect& rect, bool animation) {
    QXMapStatus status = getMapStatus();
    // Every rectangle sets the level, one of no size the closest: kept from the map before,
    // the same rectangle would show differently by where the map had been.
    const int nw = halvingsToFit(std::llabs(rect.right - rect.left), status.winRound.right - status.winRound.left);
    const int nh = halvingsToFit(std::llabs(rect.bottom - rect.top), status.winRound.bottom - status.winRound.top);
    // The level is 20 less the larger halving count, held to [3, 19] and then to the zoom bounds.
    // The 4000-unit side in a 1080 window gives 16, and a rectangle of no size gives 20 and so 19.
    const float level = std::clamp(float(20 - std::max(nw, nh)), kMinZoomLevel, kMaxZoomLevel);
    status.fLevel = level < minZoomLevel_ ? minZoomLevel_ : level > maxZoomLevel_ ? maxZoomLevel_ : level;
    status.ptCenter = {double((rect.left + rect.right) / 2), double((rect.top + rect.bottom) / 2)};
    setMapStatus(status, animation);
    return true;
}

bool MapController::setMapTo2D() {
    if (!m_mapControl) return true;
    CMapStatus status = m_mapControl->GetMapStatus();
    status.fRotation = 0;
    status.fOverlooking = 0;
    m_mapControl->SetMapStatus(status, 1, kDefaultAnimationMs);
    return true;
}

bool MapController::showTraffic(bool on) {
    if (m_mapControl) m_mapControl->ShowTrafficMap(on ? 1 : 0);
    return true;
}

bool MapController::showPreTraffic(bool on, int week, int hour) {
    // Off sends weekday and hour 0. When the control refuses, the traffic switch is left as it was
    // and false is returned.
    if (!m_mapControl || !m_mapControl->ShowPreTrafficMap(on ? week : 0, on ? hour : 0)) return false;
    m_mapControl->ShowTrafficMap(on ? 1 : 0);
    return true;
}

bool MapController::showSatellite(bool on) {
    if (m_mapControl) m_mapControl->ShowSatelliteMap(on ? 1 : 0, 1);
    return true;
}

bool MapController::draw() {
    // Any flag other than 1 skips the frame until setDrawFlag(1). This covers the 0 set on an
    // engine message and any answer of Draw other than 1.
    if (drawFlag_ != 1 || !m_mapControl) return false;
    m_mapControl->GetRenderCamera()->BeginFrame(this);
    drawFlag_ = m_mapControl->Draw();
    return true;
}

void MapController::OnPause() {
    if (m_mapControl) m_mapControl->OnPause();
}

void MapController::OnResume() {
    if (m_mapControl) m_mapControl->OnResume();
}

void MapController::OnBackground() {
    if (m_mapControl) m_mapControl->OnBackground();
}

void MapController::OnForeground() {
    if (m_mapControl) m_mapControl->OnForeground();
}

bool MapController::IsRunning() const { return m_mapControl && m_mapControl->IsAnimationRunning(); }

std::shared_ptr<MapEventObj> MapController::handleClickEvent() const {
    const PaoPaoAttributeList& picks = gesture_.m_PaopaoAtt;
    if (picks.GetSize() == 0) return nullptr;
    auto event = std::make_shared<MapEventObj>();
    // Each entry taken overwrites nodeKind, and a later kind 20 or 22 entry replaces an earlier
    // event. For example, kinds 4, 4, 17, 4 give three elements and nodeKind 17, because the loop
    // stops after the first entry whose kind is not 4.
    for (int i = 0; i < picks.GetSize(); ++i) {
        const tag_PaoPaoAttribute& entry = picks[i];
        event->nodeKind = entry.kind;
        auto geo = QXGeoElementOf(entry);
        if (entry.kind == 20)
            event->streetScapeEvent = std::make_shared<QXStreetScapeEvent>(QXStreetScapeEvent{geo, entry.moveDirection});
        if (entry.kind == 22)
            event->itsEvent =
                QXItsEvent::Make(geo, entry.eventStart, entry.eventEnd, QXAppTools::Utf8String(entry.eventDetail));
        event->dataset.push_back(std::move(geo));
        if (entry.kind != 4) break;
    }
    return event;
}

}  // namespace sdk
