// The GL ES 1.1 view of one map control: viewport, frustum and model-view issued to GL,
// the frame set-up, and (through its arithmetic) the screen-plane conversions.
#pragma once

#include "framework/map/camera/MapCameraMath.h"

namespace _tavin_framework {

// Owned by its map control; its GL calls run on the thread of the view's GL context
// (the main thread). The conversions read only the kept matrices.
class CMapCamera : public CMapCameraMath {
public:
    // Called at the start of a frame with the frame's context; its result is BeginFrame's.
    using FrameCallback = int (*)(void* context);

    virtual ~CMapCamera() = default;

    // Map field of view, clear colour, scissor, smooth shading, clockwise front faces. 1.
    int InitGL();
    // Reads the GL version for the shared vertex-buffer flag; for non-zero sides keeps
    // the frustum and issues viewport, projection and scissor.
    void SetViewSize(int width, int height);
    // Keeps the frustum and model-view of a status (scale = 2^(level - 18)); issues the
    // viewport when the size changed and the projection when the frustum changed.
    void ApplyMapStatus(const CMapStatus& status, int width, int height, float scale, float rotation,
                        float overlook, int streetFlag);
    // Clears the frame (alpha 255) and loads the eye transform; from then on the frame's
    // colour writes leave alpha alone (WriteFrameColours). -1 for a null context, else the
    // frame callback's result (0 without one).
    int BeginFrame(void* context);
    // The frame is opaque: drawing blends into red, green and blue only, so a translucent
    // road or heat tile never lowers the frame's alpha below the clear's 255 (a view that
    // composed it by its alpha would show what lies behind the map). Also what a pass that
    // masked every channel restores.
    static void WriteFrameColours();
    // Pushes a matrix for drawing in screen pixels around the view centre; the caller pops.
    void ApplyScreenSpace();

    void SetFrameCallback(FrameCallback callback) { frameCallback_ = callback; }
    void ClearInitFlag() { initFlag_ = 0; }
    int GetInitFlag() const { return initFlag_; }

    // Whether the GL of the last SetViewSize is newer than ES 1.0 (vertex buffers and
    // generated mipmaps); shared by all cameras, 0 before the first.
    static int IsGLNewerThan10();
    // Reads "OpenGL ES-CM 1.1 Mesa 22.3.6" as 1.1 (a version number elsewhere in the text,
    // such as a driver's 21.0.3, does not count); 0 for null or 1.0 and older.
    static int GLVersionIsNewerThan10(const char* version);

private:
    void IssueProjection();

    FrameCallback frameCallback_ = nullptr;
    int initFlag_ = 1;
};

}  // namespace _tavin_framework
