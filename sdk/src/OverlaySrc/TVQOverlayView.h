// The base of the views that show an overlay model on a map view: conversions between SDK
// map points and rects and the view's own points through the map view, and the drawing
// entry for views composed by the view layer. Views that draw into the map's GL frame
// answer drawsWithGL() and draw in glRender().
#pragma once

#include <memory>

#include "OverlaySrc/TVQOverlay.h"
#include "MapViewSrc/QXMapStatus.h"
#include "MapViewSrc/TVQMapValues.h"
#include "ui/View.h"

namespace sdk {

class OverlayFrameArrays;
class OverlayLineBatch;
class TVQMapView;

// The overlay view's link to its map view (not owned) and the whole zoom level it was last
// framed at.
class TVQOverlayViewInternal {
public:
    int zoomLevel() const { return zoomLevel_; }
    void setZoomLevel(int level) { zoomLevel_ = level; }
    std::shared_ptr<TVQMapView> mapView() const { return mapView_.lock(); }
    void setMapView(std::weak_ptr<TVQMapView> mapView) { mapView_ = std::move(mapView); }

private:
    int zoomLevel_ = 0;
    std::weak_ptr<TVQMapView> mapView_;
};

// Made by the application (the map view's delegate) for a model; main thread only. Without
// a map view the conversions give their input back and the status reads as zeros.
class TVQOverlayView : public ui::View {
public:
    explicit TVQOverlayView(std::shared_ptr<TVQOverlay> overlay);

    const std::shared_ptr<TVQOverlay>& overlay() const { return overlay_; }
    // The model's, as it was when the view was made.
    const TVQMapRect& boundingMapRect() const { return boundingMapRect_; }

    // The map view hands itself over before the view's first frame.
    void setGeometryDelegate(TVQMapView& mapView);
    TVQOverlayViewInternal* delegate() const { return geometry_.get(); }

    ui::Point pointForMapPoint(TVQMapPoint point) const;
    TVQMapPoint mapPointForPoint(ui::Point point) const;
    // A finite rect that comes out with no width or height gets 1 of it, so it still shows.
    ui::Rect rectForMapRect(const TVQMapRect& rect) const;
    TVQMapRect mapRectForRect(const ui::Rect& rect) const;
    // The map view's status (all zeros without one).
    QXMapStatus mapStatus() const;

    virtual bool canDrawMapRect(const TVQMapRect& rect, float zoomScale) const;
    virtual void update3DView(float rotation, float overlook) { (void)rotation, (void)overlook; }
    // Draws the part of the overlay in the map rect; the base draws nothing.
    virtual void drawMapRect(const TVQMapRect& rect, float zoomScale, ui::Context& context);
    void setNeedsDisplayInMapRect(const TVQMapRect& rect);

    // Where the arrays handed to GL this frame are kept: the map view's, or `scratch`
    // without one.
    OverlayFrameArrays& frameArraysOr(OverlayFrameArrays& scratch) const;
    // The map view's line batch while its pass gathers this view's lines; null otherwise (lines
    // are then drawn at once).
    OverlayLineBatch* gatheringLineBatch() const;

    // True for views that draw into the map's GL frame (they are never composed as views).
    virtual bool drawsWithGL() const { return false; }
    // Called during the map's frame, the GL context current, the camera's matrices set.
    virtual void glRender() {}

    // The process-wide whole screen scale line widths are multiplied by (set by every new
    // overlay view from the device's scale).
    static int screenScale();

    void draw(ui::Context& context, const ui::Rect& rect) override;

private:
    std::shared_ptr<TVQOverlay> overlay_;
    TVQMapRect boundingMapRect_;
    std::unique_ptr<TVQOverlayViewInternal> geometry_;
};

}  // namespace sdk
