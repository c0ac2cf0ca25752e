// Heading mode (tracking mode 2) and the compass's part in it: the phone icon, the tilted
// map centred on the user, and the ways back to a flat map facing north.
#include <memory>

#include "AnnotationSrc/StretchImageUtil.h"
#include "LocationSrc/QXUserLocationDisplay.h"
#include "MapViewSrc/FlatTransform.h"
#include "MapViewSrc/TVQMapView.h"
#include "framework/map/sdkutil/SDKProjection.h"
#include "ui/Animation.h"

namespace sdk {

namespace {

// The tilt set on the map when heading mode starts, in the map status's overlooking units.
constexpr double kHeadingModeOverlook = -45.0;
constexpr int kEnterHeadingModeMs = 1200;
constexpr int kReturnTo2DMs = 300;
// The float 1.2 widened to double, so it differs slightly from the 1.2 in leanBack.
constexpr double kPhoneAnimationSeconds = double(1.2f);

// The phone icon and the circle lean back by 45 degrees as the map tilts.
std::shared_ptr<ui::KeyframeAnimation> leanBack() {
    // A fresh animation on each call, since the phone icon and the circle each get their own.
    auto animation = std::make_shared<ui::KeyframeAnimation>();
    animation->keyPath = "transform";
    animation->duration = 1.2;
    // Pi/4 is the 45-degree lean; the turn argument is 0, so the icon leans back without turning.
    animation->values = {ui::AffineTransform::identity(), tiltThenTurn(3.141592653589793 / 4, 0)};
    return animation;
}

}  // namespace

void QXUserLocationDisplay::playCompassAnimation() {
    const auto& gl = map_.glMapView();
    // The phone icon is built only once and only while the GL view exists.
    if (!cellphone_ && gl) {
        cellphone_ = std::make_shared<PhoneIconView>();
        cellphone_->setAnimationImages(headingImages());
        cellphone_->sizeToFit();
        const ui::Size phone = cellphone_->bounds().size();
        const ui::Size wheel = cellphone_->wheel()->bounds().size();
        // The wheel is centred in the phone: a 60x60 phone with a 40x40 wheel gives the wheel a
        // frame at (10, 10).
        cellphone_->wheel()->setFrame(
            {(phone.width - wheel.width) / 2, (phone.height - wheel.height) / 2, wheel.width, wheel.height});
        gl->tapDectectView()->addSubview(cellphone_);
        // With no user location, the point of coordinate (0, 0) is used. The display offsets move
        // the icon off the converted point.
        const ui::Point at = map_.convertCoordinateToPoint(
            userLocation_ ? userLocation_->coordinate() : CLLocationCoordinate2D{0, 0}, gl.get());
        cellphone_->setCenter({at.x + displayParam_.locationViewOffsetX, at.y + displayParam_.locationViewOffsetY});
    }
    // Without a GL view and without an earlier icon there is nothing to animate.
    if (!cellphone_) return;
    // Visibility follows the show flag, so heading mode with the location hidden animates an
    // invisible icon.
    cellphone_->setHidden(!showsUserLocation_);
    cellphone_->setAnimationDuration(kPhoneAnimationSeconds);
    cellphone_->startAnimating();

    // The lean is kept once played: the layer's model takes the end value.
    cellphone_->setTransform(tiltThenTurn(3.141592653589793 / 4, 0));
    cellphone_->layer().addAnimation(leanBack(), "transform");
    gl->tapDectectView()->bringSubviewToFront(cellphone_.get());
    // The circle gets the same lean, but its own transform is not set here.
    if (tmpCircleView_) tmpCircleView_->layer().addAnimation(leanBack(), "transform2");
}

void QXUserLocationDisplay::stopCompassAnimation() {
    if (!cellphone_) return;
    // The wheel's rotation from heading updates is undone only when the frames were still playing.
    if (cellphone_->isAnimating()) {
        cellphone_->stopAnimating();
        cellphone_->wheel()->setTransform(ui::AffineTransform::makeRotation(0));
    }
    // Hidden, not removed; it stays in the gesture view for later use.
    cellphone_->setHidden(true);
}

void QXUserLocationDisplay::enterToCompass() {
    const auto& gl = map_.glMapView();
    if (!gl) return;
    QXMapStatus status = gl->getMapStatus();
    status.fOverlooking = float(kHeadingModeOverlook);
    // fLastAngle_ is the last heading stored by onUpdateLocationHeading, so the map turns to the
    // last known direction.
    status.fRotation = fLastAngle_;
    const CLLocationCoordinate2D at = userLocation_ ? userLocation_->coordinate() : CLLocationCoordinate2D{0, 0};
    // GeoToPlane takes longitude first.
    const _tavin_vi::_VDPoint plane = _tavin_framework::GeoToPlane(at.longitude, at.latitude);
    status.ptCenter = {plane.x, plane.y};
    // No fix yet: the map stays where it is.
    if (std::abs(int(plane.x)) < 1 || std::abs(int(plane.y)) < 1) return;
    // Animated over 1200 ms. onUpdateLocationHeading holds back map turns for kHeadingSettleMs
    // after the mode change so this animation is not interrupted.
    gl->setMapStatus(status, true, kEnterHeadingModeMs);
}

void QXUserLocationDisplay::returnTo2D() {
    const auto& gl = map_.glMapView();
    if (!gl) return;
    QXMapStatus status = gl->getMapStatus();
    status.fRotation = 0;
    status.fOverlooking = 0;
    // The map flattens over 300 ms, while the circle and icon below are flattened at once.
    gl->setMapStatus(status, true, kReturnTo2DMs);
    if (tmpCircleView_) tmpCircleView_->update3DView(0, 0);
    if (locationView_) {
        locationView_->update3DView(0, 0);
        locationView_->setHidden(false);
        locationView_->setNeedsDisplay();
    }
    if (cellphone_) cellphone_->setHidden(true);
}

void QXUserLocationDisplay::moveToCancelCompass() {
    // Nothing to cancel when no tracking mode is active.
    if (userTrackingMode_ == TVQUserTrackingModeNone) return;
    if (const auto& gl = map_.glMapView()) {
        QXMapStatus status = gl->getMapStatus();
        status.fRotation = 0;
        status.fOverlooking = 0;
        // Flattened without animation, unlike returnTo2D.
        gl->setMapStatus(status, false);
    }
    if (locationView_) locationView_->update3DView(0, 0);
    const bool shows = showsUserLocation_;
    // Hiding first makes setUserTrackingMode see the location as hidden, so it does not restore
    // visibility itself. The last call then shows the views again if they were shown before.
    setShowsUserLocation(false);
    setUserTrackingMode(TVQUserTrackingModeNone);
    setShowsUserLocation(shows);
}

void QXUserLocationDisplay::onClickCompass() {
    // A compass tap in any other mode is ignored.
    if (userTrackingMode_ != TVQUserTrackingModeFollowWithHeading) return;
    setUserTrackingMode(TVQUserTrackingModeFollow);
    returnTo2D();
}

}  // namespace sdk
