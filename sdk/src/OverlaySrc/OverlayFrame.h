// The map's frame for overlay vertices drawn into its GL frame: the status's tilt and turn, plane
// units at its level, and the colour, blended unless opaque; undone after each draw.
#pragma once

#include <GLES/gl.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "MapViewSrc/QXMapStatus.h"
#include "OverlaySrc/TVQOverlay.h"
#include "ui/Color.h"
#include "vi/com/util/spatial/ComplexPt.h"

namespace sdk {

using _tavin_vi::_VPointF3;

class OverlayFrame {
public:
    explicit OverlayFrame(const QXMapStatus& status) : status_(status), units_(float(std::exp2(18 - status.fLevel))) {}

    const QXMapStatus& status() const { return status_; }
    // Plane units a pixel.
    float units() const { return units_; }

    // Plane vertices of SDK map points relative to the map's centre.
    std::vector<_VPointF3> planeVertices(const TVQMapPoint* points, uint64_t count) const {
        std::vector<_VPointF3> vertices;
        relativeVertices(planePointsOf(points, count), vertices);
        return vertices;
    }
    // Plane points (relative to nothing) as vertices relative to the map's centre, in place of
    // what `vertices` held.
    void relativeVertices(const std::vector<QXPoint>& plane, std::vector<_VPointF3>& vertices) const;
    // The plane points of SDK map points: what a frame's vertices are worked out from.
    static std::vector<QXPoint> planePointsOf(const TVQMapPoint* points, uint64_t count);

    // `draw` runs with the vertex array on; `at` moves the origin to that plane point first.
    template <class Draw>
    void drawWith(const ui::Color& color, const _VPointF3* vertices, Draw draw, const _VPointF3* at = nullptr) const {
        glPushMatrix();
        glRotatef(float(status_.fOverlooking), 1, 0, 0);
        glRotatef(float(status_.fRotation), 0, 0, 1);
        if (at) glTranslatef(at->x / units_, at->y / units_, 0);
        glScalef(1 / units_, 1 / units_, 1 / units_);
        glEnableClientState(GL_VERTEX_ARRAY);
        // An opaque colour blends to itself: the driver is spared reading back what it covers.
        if (color.alpha() < 1) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        // Red, green, blue and alpha whatever the colour's model (a grey has two components).
        glColor4f(float(color.red()), float(color.green()), float(color.blue()), float(color.alpha()));
        glVertexPointer(3, GL_FLOAT, 0, vertices);
        draw();
        glDisable(GL_BLEND);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPopMatrix();
        glColor4f(1, 1, 1, 1);
    }

private:
    QXMapStatus status_;
    float units_;
};

}  // namespace sdk
