// 4 x 4 matrices of the fixed-function pipeline, and projecting plane points to the
// window and window points back onto the ground plane, in plain arithmetic (no GL).
#pragma once

namespace _tavin_framework {

// Matrices are 16 floats in column order: row r, column c at index c * 4 + r.
// A viewport is x, y, width, height in pixels, y counted upward as GL does.

// out = a x b; nothing when a pointer is null. out must not be a or b.
void MatrixMultiply4x4(float out[16], const float a[16], const float b[16]);
// out = m x v.
void MatrixTransformPoint4(float out[4], const float m[16], const float v[4]);
// 1 with out = the inverse (Gauss-Jordan with partial pivoting), 0 when m is singular or
// a pointer is null.
int MatrixInvert4x4(const float m[16], float out[16]);

// Window coordinates of the object point (x, y, z). False with the outputs untouched when
// the point lies in the eye's plane (eye z = 0); otherwise the outputs are written and
// the result says whether the depth falls in [0, 1] (false for a point behind the eye).
bool ProjectPoint(const float modelview[16], const float projection[16], const int viewport[4], float* winX,
                  float* winY, float* winZ, float x, float y, float z);

// The object point on the plane z = 0 under the window point (winX, winY). False when
// the matrices cannot be inverted, the view is parallel to the plane, the viewport is
// empty, or the window point lies on or above the horizon (the line of sight meets the
// plane only behind the eye, if at all).
bool UnprojectToGroundPlane(const float modelview[16], const float projection[16], const int viewport[4], float* x,
                            float* y, float* z, float winX, float winY);

}  // namespace _tavin_framework
