// A camera of the SDK's own (no GL) for a control's status, set up as the control's next
// frame sets up its render camera, so that the view can convert for a status before that
// frame is drawn without touching the control's camera.
#pragma once

#include "MapViewSrc/QXGeometry.h"
#include "framework/map/camera/MapCameraMath.h"
#include "framework/map/status/MapStatus.h"

namespace sdk {

class StatusCamera {
public:
    enum class Pose { AsStatus, FlatNorthUp };

    // The status as the control hands it out (centre offsets in pixels); the window is its
    // winRound. FlatNorthUp: rotation and overlook taken as 0.
    StatusCamera(const _tavin_framework::CMapStatus& status, Pose pose);

    // The plane point under a pixel of the window; (0, 0) when the ray misses the ground.
    QXPoint toPlane(double x, double y) const;
    // The pixel of a plane point; false when it does not project.
    bool toScreen(QXPoint plane, double& x, double& y) const;

    int width() const { return width_; }
    int height() const { return height_; }

private:
    _tavin_framework::CMapStatus status_;  // offsets divided by the display density, as drawn
    _tavin_framework::CMapCameraMath camera_;
    int width_ = 0, height_ = 0;
};

}  // namespace sdk
