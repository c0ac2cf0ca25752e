// The arithmetic of the map camera: viewport, perspective frustum, the model-view of a
// map status, and the conversions between screen pixels and the engine plane. No GL.
#pragma once

#include "framework/map/base/VGeometry.h"
#include "framework/map/status/MapStatus.h"
#include "vi/com/util/spatial/ComplexPt.h"

namespace _tavin_framework {

// Frustum of a view of width x height pixels: half a pixel in thousandths across, a near
// plane that gives the field of view, the far plane at 32767; the eye stands so far back
// that one plane unit at level 18 covers one pixel times the display density scale.
struct CameraFrustum {
    float left = 0, right = 0, bottom = 0, top = 0;
    float nearPlane = 0, farPlane = 32767.0f;
    float eyeDistance = 0;
    float worldScale = 0;

    static CameraFrustum ForView(int width, int height, float fieldOfView, float densityScale);
    // The frustum matrix as glFrustumf builds it.
    void ToMatrix(float out[16]) const;
    bool operator==(const CameraFrustum& other) const;
};

// Screen points have y downward from the top of the view; plane points are relative to
// the status centre (callers add or subtract the centre). Plain value, one thread.
class CMapCameraMath {
public:
    static constexpr float kMapFieldOfView = 0.34906587f;  // 20 degrees
    static constexpr float kStreetFieldOfViewBase = 1.0471976f;  // pi / 3

    // Stores the size and the frustum for it; false (nothing changed) for a zero side.
    bool ResizeView(int width, int height);
    // Builds the frustum and the model-view of a status: T(0, 0, -eye) S(world scale)
    // T(offsets) Rx(overlook) Rz(rotation) S(scale), angles in degrees. Returns true when
    // the frustum differs from the one before (the GL projection must be issued again);
    // false with nothing changed for a side that is not positive.
    bool UpdateForStatus(const CMapStatus& status, int width, int height, float scale, float rotation, float overlook,
                         int streetFlag);

    // The screen pixel of a plane point; false when it does not project (in the eye's
    // plane or outside the depth range). Integer results are truncated toward zero and
    // kept inside the int range.
    bool ProjectToScreen(float x, float y, float z, float& sx, float& sy) const;
    bool ProjectToScreen(float x, float y, float z, int& sx, int& sy) const;
    // n points, each taken relative to origin, stopping with false at the first that does
    // not project; true for n < 1.
    bool ProjectToScreen(const CVPoint* points, int n, const CVPoint& origin, CVPoint* out) const;
    bool ProjectToScreen(const _tavin_vi::_VPointF3* points, int n, const _tavin_vi::_VPointF3& origin,
                         _tavin_vi::_VPointF3* out) const;

    // The plane point (relative to the centre) under a screen pixel; false when the ray
    // misses the ground plane.
    bool UnprojectToPlane(float sx, float sy, float& x, float& y) const;
    // n screen points onto the plane, origin added, rounded half away from zero; stops
    // with false at the first that misses.
    bool UnprojectToPlane(const CVPoint* points, int n, double originX, double originY, CVPoint* out) const;

    // How much larger a label at a screen point is drawn on a tilted map: 1 for a flat
    // one, growing toward the bottom of the screen.
    float DepthScale(float overlook, const CVPoint& point) const;
    float DepthScale(float overlook, float x, float y) const;

    float GetWorldScale() const { return frustum_.worldScale; }
    float GetEyeDistance() const { return frustum_.eyeDistance; }
    float GetFieldOfView() const { return fieldOfView_; }
    const CameraFrustum& GetFrustum() const { return frustum_; }
    const float* GetModelView() const { return modelView_; }
    const float* GetProjection() const { return projection_; }
    const int* GetViewport() const { return viewport_; }
    int GetStreetFlag() const { return streetFlag_; }

protected:
    int viewport_[4] = {0, 0, 0, 0};
    float modelView_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CameraFrustum frustum_;
    int streetFlag_ = 0;
    float fieldOfView_ = kMapFieldOfView;
    int viewWidth_ = 0;
    int viewHeight_ = 0;
};

}  // namespace _tavin_framework
