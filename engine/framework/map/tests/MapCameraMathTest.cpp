// The camera's frustum and model-view, and screen-plane conversions, without GL.
#include "framework/map/camera/MapCameraMath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/map/base/DisplayDensity.h"

using namespace _tavin_framework;

namespace {

// The view is 640 x 960, so its centre pixel is (320, 480), which the expected screen points below
// are built on.
constexpr int kWidth = 640;
constexpr int kHeight = 960;

// A camera showing level 18 (one plane unit a pixel at density 1).
CMapCameraMath CameraAt(float rotation, float overlook, float level = 18) {
    // The density is a process-wide setting; tests that change it set it back to 1.
    SetDisplayDensityScale(1.0f);
    CMapCameraMath camera;
    camera.ResizeView(kWidth, kHeight);
    CMapStatus status;
    status.fLevel = level;
    // The scale is 2^(level - 18): 1 at level 18 and 4 at level 20, which gives the
    // four-pixels-per-unit case.
    camera.UpdateForStatus(status, kWidth, kHeight, std::exp2(level - 18), rotation, overlook, 0);
    return camera;
}

}  // namespace

// For 640 x 960 the frustum half-sides are 640 / 2000 = 0.32 and 960 / 2000 = 0.48.
TEST(MapCameraMath, FrustumOfA640PixelView) {
    SetDisplayDensityScale(1.0f);
    CMapCameraMath camera;
    ASSERT_TRUE(camera.ResizeView(640, 960));
    const CameraFrustum& f = camera.GetFrustum();
    EXPECT_FLOAT_EQ(f.right, 0.32f);
    EXPECT_FLOAT_EQ(f.left, -0.32f);
    EXPECT_FLOAT_EQ(f.top, 0.48f);
    EXPECT_NEAR(f.nearPlane, 1.8148, 1e-4);
    EXPECT_FLOAT_EQ(f.farPlane, 32767.0f);
    // With a near plane of about 1.8148 this is (1.8148 + 0.48) * 1000, about 2294.8.
    EXPECT_FLOAT_EQ(f.eyeDistance, (f.nearPlane + 0.48f) * 1000);
    // About 2.2948 / 1.8148, roughly 1.2645 at density 1.
    EXPECT_FLOAT_EQ(f.worldScale, (f.nearPlane + 0.48f) / f.nearPlane);
    EXPECT_EQ(camera.GetViewport()[2], 640);

    // At density 2 the world scale doubles; the density is reset afterwards so later tests start
    // at 1.
    SetDisplayDensityScale(2.0f);  // the world scale carries the display density
    camera.ResizeView(640, 960);
    EXPECT_FLOAT_EQ(camera.GetWorldScale(), 2 * (f.nearPlane + 0.48f) / f.nearPlane);
    SetDisplayDensityScale(1.0f);
}

TEST(MapCameraMath, ZeroSideChangesNothing) {
    CMapCameraMath camera;
    camera.ResizeView(640, 960);
    const CameraFrustum before = camera.GetFrustum();
    // A zero width or height is refused with false, and neither the frustum nor the viewport width
    // changes.
    EXPECT_FALSE(camera.ResizeView(0, 480));
    EXPECT_FALSE(camera.ResizeView(320, 0));
    CMapStatus status;
    // UpdateForStatus refuses a zero side the same way.
    EXPECT_FALSE(camera.UpdateForStatus(status, 0, 480, 1, 0, 0, 0));
    EXPECT_TRUE(camera.GetFrustum() == before);
    EXPECT_EQ(camera.GetViewport()[2], 640);
}

