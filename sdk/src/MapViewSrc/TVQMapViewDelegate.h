// What the public map view tells the application. Every message is optional: the defaults
// do nothing (and a view asked for and not given is made by the map view).
#pragma once

#include <memory>
#include <vector>

#include "MapViewSrc/TVQMapValues.h"

namespace sdk {

class TVQMapView;
class TVQAnnotation;
class TVQAnnotationView;
class TVQOverlay;
class TVQOverlayView;

// Held weakly by the map view. Main thread only.
class TVQMapViewDelegate {
public:
    virtual ~TVQMapViewDelegate() = default;

    // A region change starts, and ends (at once without animation, at the end of an
    // animation, or when a drag or a two-finger gesture ends): one will, then one did.
    virtual void regionWillChangeAnimated(TVQMapView&, bool animated) { (void)animated; }
    virtual void regionDidChangeAnimated(TVQMapView&, bool animated) { (void)animated; }

    // Annotations. Null from viewForAnnotation: the map view shows its red pin.
    virtual std::shared_ptr<TVQAnnotationView> viewForAnnotation(TVQMapView&, const std::shared_ptr<TVQAnnotation>&) {
        return nullptr;
    }
    virtual void didAddAnnotationViews(TVQMapView&, const std::vector<std::shared_ptr<TVQAnnotationView>>&) {}
    virtual void didSelectAnnotationView(TVQMapView&, TVQAnnotationView&) {}
    virtual void didDeselectAnnotationView(TVQMapView&, TVQAnnotationView&) {}
    virtual void didChangeDragState(TVQMapView&, TVQAnnotationView&, uint64_t newState, uint64_t oldState) {
        (void)newState, (void)oldState;
    }
    // The selected view's callout was tapped.
    virtual void annotationViewForBubble(TVQMapView&, TVQAnnotationView&) {}

    // Overlays. Null from viewForOverlay: the overlay is not drawn.
    virtual std::shared_ptr<TVQOverlayView> viewForOverlay(TVQMapView&, const std::shared_ptr<TVQOverlay>&) {
        return nullptr;
    }
    virtual void didAddOverlayViews(TVQMapView&, const std::vector<std::shared_ptr<TVQOverlayView>>&) {}

    // Taps on the map: a label, nothing, a double tap (the map zooms as well), a long press.
    virtual void onClickedMapPoi(TVQMapView&, const TVQMapPoi&) {}
    virtual void onClickedMapBlank(TVQMapView&, CLLocationCoordinate2D) {}
    virtual void onDoubleClick(TVQMapView&, CLLocationCoordinate2D) {}
    virtual void onLongClick(TVQMapView&, CLLocationCoordinate2D) {}
    // The engine reports a changed map status.
    virtual void mapStatusDidChanged(TVQMapView&) {}
};

}  // namespace sdk
