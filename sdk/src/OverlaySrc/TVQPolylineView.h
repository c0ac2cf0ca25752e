// The view of a polyline: drawn into the map's GL frame as a wide line with round ends in
// its stroke colour and line width; drawn as a stroked path when the view layer draws it.
#pragma once

#include "OverlaySrc/TVQOverlayGLBasicView.h"
#include "OverlaySrc/TVQPolyline.h"

namespace sdk {

// Main thread only.
class TVQPolylineView : public TVQOverlayGLBasicView {
public:
    // Null unless the model is a polyline.
    static std::shared_ptr<TVQPolylineView> make(const std::shared_ptr<TVQOverlay>& overlay);
    explicit TVQPolylineView(std::shared_ptr<TVQPolyline> polyline);

    std::shared_ptr<TVQPolyline> polyline() const { return std::static_pointer_cast<TVQPolyline>(overlay()); }

    // The path through the polyline's points in this view's points (none without points).
    void createPath();
    bool drawsWithGL() const override { return true; }
    void glRender() override;
    void drawMapRect(const TVQMapRect& rect, float zoomScale, ui::Context& context) override;

private:
    // The polyline's plane points, worked out at the first frame: its points never change.
    std::vector<QXPoint> planePoints_;
    // The context strokes in the stroke colour at the line width (the path is in view points,
    // so the width needs no zoom) and fills in the fill colour.
    void applyStrokePropertiesToContext(ui::Context& context, float zoomScale) const;
    void applyFillPropertiesToContext(ui::Context& context, float zoomScale) const;
};

}  // namespace sdk