TEST(MapCameraMath, StatusUpdateReportsAChangedFrustum) {
    CMapCameraMath camera;
    CMapStatus status;
    // On a fresh camera the first update reports a changed frustum.
    EXPECT_TRUE(camera.UpdateForStatus(status, 640, 960, 1, 0, 0, 0));
    // Scale, rotation and overlook leave the frustum alone, so the result is false: the return
    // reports only frustum changes.
    EXPECT_FALSE(camera.UpdateForStatus(status, 640, 960, 2, 30, -20, 0));  // same frustum
    EXPECT_TRUE(camera.UpdateForStatus(status, 640, 900, 1, 0, 0, 0));    // height alone changes it
    // The last argument selects street view, which moves the field of view to its street base.
    EXPECT_TRUE(camera.UpdateForStatus(status, 640, 900, 1, 0, 0, 1));    // street view
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), CMapCameraMath::kStreetFieldOfViewBase);
}

TEST(MapCameraMath, PlaneUnitsLandOnePixelApartAtLevel18) {
    struct Case { float rotation; float x, y; float wantX, wantY; };
    // At rotation 0 plane x goes right and plane y goes up the screen, so y 100 lands at row 380;
    // at rotation 90 plane x 100 lands above the centre at (320, 380) and plane y 100 lands left
    // of it at (220, 480).
    const Case cases[] = {
        {0, 0, 0, 320, 480},   {0, 100, 0, 420, 480},  {0, 0, 100, 320, 380},  // y up on the plane, down on screen
        {90, 100, 0, 320, 380}, {90, 0, 100, 220, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " (" << c.x << ", " << c.y << ")");
        const CMapCameraMath camera = CameraAt(c.rotation, 0);
        float sx, sy;
        ASSERT_TRUE(camera.ProjectToScreen(c.x, c.y, 0, sx, sy));
        EXPECT_NEAR(sx, c.wantX, 0.01);
        EXPECT_NEAR(sy, c.wantY, 0.01);
    }
    // Two levels up, a plane unit covers four pixels.
    const CMapCameraMath closer = CameraAt(0, 0, 20);
    int sx, sy;
    ASSERT_TRUE(closer.ProjectToScreen(25.0f, 0.0f, 0.0f, sx, sy));
    EXPECT_EQ(sx, 420);
    EXPECT_EQ(sy, 480);
}

TEST(MapCameraMath, UnprojectUndoesProjectWithinHalfAPixel) {
    struct View { float rotation, overlook; };
    const View views[] = {{0, 0}, {90, 0}, {0, -45}, {90, -45}};
    for (const View& v : views) {
        SCOPED_TRACE(testing::Message() << "rotation " << v.rotation << " overlook " << v.overlook);
        const CMapCameraMath camera = CameraAt(v.rotation, v.overlook);
        // Steps of 120 rows and 80 columns include both edges, giving 9 x 9 = 81 screen points for
        // each view.
        for (int sy = 0; sy <= kHeight; sy += 120) {
            for (int sx = 0; sx <= kWidth; sx += 80) {
                float px, py, backX, backY;
                ASSERT_TRUE(camera.UnprojectToPlane(float(sx), float(sy), px, py)) << sx << "," << sy;
                ASSERT_TRUE(camera.ProjectToScreen(px, py, 0, backX, backY)) << sx << "," << sy;
                EXPECT_NEAR(backX, sx, 0.5) << sx << "," << sy;
                EXPECT_NEAR(backY, sy, 0.5) << sx << "," << sy;
            }
        }
        // And from the plane: a point near the centre comes back within half a unit.
        float sx, sy, px, py;
        // The reverse trip starts from a plane point, checking that the two conversions invert
        // each other in both directions.
        ASSERT_TRUE(camera.ProjectToScreen(123.0f, -77.0f, 0.0f, sx, sy));
        ASSERT_TRUE(camera.UnprojectToPlane(sx, sy, px, py));
        EXPECT_NEAR(px, 123, 0.5);
        EXPECT_NEAR(py, -77, 0.5);
    }
}

