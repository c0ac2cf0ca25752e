// The gesture dispatcher of a map controller: the gesture messages the GL map view sends
// (touch down, move, up or tap, fling, overlook, rotate and scale) become status changes,
// pans and flings of the engine's map control, and a tap becomes the pick list.
#pragma once

#include <cstdint>

#include "MapViewSrc/MapEventObj.h"
#include "framework/map/base/VGeometry.h"
#include "framework/map/control/MapBaseInterface.h"

namespace sdk {

// Main thread only; embedded in its controller and working on the controller's control.
class CMapGesture {
public:
    // Gesture messages; a point travels in wparam as x | (y << 16), in view points.
    enum Message {
        kOverlook = 1,
        kMove = 3,
        kTouchDown = 4,
        kTouchUp = 5,     // lparam 1: a single tap
        kFling = 34,      // lparam: speed
        kRotateOrScale = 8193,  // lparam 1 rotate, 3 scale
    };
    static bool IsGestureMessage(int msg);
    // The pick radius of a tap, in screen points.
    static constexpr double kPickRadiusPoints = 15.0;
    static constexpr unsigned kMaxFlingSpeed = 20000;

    CMapGesture() = default;
    virtual ~CMapGesture() = default;
    CMapGesture(const CMapGesture&) = delete;
    CMapGesture& operator=(const CMapGesture&) = delete;

    // One gesture message (IsGestureMessage holds): 1 for a tap whose pick result held a
    // dataset, else 0.
    int dispatch(int msg, int lparam, int wparam);

    int m_bMouseDown = 0;
    _tavin_framework::CVPoint m_ptMove;
    _tavin_framework::CVPoint m_ptUp;
    _tavin_framework::CVPoint m_ptDown;
    uint64_t m_LastDownTime = 0;
    float m_level = -1.0f;  // the level when the current pinch began; below 0: none
    PaoPaoAttributeList m_PaopaoAtt;
    _tavin_framework::IVMapbaseInterface* m_mapControl = nullptr;
    int m_minZoomLevel = 3;
    int m_maxZoomLevel = 19;

private:
    // Points in pixels: a scale above 1 multiplies both halves by its integer part.
    static _tavin_framework::CVPoint PointOf(int msg, int wparam);
    void SetStatus(_tavin_framework::CMapStatus& status);
    int Pick(const _tavin_framework::CVPoint& point);
};

}  // namespace sdk
