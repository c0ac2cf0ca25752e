/*
 * Builds a GL-free projection from a copy of a control's status and converts between window pixels
 * and plane coordinates with it. The constructor adjusts the copy and sets up the camera math
 * once. Both conversions then work relative to the status centre.
 */
#include "MapViewSrc/StatusCamera.h"

#include <cmath>

#include "framework/map/base/DisplayDensity.h"

namespace sdk {

StatusCamera::StatusCamera(const _tavin_framework::CMapStatus& status, Pose pose)
    : status_(status), width_(status.winRound.Width()), height_(status.winRound.Height()) {
    // The frame's set-up takes the centre offsets in density-independent pixels.
    const float density = _tavin_framework::GetDisplayDensityScale();
    status_.centerXoffset /= density;
    status_.centerYoffset /= density;
    const bool flat = pose == Pose::FlatNorthUp;
    // The scale is 2^(level − 18), so level 18 gives 1 and level 16 gives 0.25.
    camera_.UpdateForStatus(status_, width_, height_, float(std::exp2(double(status_.fLevel) - 18.0)),
                            flat ? 0.0f : status_.fRotation, flat ? 0.0f : status_.fOverlooking,
                            status_.streetParam.nStreetFlag);
}

QXPoint StatusCamera::toPlane(double x, double y) const {
    float px = 0, py = 0;
    if (!camera_.UnprojectToPlane(float(x), float(y), px, py)) return {};
    // The camera works in coordinates relative to the centre, so the centre is added back here and
    // taken off in toScreen.
    return {double(px) + status_.ptCenter.x, double(py) + status_.ptCenter.y};
}

bool StatusCamera::toScreen(QXPoint plane, double& x, double& y) const {
    float sx = 0, sy = 0;
    if (!camera_.ProjectToScreen(float(plane.x - status_.ptCenter.x), float(plane.y - status_.ptCenter.y), 0.0f, sx, sy))
        return false;
    x = sx;
    y = sy;
    return true;
}

}  // namespace sdk
