// A polyline's view: its GL line, and its path for the view layer.
#include "OverlaySrc/TVQPolylineView.h"

#include "OverlaySrc/OverlayFrame.h"
#include "ui/Context.h"

namespace sdk {

std::shared_ptr<TVQPolylineView> TVQPolylineView::make(const std::shared_ptr<TVQOverlay>& overlay) {
    // A model of any other overlay type makes no view, so callers must handle null.
    auto polyline = std::dynamic_pointer_cast<TVQPolyline>(overlay);
    if (!polyline) return nullptr;
    return std::make_shared<TVQPolylineView>(std::move(polyline));
}

TVQPolylineView::TVQPolylineView(std::shared_ptr<TVQPolyline> polyline) : TVQOverlayGLBasicView(std::move(polyline)) {}

void TVQPolylineView::createPath() {
    const auto line = polyline();
    // A missing model or no points leaves no path, and drawMapRect then draws nothing.
    if (!line || line->pointCount() < 1) return;
    TVQOverlayPath path;
    path.points.reserve(line->points().size());
    // Map points become this view's points, so the path can be stroked straight into the view's
    // context.
    for (const TVQMapPoint& point : line->points()) path.points.push_back(pointForMapPoint(point));
    setPath(std::move(path));
}

void TVQPolylineView::glRender() {
    const auto line = polyline();
    if (!line || line->pointCount() == 0) return;
    // Worked out on the first frame and reused, which holds only because a polyline's points never
    // change once it is made.
    if (planePoints_.empty()) planePoints_ = OverlayFrame::planePointsOf(line->points().data(), line->pointCount());
    renderLinesThroughPlanePoints(planePoints_, strokeColor(), lineWidth(), false);
}

void TVQPolylineView::drawMapRect(const TVQMapRect& rect, float zoomScale, ui::Context& context) {
    // The path is built on first draw; the second check covers a polyline with no points, for
    // which createPath sets nothing.
    if (!path()) createPath();
    if (!path()) return;
    applyStrokePropertiesToContext(context, zoomScale);
    applyFillPropertiesToContext(context, zoomScale);
    const double grow = lineWidth();
    // The tile is grown by the line width on each side: a rect at (100,100) of 50 × 50 with width
    // 4 clips (96,96) of 58 × 58, so strokes from points just outside still reach the edges.
    context.clipToRect(rectForMapRect({rect.x - grow, rect.y - grow, rect.width + 2 * grow, rect.height + 2 * grow}));
    context.beginPath();
    const std::vector<ui::Point>& points = path()->points;
    // The path holds at least one point, since createPath sets it only for a polyline that has
    // points.
    context.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) context.lineTo(points[i]);
    context.strokePath();
}

void TVQPolylineView::applyStrokePropertiesToContext(ui::Context& context, float) const {
    // Without a stroke colour, the context keeps the colour it already had.
    if (strokeColor()) context.setStrokeColor(*strokeColor());
    context.setLineWidth(lineWidth());
}

void TVQPolylineView::applyFillPropertiesToContext(ui::Context& context, float) const {
    if (fillColor()) context.setFillColor(*fillColor());
}

}  // namespace sdk