TEST(MapCameraMath, TiltedViewShowsMoreGroundAtTheTop) {
    const CMapCameraMath camera = CameraAt(0, -45);
    float topX, topY, bottomX, bottomY;
    // The top-left and bottom-left screen corners, unprojected onto the ground of a view tilted by
    // 45 degrees.
    ASSERT_TRUE(camera.UnprojectToPlane(0, 0, topX, topY));
    ASSERT_TRUE(camera.UnprojectToPlane(0, float(kHeight), bottomX, bottomY));
    // A smaller x at the top-left corner means the top edge reaches farther left, so it is wider.
    EXPECT_LT(topX, bottomX);            // the top edge is wider
    // Plane y above the centre is compared with the distance below it: the top edge lies farther
    // from the centre.
    EXPECT_GT(topY - 0, 0 - bottomY);    // and farther away
}

TEST(MapCameraMath, ArraysUseTheirOriginAndStopAtTheFirstFailure) {
    const CMapCameraMath camera = CameraAt(0, 0);
    const CVPoint plane[] = {{1000, 2000}, {1100, 2000}};
    CVPoint screen[2];
    // Plane points are taken relative to the origin (1000, 2000), so the first lands on the centre
    // (320, 480) and the second 100 pixels to its right.
    ASSERT_TRUE(camera.ProjectToScreen(plane, 2, CVPoint(1000, 2000), screen));
    EXPECT_EQ(screen[0], CVPoint(320, 480));
    EXPECT_EQ(screen[1], CVPoint(420, 480));
    // A count of zero converts nothing and still answers true.
    EXPECT_TRUE(camera.ProjectToScreen(plane, 0, CVPoint(), screen));

    CVPoint corners[2];
    const CVPoint pixels[] = {{0, 960}, {640, 0}};
    // Here the origin is added back: the bottom-left pixel (0, 960) comes out 320 left of and 480
    // below the given centre.
    ASSERT_TRUE(camera.UnprojectToPlane(pixels, 2, 12958000.0, 4825000.0, corners));
    EXPECT_EQ(corners[0], CVPoint(12958000 - 320, 4825000 - 480));
    EXPECT_EQ(corners[1], CVPoint(12958000 + 320, 4825000 + 480));

    // Above the horizon of a steep tilt nothing lies on the ground.
    CMapCameraMath steep;
    steep.ResizeView(kWidth, kHeight);
    CMapStatus status;
    // An overlook of -85 with scale 1 tilts the view far enough that the top of the screen shows
    // no ground.
    steep.UpdateForStatus(status, kWidth, kHeight, 1, 0, -85, 0);
    const CVPoint sky[] = {{320, 900}, {320, 0}};
    // The top pixel lies above the horizon, so the whole array conversion answers false.
    EXPECT_FALSE(steep.UnprojectToPlane(sky, 2, 0, 0, corners));
}

TEST(MapCameraMath, DepthScaleGrowsTowardTheBottomOfATiltedView) {
    const CMapCameraMath camera = CameraAt(0, -45);
    // On the centre row (480) the depth scale is 1 whatever the overlook.
    for (float overlook : {0.0f, -10.0f, -45.0f})
        EXPECT_FLOAT_EQ(camera.DepthScale(overlook, CVPoint(17, kHeight / 2)), 1.0f) << overlook;
    // Without a tilt the scale is 1 even near the bottom of the view.
    EXPECT_FLOAT_EQ(camera.DepthScale(0.0f, 5.0f, 900.0f), 1.0f);
    const float low = camera.DepthScale(-45.0f, CVPoint(0, 900));
    // Row 900 is 420 below the centre: 1 + 840 / eye distance, with the eye distance about 2294.8
    // here, about 1.37.
    EXPECT_FLOAT_EQ(low, 1 + 2 * (900 - 480) * 1.0f / camera.GetEyeDistance());
    // The overload taking x and y as floats must agree with the point overload.
    EXPECT_FLOAT_EQ(camera.DepthScale(-45.0f, 0.0f, 900.0f), low);
    // Rows above the centre shrink: the scale falls below 1.
    EXPECT_LT(camera.DepthScale(-45.0f, CVPoint(0, 100)), 1.0f);
}
