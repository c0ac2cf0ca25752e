/*
 * Implements column-ordered 4 x 4 arithmetic and the two point conversions built on it.
 * ProjectPoint carries an object point through the model-view, the projection, the perspective
 * divide and the viewport, in that order. UnprojectToGroundPlane runs the other way: it inverts
 * projection times model-view, picks the window depth at which object z comes out 0, and
 * transforms back, so the point found lies on the ground plane.
 */
#include "framework/map/camera/MatrixMath.h"

#include <cmath>
#include <utility>

namespace _tavin_framework {

void MatrixMultiply4x4(float out[16], const float a[16], const float b[16]) {
    if (!out || !a || !b) return;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            // Row r of a (a[k * 4 + r]) times column c of b (b[c * 4 + k]).
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    }
}

void MatrixTransformPoint4(float out[4], const float m[16], const float v[4]) {
    for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

int MatrixInvert4x4(const float m[16], float out[16]) {
    if (!m || !out) return 0;
    // A double-precision working copy: M on the left, the identity on the right.
    double rows[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = m[c * 4 + r];
            rows[r][4 + c] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // The largest magnitude in the column is chosen as pivot, which limits rounding growth.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(rows[r][col]) > std::fabs(rows[pivot][col])) pivot = r;
        if (rows[pivot][col] == 0) return 0;
        if (pivot != col) std::swap(rows[pivot], rows[col]);
        const double scale = 1.0 / rows[col][col];
        for (double& v : rows[col]) v *= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double factor = rows[r][col];
            if (factor == 0) continue;
            // Every other row is cleared, above as well as below, so no back substitution is
            // needed.
            for (int c = 0; c < 8; ++c) rows[r][c] -= factor * rows[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = float(rows[r][4 + c]);
    return 1;
}

bool ProjectPoint(const float modelview[16], const float projection[16], const int viewport[4], float* winX,
                  float* winY, float* winZ, float x, float y, float z) {
    const float object[4] = {x, y, z, 1};
    float eye[4];
    MatrixTransformPoint4(eye, modelview, object);
    // Here w = -eye z would be 0 and the divide undefined.
    if (eye[2] == 0) return false;
    float clip[4];
    MatrixTransformPoint4(clip, projection, eye);
    // A perspective projection's clip w is -eye z.
    const float w = -eye[2];
    *winX = float(viewport[0]) + float(viewport[2]) * (clip[0] / w * 0.5f + 0.5f);
    *winY = float(viewport[1]) + float(viewport[3]) * (clip[1] / w * 0.5f + 0.5f);
    *winZ = (clip[2] / w + 1) * 0.5f;
    // A point beyond the far plane, or behind the eye, lands outside [0, 1].
    return *winZ >= 0 && *winZ <= 1;
}

bool UnprojectToGroundPlane(const float modelview[16], const float projection[16], const int viewport[4], float* x,
                            float* y, float* z, float winX, float winY) {
    float combined[16], inverse[16];
    MatrixMultiply4x4(combined, projection, modelview);
    if (!MatrixInvert4x4(combined, inverse)) return false;
    // inverse[10] is how much NDC depth moves object z; near 0, no depth brings the ray to z = 0.
    if (std::fabs(inverse[10]) < 1e-9f) return false;
    if (viewport[2] == 0 || viewport[3] == 0) return false;
    float n[4];
    // Window to normalised device coordinates: the left edge gives -1, the right edge +1 and the
    // centre 0.
    n[0] = 2 * (winX - float(viewport[0])) / float(viewport[2]) - 1;
    n[1] = 2 * (winY - float(viewport[1])) / float(viewport[3]) - 1;
    n[3] = 1;
    // The depth at which the object z comes out 0.
    n[2] = -(inverse[14] + inverse[2] * n[0] + inverse[6] * n[1]) / inverse[10];
    float o[4];
    MatrixTransformPoint4(o, inverse, n);
    // o.w is 1 / clip w: a point not in front of the eye (above the horizon of a tilted
    // view, where the ray never meets the ground) comes out with o.w <= 0.
    if (o[3] <= 0) return false;
    *x = o[0] / o[3];
    *y = o[1] / o[3];
    *z = o[2] / o[3];
    return true;
}

}  // namespace _tavin_framework
