// An overlay view with drawing attributes (fill and stroke colours, line width in points, a
// path for view-layer drawing) and the GL operations concrete views draw with: wide lines
// with round caps, regions as a fan or a triangle list, and any polygon filled through the
// tessellator. Vertices are worked out per call from the map view's status and never kept
// (a view may keep its points' plane points, which no status changes).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "OverlaySrc/TVQOverlayView.h"
#include "ui/Color.h"

namespace sdk {

// A path of view points: the first is moved to, a line is added to each further one.
struct TVQOverlayPath {
    std::vector<ui::Point> points;
};

// Main thread only; the render operations need the map's GL frame current.
class TVQOverlayGLBasicView : public TVQOverlayView {
public:
    explicit TVQOverlayGLBasicView(std::shared_ptr<TVQOverlay> overlay) : TVQOverlayView(std::move(overlay)) {}

    // No colour: nothing is drawn with it.
    const std::optional<ui::Color>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<ui::Color> color) { fillColor_ = std::move(color), ++attributeChanges_; }
    const std::optional<ui::Color>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<ui::Color> color) { strokeColor_ = std::move(color), ++attributeChanges_; }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width, ++attributeChanges_; }
    // Colours and widths set on any view, ever: while it stands still, every view draws as it did.
    static uint64_t attributeChanges() { return attributeChanges_; }
    const std::optional<TVQOverlayPath>& path() const { return path_; }
    void setPath(std::optional<TVQOverlayPath> path) { path_ = std::move(path); }

    // A line `lineWidth` points wide through the points, with round ends; when looped it
    // runs on from the last point back to the first.
    void renderLinesWithPoints(const TVQMapPoint* points, uint64_t count, const std::optional<ui::Color>& color,
                               double lineWidth, bool looped);
    // The points as one triangle fan, or as independent triangles.
    void renderRegionWithPoints(const TVQMapPoint* points, uint64_t count, const std::optional<ui::Color>& color,
                                bool usingTriangleFan);
    // The polygon of the points (one ring, even-odd inside) filled; the fan flag is not
    // used.
    void renderATRegionWithPoint(const TVQMapPoint* points, uint64_t count, const std::optional<ui::Color>& color,
                                 bool usingTriangleFan);

protected:
    // renderLinesWithPoints through the points' plane points (OverlayFrame::planePointsOf), for
    // a view that keeps them.
    void renderLinesThroughPlanePoints(const std::vector<QXPoint>& plane, const std::optional<ui::Color>& color,
                                       double lineWidth, bool looped);

private:
    static inline uint64_t attributeChanges_ = 0;   // main thread only, as views are
    std::optional<ui::Color> fillColor_;
    std::optional<ui::Color> strokeColor_;
    double lineWidth_ = 0;
    std::optional<TVQOverlayPath> path_;
};

}  // namespace sdk
