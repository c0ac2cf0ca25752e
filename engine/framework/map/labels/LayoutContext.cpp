/*
 * Prepares a per-layout camera and label area from a status. It converts between absolute plane
 * points and screen points through the camera, which works relative to the status centre. Begin
 * must run first: Project, Unproject and LabelScale read the status it stores.
 */
#include "framework/map/labels/LayoutContext.h"

#include <cmath>

#include "framework/map/base/DisplayDensity.h"

namespace _tavin_framework {

CVRect LabelArea(const CVRect& window, float overlookDegrees) {
    const float pi = 3.1415927f;
    CVRect area = window;
    // Only the top moves: at 0° cos is 1 and top is 0; at 60° cos is 0.5, so an 800-pixel-high
    // window gets top 200. Top comes from the height alone and is not offset by window.top.
    area.top = int(float(window.Height()) * (1.0f - std::cos(overlookDegrees * pi / 180.0f)) * 0.5f);
    return area;
}

bool tagLayoutContext::Begin(const CMapStatus& layoutStatus) {
    // Stored before the size check, so the status is set even when Begin fails.
    status = &layoutStatus;
    const int width = layoutStatus.winRound.Width();
    const int height = layoutStatus.winRound.Height();
    if (width <= 0 || height <= 0) return false;
    // Scale 2^(level − 18): 1 at level 18, 0.5 at level 17.
    camera.UpdateForStatus(layoutStatus, width, height, std::exp2(layoutStatus.fLevel - 18), layoutStatus.fRotation,
                           layoutStatus.fOverlooking, layoutStatus.streetParam.nStreetFlag);
    area = LabelArea(layoutStatus.winRound, layoutStatus.fOverlooking);
    if (grid) grid->SetArea(area);
    // std::lround rounds halves away from zero: 14.5 gives 15.
    level = int(std::lround(layoutStatus.fLevel));
    density = GetDisplayDensityScale();
    return true;
}

bool tagLayoutContext::Project(double x, double y, float& sx, float& sy) const {
    // The centre is subtracted in double before narrowing to float, so large absolute coordinates
    // keep their precision near the centre.
    return camera.ProjectToScreen(float(x - status->ptCenter.x), float(y - status->ptCenter.y), 0.0f, sx, sy);
}

bool tagLayoutContext::Unproject(float sx, float sy, double& x, double& y) const {
    float px = 0, py = 0;
    if (!camera.UnprojectToPlane(sx, sy, px, py)) return false;
    x = double(px) + status->ptCenter.x;
    y = double(py) + status->ptCenter.y;
    return true;
}

float tagLayoutContext::LabelScale(float sx, float sy) const {
    return camera.DepthScale(status->fOverlooking, sx, sy) * density;
}

}  // namespace _tavin_framework
