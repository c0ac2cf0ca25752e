// The camera's GL frame: a quad placed on the plane the way a layer draws it shows up
// at the pixel the camera's own projection predicts.
#include "framework/map/camera/MapCamera.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "GLTestSupport.h"
#include "framework/map/base/DisplayDensity.h"
#include "gpu/Framebuffer.h"
#include "gpu/GlesContext.h"

using namespace _tavin_framework;

namespace {

// Side of the square offscreen framebuffer, used as both the view size and the camera size, so a
// pixel the camera projects can index the read-back image directly.
constexpr int kFrameSide = 256;
// Colour expected wherever the quad does not cover the frame: at the corner pixel and 14 pixels to
// the side of or above the quad's projected point.
constexpr gpu::RgbaPixel kBackground{245, 242, 240, 255};
// Colour expected at the pixel under the projected plane point the quad is drawn at.
constexpr gpu::RgbaPixel kQuadRed{255, 0, 0, 255};

// A layer's drawing after the status offsets (the map control translates by them).
void DrawSquareLikeALayer(const CMapStatus& status, float x, float y) {
    // The layer-style translation by the status offsets comes first, so the view with
    // centerXoffset 20 passes only if ProjectToScreen already includes the same shift.
    glTranslatef(status.centerXoffset, status.centerYoffset, 0);
    maptest::DrawPlaneSquare(status, x, y);
}

TEST(MapCameraGL, QuadLandsWhereTheCameraProjectsIt) {
    std::string whyNot;
    // Creation can fail on a machine without GLES; whyNot carries the reason into the assertion
    // message.
    auto context = gpu::GlesContext::create(&whyNot);
    ASSERT_TRUE(context) << whyNot;
    auto fb = gpu::Framebuffer::create(context, kFrameSide, kFrameSide, &whyNot);
    ASSERT_TRUE(fb) << whyNot;
    // Density 1 makes one plane unit one pixel at level 18, which the flat check at the end relies
    // on.
    SetDisplayDensityScale(1.0f);

    struct View { float rotation, overlook, offsetX; };
    // Each entry is rotation, overlook and centre x offset; the last entry changes only the
    // offset, so any miss there comes from the offset alone.
    const View views[] = {{0, 0, 0}, {90, 0, 0}, {0, -45, 0}, {90, -45, 0}, {0, 0, 20}};
    for (const View& v : views) {
        SCOPED_TRACE(testing::Message() << "rotation " << v.rotation << " overlook " << v.overlook << " offset "
                                        << v.offsetX);
        CMapCamera camera;
        ASSERT_EQ(camera.InitGL(), 1);
        camera.SetViewSize(kFrameSide, kFrameSide);
        CMapStatus status;
        status.fLevel = 18;
        status.fRotation = v.rotation;
        status.fOverlooking = v.overlook;
        status.centerXoffset = v.offsetX;
        // Rotation and overlook go in twice, in the status and as arguments, and the scale is 1.0
        // so level 18 keeps one unit per pixel.
        camera.ApplyMapStatus(status, kFrameSide, kFrameSide, 1.0f, v.rotation, v.overlook, 0);
        // BeginFrame answers 0 with a live context; the version test below expects -1 for a null
        // one.
        ASSERT_EQ(camera.BeginFrame(context.get()), 0);
        DrawSquareLikeALayer(status, 60, 40);

        const gpu::RgbaImage image = fb->readPixels();
        float sx, sy;
        // The float overload gives the sub-pixel point; truncating it below picks the pixel that
        // contains it.
        ASSERT_TRUE(camera.ProjectToScreen(60.0f, 40.0f, 0.0f, sx, sy));
        EXPECT_EQ(image.at(int(sx), int(sy)), kQuadRed) << sx << "," << sy;
        // The quad must not reach 14 pixels to the right of or above its projected point, so a
        // quad drawn too large or on the wrong pixel fails.
        EXPECT_EQ(image.at(int(sx) + 14, int(sy)), kBackground);
        EXPECT_EQ(image.at(int(sx), int(sy) - 14), kBackground);
        // A corner far from the quad must keep the background, so a frame filled entirely with red
        // cannot pass.
        EXPECT_EQ(image.at(2, 2), kBackground);
    }
    // Straight down, unrotated: plane (60, 40) is 60 right and 40 up from the view centre.
    CMapCamera flat;
    flat.InitGL();
    flat.SetViewSize(kFrameSide, kFrameSide);
    CMapStatus status;
    // A default status with scale 1, no rotation and no tilt: the int overload below should give
    // exactly 128 + 60 = 188 and 128 - 40 = 88.
    flat.ApplyMapStatus(status, kFrameSide, kFrameSide, 1.0f, 0, 0, 0);
    int sx, sy;
    ASSERT_TRUE(flat.ProjectToScreen(60.0f, 40.0f, 0.0f, sx, sy));
    EXPECT_EQ(sx, kFrameSide / 2 + 60);
    // Screen y grows downward while plane y grows upward, so 40 units up is 40 pixels above the
    // centre row.
    EXPECT_EQ(sy, kFrameSide / 2 - 40);
}

TEST(MapCameraGL, VersionOfTheContextIsNewerThan10) {
    std::string whyNot;
    auto context = gpu::GlesContext::create(&whyNot);
    ASSERT_TRUE(context) << whyNot;
    auto fb = gpu::Framebuffer::create(context, 8, 8, &whyNot);
    ASSERT_TRUE(fb) << whyNot;
    CMapCamera camera;
    // This camera gets no InitGL; only the static version check and the null-context answer are
    // exercised.
    camera.SetViewSize(8, 8);
    // The static check reads the version of the current context; on failure the message prints
    // that context's version text.
    EXPECT_EQ(CMapCamera::IsGLNewerThan10(), 1) << context->version();
    // A null context makes BeginFrame answer -1.
    EXPECT_EQ(camera.BeginFrame(nullptr), -1);
}

TEST(MapCameraGL, VersionTextIsReadAsANumber) {
    struct Case { const char* text; int newer; };
    // The first two cases carry "1.0" inside the driver's number yet answer 1, so only the GL
    // version token may decide; empty text and a null pointer both answer 0.
    const Case cases[] = {
        {"OpenGL ES-CM 1.1 Mesa 22.3.6", 1}, {"OpenGL ES-CM 1.1 Mesa 21.0.3", 1},  // "1.0" in the driver's number
        {"OpenGL ES-CM 1.0", 0},             {"OpenGL ES-CL 1.0 Apple", 0},
        {"OpenGL ES 2.0 Mesa 23.1.0", 1},    {"2.1 Mesa 22.3.6", 1},
        {"", 0},                             {nullptr, 0},
    };
    for (const Case& c : cases) {
        // The null guard is needed because streaming a null char pointer into the trace message is
        // undefined.
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(CMapCamera::GLVersionIsNewerThan10(c.text), c.newer);
    }
}

}  // namespace
