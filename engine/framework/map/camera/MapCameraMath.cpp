/*
 * Computes the camera without GL. ForView derives a symmetric frustum and eye placement from the
 * pixel size, and UpdateForStatus composes a status's model-view by post-multiplying small
 * matrices in fixed-function order. The conversions read the kept viewport, projection and
 * model-view through the matrix helpers, flipping y between GL's upward window and the top-down
 * screen. Before ResizeView or UpdateForStatus runs, the matrices are identity and the viewport is
 * empty.
 */
#include "framework/map/camera/MapCameraMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>

#include "framework/map/base/DisplayDensity.h"
#include "framework/map/camera/MatrixMath.h"

namespace _tavin_framework {

using _tavin_vi::_VPointF3;

namespace {

// cot(10 degrees) as the engine keeps it for the map's 20-degree field of view.
constexpr double kMapNearFactor = 5.671284425966545;

// m = m x t, as the fixed-function matrix calls do.
void PostMultiply(float m[16], const float t[16]) {
    // A temporary is needed because the multiply must not write into one of its inputs.
    float result[16];
    MatrixMultiply4x4(result, m, t);
    std::memcpy(m, result, sizeof result);
}

void Translate(float m[16], float x, float y, float z) {
    // Column order puts the translation in the last column, at elements 12 to 14.
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    PostMultiply(m, t);
}

void Scale(float m[16], float k) {
    const float t[16] = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1};
    PostMultiply(m, t);
}

void RotateX(float m[16], float degrees) {
    const float a = float(degrees * std::numbers::pi / 180);
    const float c = std::cos(a), s = std::sin(a);
    const float t[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    PostMultiply(m, t);
}

void RotateZ(float m[16], float degrees) {
    const float a = float(degrees * std::numbers::pi / 180);
    const float c = std::cos(a), s = std::sin(a);
    const float t[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PostMultiply(m, t);
}

// Points far off screen (a tilted view near the horizon) must not overflow the conversion.
int ClampToInt(double v) {
    // A NaN passes through clamp and cannot be converted to int with a defined result, so it
    // becomes 0.
    if (std::isnan(v)) return 0;
    // The cast truncates toward zero: -3.7 gives -3, and 5e9 is held at 2147483647.
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

CameraFrustum CameraFrustum::ForView(int width, int height, float fieldOfView, float densityScale) {
    CameraFrustum f;
    f.right = float(width) / 2000;
    f.left = -f.right;
    f.top = float(height) / 2000;
    f.bottom = -f.top;
    const double nearFactor =
        fieldOfView == CMapCameraMath::kMapFieldOfView ? kMapNearFactor : std::tan((std::numbers::pi - fieldOfView) / 2);
    // near = right * cot(fov / 2) makes the horizontal angle fov; width 1000 at the map angle
    // gives near 2.836.
    f.nearPlane = float(f.right * nearFactor);
    // With height 800 (top 0.4), the eye stands 3235.6 back.
    f.eyeDistance = (f.nearPlane + f.top) * 1000;
    // (near + top) / near times density: 3.2356 / 2.8356 = 1.141 before density.
    f.worldScale = (f.nearPlane + f.top) / f.nearPlane * densityScale;
    return f;
}

void CameraFrustum::ToMatrix(float m[16]) const {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = 2 * nearPlane / (right - left);
    m[5] = 2 * nearPlane / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    m[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m[11] = -1;
    m[14] = -2 * farPlane * nearPlane / (farPlane - nearPlane);
}

bool CameraFrustum::operator==(const CameraFrustum& o) const {
    // Only the planes that feed the projection are compared, not the eye distance or world scale.
    return left == o.left && right == o.right && bottom == o.bottom && top == o.top && nearPlane == o.nearPlane &&
           farPlane == o.farPlane;
}

bool CMapCameraMath::ResizeView(int width, int height) {
    if (width == 0 || height == 0) return false;
    viewWidth_ = width;
    viewHeight_ = height;
    viewport_[0] = viewport_[1] = 0;
    viewport_[2] = width;
    viewport_[3] = height;
    frustum_ = CameraFrustum::ForView(width, height, fieldOfView_, GetDisplayDensityScale());
    frustum_.ToMatrix(projection_);
    return true;
}

bool CMapCameraMath::UpdateForStatus(const CMapStatus& status, int width, int height, float scale, float rotation,
                                     float overlook, int streetFlag) {
    // A view without area (a window not laid out yet) has no frustum: keep the last one.
    if (width <= 0 || height <= 0) return false;
    viewWidth_ = width;
    viewHeight_ = height;
    viewport_[0] = viewport_[1] = 0;
    viewport_[2] = width;
    viewport_[3] = height;
    // Street mode scales pi / 3 by the scale: scale 0.5 gives about 0.524.
    fieldOfView_ = streetFlag == 0 ? kMapFieldOfView : float(kStreetFieldOfViewBase * scale);
    // Kept before being overwritten, so the return value can tell whether GL must be told.
    const CameraFrustum before = frustum_;
    const int streetBefore = streetFlag_;
    streetFlag_ = streetFlag;
    frustum_ = CameraFrustum::ForView(width, height, fieldOfView_, GetDisplayDensityScale());
    frustum_.ToMatrix(projection_);

    // Each call post-multiplies, so a plane point meets the steps in reverse: scaled, turned about
    // z, tilted about x, shifted by the offsets, scaled by the world scale, then pushed the eye
    // distance away.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Translate(m, 0, 0, -frustum_.eyeDistance);
    Scale(m, frustum_.worldScale);
    Translate(m, status.centerXoffset, status.centerYoffset, 0);
    RotateX(m, overlook);
    RotateZ(m, rotation);
    Scale(m, scale);
    std::memcpy(modelView_, m, sizeof m);
    // Also true when only street mode changed, since that alone switches the eye transform that is
    // issued.
    return streetBefore != streetFlag_ || !(before == frustum_);
}

bool CMapCameraMath::ProjectToScreen(float x, float y, float z, float& sx, float& sy) const {
    float winX, winY, winZ;
    if (!ProjectPoint(modelView_, projection_, viewport_, &winX, &winY, &winZ, x, y, z)) return false;
    sx = winX;
    // GL counts y upward: in a view 800 high, window y 600 is screen y 200.
    sy = float(viewport_[3]) - winY;
    return true;
}

bool CMapCameraMath::ProjectToScreen(float x, float y, float z, int& sx, int& sy) const {
    float fx, fy;
    if (!ProjectToScreen(x, y, z, fx, fy)) return false;
    sx = ClampToInt(fx);
    sy = ClampToInt(fy);
    return true;
}

bool CMapCameraMath::ProjectToScreen(const CVPoint* points, int n, const CVPoint& origin, CVPoint* out) const {
    for (int i = 0; i < n; ++i) {
        // Subtracting in 64 bits keeps coordinates near the int limits from overflowing before the
        // float conversion.
        const float x = float(int64_t(points[i].x) - origin.x);
        const float y = float(int64_t(points[i].y) - origin.y);
        if (!ProjectToScreen(x, y, 0.0f, out[i].x, out[i].y)) return false;
    }
    return true;
}

bool CMapCameraMath::ProjectToScreen(const _VPointF3* points, int n, const _VPointF3& origin, _VPointF3* out) const {
    for (int i = 0; i < n; ++i) {
        float winX, winY, winZ;
        if (!ProjectPoint(modelView_, projection_, viewport_, &winX, &winY, &winZ, points[i].x - origin.x,
                          points[i].y - origin.y, points[i].z - origin.z))
            return false;
        out[i] = {winX, float(viewport_[3]) - winY, winZ};
    }
    return true;
}

bool CMapCameraMath::UnprojectToPlane(float sx, float sy, float& x, float& y) const {
    float z;
    // Screen y is flipped to GL's upward y before the ray is cast.
    return UnprojectToGroundPlane(modelView_, projection_, viewport_, &x, &y, &z, sx, float(viewport_[3]) - sy);
}

bool CMapCameraMath::UnprojectToPlane(const CVPoint* points, int n, double originX, double originY,
                                      CVPoint* out) const {
    for (int i = 0; i < n; ++i) {
        float x, y;
        if (!UnprojectToPlane(float(points[i].x), float(points[i].y), x, y)) return false;
        // The origin is added in double; std::round takes 2.5 to 3 and -2.5 to -3.
        out[i].x = ClampToInt(std::round(double(x) + originX));
        out[i].y = ClampToInt(std::round(double(y) + originY));
    }
    return true;
}

float CMapCameraMath::DepthScale(float overlook, const CVPoint& point) const {
    return DepthScale(overlook, float(point.x), float(point.y));
}

float CMapCameraMath::DepthScale(float overlook, float, float y) const {
    if (std::fabs(overlook) < 1e-5f) return 1.0f;
    const double slope = std::tan(-overlook * std::numbers::pi / 180);
    // Grows linearly with the distance below mid-screen. Overlook -45 (slope 1), height 800 and
    // eye distance 3235.6 give 1.247 at the bottom edge and 0.753 at the top.
    return float(1 + 2 * (y - viewHeight_ / 2.0) * slope / frustum_.eyeDistance);
}

}  // namespace _tavin_framework
