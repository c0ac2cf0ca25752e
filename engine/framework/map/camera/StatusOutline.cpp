/*
 * Outlines the ground under a status by unprojecting four window corners onto the plane, after
 * lowering the top corners by the sky band. The one-argument form builds its own camera the way a
 * frame does.
 */
#include "framework/map/camera/StatusOutline.h"

#include <cmath>

#include "framework/map/base/DisplayDensity.h"

namespace _tavin_framework {

unsigned SkyBandHeight(float overlook, int windowHeight) {
    if (!(overlook < -45)) return 0;
    const float pi = 3.1415927f;
    // At overlook -60, sin(-30°) = -0.5, so 800 * 0.5 * 0.293 gives 117; -45 gives about 0 and -90
    // gives half the window.
    return unsigned(std::trunc(windowHeight * 0.5 * (1 + 1.414 * std::sin(-(overlook + 90) * pi / 180))));
}

tagQuadrangle GroundOutline(const CMapCameraMath& camera, const CMapStatus& status) {
    const CVRect& window = status.winRound;
    const int top = window.top + int(SkyBandHeight(status.fOverlooking, window.Height()));
    const CVPoint corners[4] = {{window.left, window.bottom}, {window.left, top}, {window.right, window.bottom},
                                {window.right, top}};
    CVPoint ground[4];
    camera.UnprojectToPlane(corners, 4, status.ptCenter.x, status.ptCenter.y, ground);
    return {ground[0], ground[1], ground[2], ground[3]};
}

tagQuadrangle GroundOutline(const CMapStatus& status) {
    CMapStatus drawn = status;
    const float density = GetDisplayDensityScale();
    drawn.centerXoffset /= density;
    drawn.centerYoffset /= density;
    CMapCameraMath camera;
    // Level 18 gives scale 1, level 17 gives 0.5.
    camera.UpdateForStatus(drawn, drawn.winRound.Width(), drawn.winRound.Height(), std::exp2(drawn.fLevel - 18),
                           drawn.fRotation, drawn.fOverlooking, drawn.streetParam.nStreetFlag);
    return GroundOutline(camera, drawn);
}

}  // namespace _tavin_framework
