// The GL operations of overlay views: each works out its plane vertices from the map view's
// status and draws them over the camera's matrices, turned and tilted with the map.
#include "OverlaySrc/TVQOverlayGLBasicView.h"

#include <GLES/gl.h>

#include <cmath>

#include "OverlaySrc/OverlayFrame.h"
#include "OverlaySrc/OverlayFrameArrays.h"
#include "OverlaySrc/OverlayGeometry.h"
#include "OverlaySrc/OverlayLineBatch.h"

namespace sdk {
namespace {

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
    renderLinesThroughPlanePoints(OverlayFrame::planePointsOf(points, count), color, lineWidth, looped);
}

void TVQOverlayGLBasicView::renderLinesThroughPlanePoints(const std::vector<QXPoint>& planePoints,
                                                          const std::optional<ui::Color>& color, double lineWidth,
                                                          bool looped) {
    if (!color || planePoints.empty()) return;
    OverlayLineBatch* batch = gatheringLineBatch();
    // A pass's lines share its frame; a line drawn on its own reads the map's status.
    std::optional<OverlayFrame> own;
    const OverlayFrame& frame = batch ? batch->frame() : own.emplace(mapStatus());
    // A shape drawn on its own (not gathered) keeps its array with the map view's frame arrays.
    OverlayFrameArrays scratch;
    OverlayFrameArrays* arrays = nullptr;
    const auto kept = [&](const std::vector<_VPointF3>& shape) -> const std::vector<_VPointF3>& {
        if (!arrays) arrays = &frameArraysOr(scratch);
        return arrays->keep(std::vector<_VPointF3>(shape));
    };
    const float halfWidth = float(lineWidth * screenScale() * frame.units()) / 2;
    // Kept from call to call: the vertices of thousands of lines a frame need no allocation each.
    static std::vector<_VPointF3> plane, built, rim;
    frame.relativeVertices(planePoints, plane);
    if (looped) plane.push_back(plane.front());
    built.clear();
    appendWideLineStrip(plane, halfWidth, built);
    if (built.empty()) return;
    if (!batch || !batch->addStrip(*color, built)) {
        const auto& strip = kept(built);
        frame.drawWith(*color, strip.data(), [n = GLsizei(strip.size())] { glDrawArrays(GL_TRIANGLE_STRIP, 0, n); });
    }

    // Round ends, each facing away from its neighbour, as fine as their size on screen needs.
    const int segments = capSegmentsFor(halfWidth / frame.units());
    const _VPointF3* ends[2][2] = {{&plane[0], &plane[1]}, {&plane[plane.size() - 1], &plane[plane.size() - 2]}};
    for (const auto& [centre, neighbour] : ends) {
        rim.clear();
        appendHalfDisc(neighbour->x - centre->x, neighbour->y - centre->y, halfWidth, rim, segments);
        if (batch && batch->addFan(*color, rim, *centre)) continue;
        const auto& fan = kept(rim);
        frame.drawWith(
            *color, fan.data(), [n = GLsizei(fan.size())] { glDrawArrays(GL_TRIANGLE_FAN, 0, n); }, centre);
    }
}

void TVQOverlayGLBasicView::renderRegionWithPoints(const TVQMapPoint* points, uint64_t count,
                                                   const std::optional<ui::Color>& color, bool usingTriangleFan) {
    if (!color || !points || count == 0) return;
    const OverlayFrame frame(mapStatus());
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
    const OverlayFrame frame(mapStatus());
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
