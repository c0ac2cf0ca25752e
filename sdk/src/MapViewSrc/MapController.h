// The bridge between one GL map view and its engine map control: the standard layers, the
// first status, the status hand-over in both directions, zooms, frames, gesture messages and
// the click result of the last tap.
#pragma once

#include <cstdint>
#include <memory>

#include "MapViewSrc/CMapGesture.h"
#include "MapViewSrc/MapEventObj.h"
#include "MapViewSrc/QXMapStatus.h"
#include "framework/map/control/MapBaseInterface.h"
#include "ui/Geometry.h"

namespace sdk {

class MapView;

// Main thread only. Owns its reference to the control (released when the controller goes).
class MapController {
public:
    static constexpr float kMinZoomLevel = 3.0f;
    static constexpr float kMaxZoomLevel = 19.0f;
    static constexpr int kDefaultAnimationMs = 300;
    // Where a new map looks first: level 11 over this plane point.
    static constexpr float kFirstLevel = 11.0f;
    static constexpr double kFirstCenterX = 12958162.0;
    static constexpr double kFirstCenterY = 4825907.0;

    MapController();
    ~MapController();
    MapController(const MapController&) = delete;
    MapController& operator=(const MapController&) = delete;

    // Takes the view's control from the view manager, adds the standard layers and hands
    // the control and the zoom bounds to the gesture dispatcher.
    void initMapControl(MapView& view);
    // "map", "its", "itsevent" and "mappoi", each shown or hidden, and refreshed.
    void addLayer();
    // The first status over a view of this size in points, and the render camera's viewport.
    void initMapControlWithSize(ui::Size size);
    // The render camera's GL state and viewport for a view of this size in points, set in the
    // context current now: again when the view's context comes.
    void initCamera(ui::Size size);

    _tavin_framework::IVMapbaseInterface* getCMapControl() const { return m_mapControl; }
    bool CheckControl(const void* control) const { return control && control == m_mapControl; }
    MapView* mapView() const { return mapView_; }

    // -1 without a control; the dispatcher's result for gesture messages, else 0.
    int handleMessage(int msg, int lparam, int wparam);

    void setMapStatus(const QXMapStatus& status) { setMapStatus(status, false); }
    void setMapStatus(const QXMapStatus& status, bool animation) {
        setMapStatus(status, animation, kDefaultAnimationMs);
    }
    // Level held to the zoom bounds; animated only once the map has loaded.
    void setMapStatus(const QXMapStatus& status, bool animation, int animationMs);
    // All zero without a control.
    QXMapStatus getMapStatus() const;

    float minZoomLevel() const { return minZoomLevel_; }
    float maxZoomLevel() const { return maxZoomLevel_; }
    // Held to [3, 19]; the dispatcher takes the integer part.
    void setMinZoomLevel(float level);
    void setMaxZoomLevel(float level);

    // One level in or out (from the level rounded half away from zero), animated; false at
    // the bound.
    bool zoomIn();
    bool zoomOut();
    // The whole level at which a plane rectangle fits a quarter of the window, centred on
    // it; a degenerate rectangle only moves the centre. True.
    bool zoomToBound(const QXRect& rect, bool animation);
    // Rotation and overlook back to 0, animated. True.
    bool setMapTo2D();
    // The control's traffic and satellite switches (the satellite map keeps its vectors). True.
    bool showTraffic(bool on);
    bool showSatellite(bool on);
    // Predicted traffic of a weekday and hour, shown with the traffic switch; off hides the
    // traffic and takes real-time data again (weekday and hour 0). False when the control has
    // no traffic layer.
    bool showPreTraffic(bool on, int week, int hour);

    // Draws a frame while drawing is on (drawFlag 1); the control's answer becomes the new
    // flag. False when nothing was drawn.
    bool draw();
    int64_t drawFlag() const { return drawFlag_; }
    void setDrawFlag(int64_t flag) { drawFlag_ = flag; }

    void OnPause();
    void OnResume();
    void OnBackground();
    void OnForeground();
    bool IsRunning() const;

    // The last tap's pick list as a click result: entries up to and including the first
    // whose kind is not 4; null when the list is empty.
    std::shared_ptr<MapEventObj> handleClickEvent() const;

    CMapGesture& gesture() { return gesture_; }

private:
    bool zoomBy(int step, float bound);
    float clampToBounds(float level) const;

    _tavin_framework::IVMapbaseInterface* m_mapControl = nullptr;
    CMapGesture gesture_;
    float minZoomLevel_ = kMinZoomLevel;
    float maxZoomLevel_ = kMaxZoomLevel;
    MapView* mapView_ = nullptr;  // the owner
    int64_t drawFlag_ = 1;
};

}  // namespace sdk
