/*
 * Sends the camera state built by the base arithmetic to GL ES 1.1 and sets up each frame.
 * SetViewSize and ApplyMapStatus let the base rebuild the frustum and matrices, then issue only
 * what changed: the viewport on a new size, and the projection and eye transform when the frustum
 * or street mode changed. BeginFrame reloads that same eye transform after clearing. The version
 * flag is one value for all cameras, refreshed by each SetViewSize.
 */
#include "framework/map/camera/MapCamera.h"

#include <GLES/gl.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/map/base/DisplayDensity.h"

namespace _tavin_framework {

namespace {

// Only whole loads and stores touch it, so relaxed order is used.
std::atomic<int> g_glNewerThan10{0};

void ClearToMapBackground() { glClearColor(0.96f, 0.95f, 0.94f, 1.0f); }

}  // namespace

int CMapCamera::GLVersionIsNewerThan10(const char* version) {
    if (!version) return 0;
    // "OpenGL ES-CM 1.1 ...", "OpenGL ES 2.0 ..."; a desktop text starts with the number.
    const char* p = std::strstr(version, "OpenGL ES");
    // Nine characters skip "OpenGL ES"; the first digit after that is then sought, so "OpenGL
    // ES-CM 1.1" is read from "1.1".
    p = p ? p + 9 : version;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    char* end = nullptr;
    const long major = std::strtol(p, &end, 10);
    if (end == p) return 0;
    long minor = 0;
    if (*end == '.') minor = std::strtol(end + 1, nullptr, 10);
    // "1.1" gives 1, "1.0" gives 0, "2.0" gives 1.
    return major > 1 || (major == 1 && minor > 0) ? 1 : 0;
}

int CMapCamera::IsGLNewerThan10() { return g_glNewerThan10.load(std::memory_order_relaxed); }

int CMapCamera::InitGL() {
    streetFlag_ = 0;
    fieldOfView_ = kMapFieldOfView;
    ClearToMapBackground();
    glEnable(GL_SCISSOR_TEST);
    glShadeModel(GL_SMOOTH);
    glFrontFace(GL_CW);
    // Zero makes the next ApplyMapStatus see a new size and issue the viewport.
    viewWidth_ = 0;
    return 1;
}

void CMapCamera::SetViewSize(int width, int height) {
    g_glNewerThan10.store(GLVersionIsNewerThan10(reinterpret_cast<const char*>(glGetString(GL_VERSION))),
                          std::memory_order_relaxed);
    if (!ResizeView(width, height)) return;
    glViewport(0, 0, width, height);
    IssueProjection();
    glScissor(0, 0, width, height);
}

void CMapCamera::ApplyMapStatus(const CMapStatus& status, int width, int height, float scale, float rotation,
                                float overlook, int streetFlag) {
    // Taken before UpdateForStatus, which overwrites the kept size.
    const bool resized = width != viewWidth_ || height != viewHeight_;
    const bool frustumChanged = UpdateForStatus(status, width, height, scale, rotation, overlook, streetFlag);
    if (resized) glViewport(0, 0, width, height);
    if (!frustumChanged) return;
    IssueProjection();
    // Street mode keeps the identity model-view that IssueProjection loaded.
    if (streetFlag_ == 0) {
        glTranslatef(0, 0, -frustum_.eyeDistance);
        glScalef(frustum_.worldScale, frustum_.worldScale, frustum_.worldScale);
    }
}

void CMapCamera::IssueProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustumf(frustum_.left, frustum_.right, frustum_.bottom, frustum_.top, frustum_.nearPlane, frustum_.farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void CMapCamera::WriteFrameColours() { glColorMask(1, 1, 1, 0); }

int CMapCamera::BeginFrame(void* context) {
    if (!context) return -1;
    ClearToMapBackground();
    // All four channels are enabled so that the clear also writes alpha.
    glColorMask(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    WriteFrameColours();
    glLoadIdentity();
    if (streetFlag_ == 0) {
        glTranslatef(0, 0, -frustum_.eyeDistance);
        glScalef(frustum_.worldScale, frustum_.worldScale, frustum_.worldScale);
    }
    return frameCallback_ ? frameCallback_(context) : 0;
}

void CMapCamera::ApplyScreenSpace() {
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0, 0, -frustum_.eyeDistance);
    // Dividing out the density leaves (near + top) / near, under which one unit spans one pixel.
    // In a view 1000 by 800 the eye sees 570.5 units on either side of centre, and 500 after the
    // scale of 1.141.
    const float s = frustum_.worldScale / GetDisplayDensityScale();
    glScalef(s, s, s);
}

}  // namespace _tavin_framework
