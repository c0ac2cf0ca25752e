// The GL operations of overlay views: each works out its plane vertices from the map view's
// status and draws them over the camera's matrices, turned and tilted with the map.
#include "OverlaySrc/TVQOverlayGLBasicView.h"

#include <GLES/gl.h>

#include <cmath>

#include "OverlaySrc/OverlayFrameArrays.h"
#include "OverlaySrc/OverlayGeometry.h"
#include "framework/map/sdkutil/SDKProjection.h"

namespace sdk {
namespace {

// The map's frame for overlay vertices: the status's tilt and turn, plane units at its
// level, and the colour, blended; undone after `draw`.
class OverlayFrame {
public:
    explicit OverlayFrame(const QXMapStatus& status) : status_(status), units_(float(std::exp2(18 - status.fLevel))) {}

    float units() const { return units_; }

    // Plane vertices of SDK map points relative to the map's centre.
    std::vector<_VPointF3> planeVertices(const TVQMapPoint* points, uint64_t count) const {
        std::vector<_VPointF3> vertices;
        vertices.reserve(count);
        for (uint64_t i = 0; i < count; ++i) {
            const auto coordinate = _tavin_framework::MapPointToCoordinate(points[i]);
            const auto plane = _tavin_framework::GeoToPlane(coordinate.longitude, coordinate.latitude);
            vertices.push_back({float(plane.x - status_.ptCenter.x), float(plane.y - status_.ptCenter.y), 0});
        }
        return vertices;
    }

    // `draw` runs with the vertex array on; `at` moves the origin to that plane point first.
    template <class Draw>
    void drawWith(const ui::Color& color, const _VPointF3* vertices, Draw draw, const _VPointF3* at = nullptr) const {
        glPushMatrix();
        glRotatef(float(status_.fOverlooking), 1, 0, 0);
        glRotatef(float(status_.fRotation), 0, 0, 1);
        if (at) glTranslatef(at->x / units_, at->y / units_, 0);
        glScalef(1 / units_, 1 / units_, 1 / units_);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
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
    const QXMapStatus& status_;
    float units_;
};

// Region fills draw with this GL line width, put back to 1 after.
template <class Draw>
void withRegionLineWidth(Draw draw) {
    glLineWidth(float(3 * TVQOverlayView::screenScale()));
    draw();
    glLineWidth(1.0f);
}

}  // namespace

void TVQOverlayGLBasicView::renderLinesWithPoints(const TVQMapPoint* points, uint64_t count,
                                                  const std::optional<ui::Color>& color, double lineWidth,
                                                  bool looped) {
    if (!color || !points || count == 0) return;
    const QXMapStatus status = mapStatus();
    const OverlayFrame frame(status);
    OverlayFrameArrays scratch;
    OverlayFrameArrays& arrays = frameArraysOr(scratch);
    const float halfWidth = float(lineWidth * screenScale() * frame.units()) / 2;
    std::vector<_VPointF3> plane = frame.planeVertices(points, count);
    if (looped) plane.push_back(plane.front());
    std::vector<_VPointF3> built;
    built.reserve(plane.size() * 4);
    appendWideLineStrip(plane, halfWidth, built);
    if (built.empty()) return;
    const auto& strip = arrays.keep(std::move(built));
    frame.drawWith(*color, strip.data(), [n = GLsizei(strip.size())] { glDrawArrays(GL_TRIANGLE_STRIP, 0, n); });

    // Round ends, each facing away from its neighbour.
    const _VPointF3* ends[2][2] = {{&plane[0], &plane[1]}, {&plane[plane.size() - 1], &plane[plane.size() - 2]}};
    for (const auto& [centre, neighbour] : ends) {
        std::vector<_VPointF3> rim;
        appendHalfDisc(neighbour->x - centre->x, neighbour->y - centre->y, halfWidth, rim);
        const auto& fan = arrays.keep(std::move(rim));
        frame.drawWith(
            *color, fan.data(), [n = GLsizei(fan.size())] { glDrawArrays(GL_TRIANGLE_FAN, 0, n); }, centre);
    }
}

void TVQOverlayGLBasicView::renderRegionWithPoints(const TVQMapPoint* points, uint64_t count,
                                                   const std::optional<ui::Color>& color, bool usingTriangleFan) {
    if (!color || !points || count == 0) return;
    const QXMapStatus status = mapStatus();
    const OverlayFrame frame(status);
    OverlayFrameArrays scratch;
    const auto& vertices = frameArraysOr(scratch).keep(frame.planeVertices(points, count));
    withRegionLineWidth([&] {
        frame.drawWith(*color, vertices.data(), [mode = GLenum(usingTriangleFan ? GL_TRIANGLE_FAN : GL_TRIANGLES),
                                                 n = GLsizei(vertices.size())] { glDrawArrays(mode, 0, n); });
    });
}

void TVQOverlayGLBasicView::renderATRegionWithPoint(const TVQMapPoint* points, uint64_t count,
                                                    const std::optional<ui::Color>& color, bool) {
    if (!points || count == 0) return;
    const QXMapStatus status = mapStatus();
    const OverlayFrame frame(status);
    std::vector<IndexedTriangles> batches = tessellatePolygon(frame.planeVertices(points, count));
    if (!color || batches.empty()) return;
    OverlayFrameArrays scratch;
    OverlayFrameArrays& arrays = frameArraysOr(scratch);
    withRegionLineWidth([&] {
        for (IndexedTriangles& batch : batches) {
            const _VPointF3* vertices = arrays.keep(std::move(batch.vertices)).data();
            const auto& indices = arrays.keep(std::move(batch.indices));
            frame.drawWith(*color, vertices, [&] {
                glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
            });
        }
    });
}

}  // namespace sdk
