// The public map view's user location, compass and ground images: each lives in a
// companion object; the map view hands calls on and ties them to its life.
#include "LocationSrc/QXUserLocationDisplay.h"
#include "MapViewSrc/CompassOverlay.h"
#include "MapViewSrc/GroundOverlay.h"
#include "MapViewSrc/TVQMapView.h"
#include "OverlaySrc/TVQGroundOverlay.h"

namespace sdk {

void TVQMapView::updateLocationData(const TVQUserLocation* fix) { userLocation_->updateLocationData(fix); }

bool TVQMapView::showsUserLocation() const { return userLocation_->showsUserLocation(); }

void TVQMapView::setShowsUserLocation(bool shows) { userLocation_->setShowsUserLocation(shows); }

int TVQMapView::userTrackingMode() const { return userLocation_->userTrackingMode(); }

void TVQMapView::setUserTrackingMode(int mode) { userLocation_->setUserTrackingMode(mode); }

void TVQMapView::updateLocationViewWithParam(const TVQLocationViewDisplayParam* param) {
    userLocation_->updateLocationViewWithParam(param);
}

bool TVQMapView::isUserLocationVisible() { return userLocation_->isUserLocationVisible(); }

// The compass is made the first time the map view appears and stays in the GL view's
// overlay list; it is hidden while the map view is away.
void TVQMapView::showCompass(bool show) {
    if (!m_mapView) return;
    if (!compassLay_) {
        if (!show) return;
        compassLay_ = std::make_shared<CompassOverlay>(*m_mapView);
        m_mapView->addOverLay(compassLay_);
    }
    compassLay_->showCompassView(show);
}

ui::Point TVQMapView::compassPosition() const {
    return compassLay_ ? compassLay_->getCompassPosition() : CompassView::kFrame.origin();
}

void TVQMapView::setCompassPosition(ui::Point position) {
    if (!compassLay_) showCompass(true);
    if (compassLay_) compassLay_->setCompassPosition(position);
}

bool TVQMapView::addGround(const std::shared_ptr<TVQGroundOverlay>& overlay) {
    if (!m_mapView) return false;
    if (!groundOverlay_) groundOverlay_ = std::make_unique<GroundOverlay>(*m_mapView);
    const bool added = groundOverlay_->addGroundOverlay(overlay);
    refresh();
    return added;
}

bool TVQMapView::removeGround(const std::shared_ptr<TVQGroundOverlay>& overlay) {
    if (!groundOverlay_) return false;
    const bool removed = groundOverlay_->removeGroundOverlay(overlay);
    refresh();
    return removed;
}

void TVQMapView::releaseLocationParts() {
    if (compassLay_) m_mapView->removeOverLay(compassLay_);
    compassLay_.reset();
    groundOverlay_.reset();
}

}  // namespace sdk
