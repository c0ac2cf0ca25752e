// An offscreen GL ES 1.1 frame for the map tests, drawn in pixel coordinates.
#pragma once

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "framework/map/gl/GLTexture.h"
#include "framework/map/status/MapStatus.h"
#include "gpu/Framebuffer.h"
#include "gpu/RgbaImage.h"
#include "gpu/GlesContext.h"

namespace maptest {

// A context and framebuffer of one size, bound, cleared to transparent black, with an
// orthographic projection in which (x, y) is the pixel x to the right and y up from the
// lower-left corner. The read-back's rows run top first: pixel (x, y) is at(x, h - 1 - y).
class PixelFrame {
public:
    bool Open(int width, int height) {
        std::string whyNot;
        context_ = gpu::GlesContext::create(&whyNot);
        if (!context_) {
            ADD_FAILURE() << whyNot;
            return false;
        }
        framebuffer_ = gpu::Framebuffer::create(context_, width, height, &whyNot);
        if (!framebuffer_) {
            ADD_FAILURE() << whyNot;
            return false;
        }
        height_ = height;
        Clear();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, float(width), 0, float(height), -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return true;
    }

    void Clear() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    gpu::RgbaImage Read() const { return framebuffer_->readPixels(); }
    // The pixel at (x, y) counted from the lower-left corner, as GL places it.
    gpu::RgbaPixel At(const gpu::RgbaImage& image, int x, int y) const { return image.at(x, height_ - 1 - y); }

    // A textured w x h rectangle with its lower-left corner at (x, y), upright: the
    // texture's first row (v = 0) along the top edge; uMax and vMax pick a part of it.
    static void DrawRect(unsigned texture, float x, float y, float w, float h, float alpha = 1, float uMax = 1,
                         float vMax = 1) {
        const float xyz[] = {x, y, 0, x + w, y, 0, x + w, y + h, 0, x, y + h, 0};
        const float uv[] = {0, vMax, uMax, vMax, uMax, 0, 0, 0};
        _tavin_framework::GLDrawTexturedFan(texture, xyz, uv, 4, alpha);
    }

private:
    std::shared_ptr<gpu::GlesContext> context_;
    std::unique_ptr<gpu::Framebuffer> framebuffer_;
    int height_ = 0;
};

// A square of 16 plane units around the plane point (x, y), drawn the way a layer places
// plane geometry: turned and tilted by the status, scaled for its level. Red unless another
// colour is given; a translucent one is blended over the frame as layers blend.
inline void DrawPlaneSquare(const _tavin_framework::CMapStatus& status, float x, float y,
                            const gpu::RgbaPixel& colour = {255, 0, 0, 255}) {
    glRotatef(status.fOverlooking, 1, 0, 0);
    glRotatef(status.fRotation, 0, 0, 1);
    const float scale = std::exp2(status.fLevel - 18);
    glScalef(scale, scale, scale);
    const GLfloat square[] = {x - 8, y - 8, 0, x + 8, y - 8, 0, x - 8, y + 8, 0, x + 8, y + 8, 0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, square);
    glColor4ub(colour.r, colour.g, colour.b, colour.a);
    if (colour.a < 255) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_BLEND);
    glDisableClientState(GL_VERTEX_ARRAY);
    glColor4ub(255, 255, 255, 255);
}

}  // namespace maptest
