// The footprint map's places on the map: clearing, building, the region that shows them, and the
// open callout.
#include "footprint/TridimensionalMapViewController.h"

namespace footprint {

void TridimensionalMapViewController::removePinTaggedViews() {
    for (const auto& child : std::vector(view().subviews()))
        if (child->tag() >= kPinViewTagBase && child->tag() < kPinViewTagBase + int(sourceArray_.size()))
            child->removeFromSuperview();
}

void TridimensionalMapViewController::clearMap() {
    removePinTaggedViews();
    setCalloutPlace({});
}

void TridimensionalMapViewController::initMapView() {
    currentRegeon_ = regionFitting(sourceArray_);
}

void TridimensionalMapViewController::setCalloutPlace(foundation::Value place) {
    calloutResources_ = resourcesOf(place);
    calloutPlace_ = std::move(place);
}

void TridimensionalMapViewController::relatedBtnPressed() {
    const foundation::Value record = calloutRecord(calloutPlace_);
    openRelated(textOf(record["title"]), textOf(record["courseId"]));
}

}  // namespace footprint
