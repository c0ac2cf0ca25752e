// Matrix products and inverses, and projecting to the window and back to the ground.
#include "framework/map/camera/MatrixMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace _tavin_framework;

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void ExpectNearMatrix(const float* a, const float* b, float tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// A perspective view 2 units wide and high at near 1, looking down -z from z = 10.
struct TopDownCamera {
    float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.002002f, -1, 0, 0, -2.002002f, 0};  // near 1, far 1000
    int viewport[4] = {0, 0, 200, 100};
};

}  // namespace

TEST(MatrixMath, MultiplyInColumnOrder) {
    // Translate by (1, 2, 3) after scaling by 2: the scale acts first on a point.
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    float product[16];
    MatrixMultiply4x4(product, translate, scale);
    const float point[4] = {1, 1, 1, 1};
    float moved[4];
    MatrixTransformPoint4(moved, product, point);
    EXPECT_EQ(moved[0], 3);
    EXPECT_EQ(moved[1], 4);
    EXPECT_EQ(moved[2], 5);
    EXPECT_EQ(moved[3], 1);

    float untouched[16] = {7};
    MatrixMultiply4x4(untouched, nullptr, scale);
    EXPECT_EQ(untouched[0], 7);
}

TEST(MatrixMath, InverseNeedsPivotingAndRefusesSingularMatrices) {
    // A zero in the first pivot place: only row exchanges find the inverse.
    const float m[16] = {0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 4, 1, 3, 0, 0, 1};
    float inverse[16], product[16];
    ASSERT_EQ(MatrixInvert4x4(m, inverse), 1);
    MatrixMultiply4x4(product, m, inverse);
    ExpectNearMatrix(product, kIdentity, 1e-6f);

    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(MatrixInvert4x4(singular, inverse), 0);
    EXPECT_EQ(MatrixInvert4x4(nullptr, inverse), 0);
    EXPECT_EQ(MatrixInvert4x4(m, nullptr), 0);
}

TEST(MatrixMath, ProjectsInFrontAndRefusesBehindOrInTheEyePlane) {
    const TopDownCamera cam;
    float x = -1, y = -1, z = -1;
    ASSERT_TRUE(ProjectPoint(cam.modelview, cam.projection, cam.viewport, &x, &y, &z, 0, 0, 0));
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 50);
    EXPECT_GT(z, 0);
    EXPECT_LT(z, 1);
    ASSERT_TRUE(ProjectPoint(cam.modelview, cam.projection, cam.viewport, &x, &y, &z, 5, 5, 0));
    EXPECT_FLOAT_EQ(x, 150);  // half a unit of x per 10 of depth
    EXPECT_FLOAT_EQ(y, 75);

    // Behind the eye (z = 20 is 10 units behind it): the depth leaves [0, 1].
    EXPECT_FALSE(ProjectPoint(cam.modelview, cam.projection, cam.viewport, &x, &y, &z, 1, 1, 20));
    EXPECT_TRUE(z < 0 || z > 1);

    // In the eye's plane: nothing is written.
    x = y = z = -7;
    EXPECT_FALSE(ProjectPoint(cam.modelview, cam.projection, cam.viewport, &x, &y, &z, 3, 3, 10));
    EXPECT_EQ(x, -7);
    EXPECT_EQ(z, -7);
}

TEST(MatrixMath, UnprojectFindsTheGroundUnderAWindowPoint) {
    const TopDownCamera cam;
    float x, y, z;
    ASSERT_TRUE(UnprojectToGroundPlane(cam.modelview, cam.projection, cam.viewport, &x, &y, &z, 100, 50));
    EXPECT_NEAR(x, 0, 1e-4);
    EXPECT_NEAR(y, 0, 1e-4);
    EXPECT_NEAR(z, 0, 1e-4);
    ASSERT_TRUE(UnprojectToGroundPlane(cam.modelview, cam.projection, cam.viewport, &x, &y, &z, 150, 75));
    EXPECT_NEAR(x, 5, 1e-3);
    EXPECT_NEAR(y, 5, 1e-3);

    // Looking along the ground: the ray never meets it.
    const float sideways[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -10, 1};  // the plane turned on edge
    EXPECT_FALSE(UnprojectToGroundPlane(sideways, cam.projection, cam.viewport, &x, &y, &z, 100, 50));
    const float singular[16] = {};
    EXPECT_FALSE(UnprojectToGroundPlane(singular, cam.projection, cam.viewport, &x, &y, &z, 100, 50));
    const int empty[4] = {0, 0, 0, 100};
    EXPECT_FALSE(UnprojectToGroundPlane(cam.modelview, cam.projection, empty, &x, &y, &z, 100, 50));
}
