// The view layer's map status, passed by value between the map views and their
// controller, and its conversion to and from the engine's status record.
#pragma once

#include "MapViewSrc/QXGeometry.h"
#include "framework/map/status/MapStatus.h"

namespace sdk {

struct QXMapStatus {
    double fLevel = 0;
    double fRotation = 0;      // degrees
    double fOverlooking = 0;   // degrees, 0 or negative
    QXPoint ptCenter;          // plane units
    QXQuadrangle mapRound;     // plane corners of the visible area
    QXRect winRound;           // window in pixels
    double centerXoffset = 0;  // pixels
    double centerYoffset = 0;
    friend bool operator==(const QXMapStatus&, const QXMapStatus&) = default;
};

// The engine status for a view status: centre, offsets, angles, level and window from
// the view; the visible quadrangle and street parameters stay those of current.
_tavin_framework::CMapStatus MapStatusToEngine(const QXMapStatus& status,
                                               const _tavin_framework::CMapStatus& current);
// The view status of an engine status, every number widened to double.
QXMapStatus MapStatusFromEngine(const _tavin_framework::CMapStatus& status);

}  // namespace sdk
