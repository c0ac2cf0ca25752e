/*
 * Draws the user's position on the map view. It shows a location icon (locationView_), an accuracy
 * circle (tmpCircleView_) and, in heading mode, the phone icon (cellphone_), all as subviews of
 * the GL view's gesture view. Fixes arrive through updateLocationData: they are copied into
 * userLocation_, the map is recentred in the follow modes, the views are laid out by
 * updateLocationPosition, and then the icon or the map is turned by the heading.
 * setShowsUserLocation and setUserTrackingMode control what is visible; a mode change hides
 * everything, swaps images and restores the show flag. The location view is also kept in the map's
 * annotation cache, keyed by userLocation_. Animation completions check a weak pointer to life_
 * before touching this object.
 */
#include "LocationSrc/QXUserLocationDisplay.h"

#include <foundation/RunLoop.h>

#include <cmath>

#include "AnnotationSrc/StretchImageUtil.h"
#include "MapViewSrc/FlatTransform.h"
#include "MapViewSrc/TVQMapView.h"
#include "framework/map/sdkutil/SDKProjection.h"

namespace sdk {

QXUserLocationDisplay::QXUserLocationDisplay(TVQMapView& map) : map_(map) {}

QXUserLocationDisplay::~QXUserLocationDisplay() {
    // The views belong to the gesture view's hierarchy, so they are detached here rather than left
    // on the map.
    if (locationView_) locationView_->removeFromSuperview();
    if (tmpCircleView_) tmpCircleView_->removeFromSuperview();
    if (cellphone_) cellphone_->removeFromSuperview();
}

double QXUserLocationDisplay::accuracyCircleDiameter(double horizontalAccuracy, float zoomLevel) {
    // A negative accuracy is the platform's "unknown": no circle.
    if (!(horizontalAccuracy >= 0)) return 0;
    // The diameter halves for each zoom level below 18. An accuracy of 150 at zoom 16 gives
    // 2*150/4 = 75, and at zoom 18 it gives 300.
    const double d = 2 * horizontalAccuracy / std::exp2(18.0 - double(zoomLevel));
    // Large circles are capped at kMaxCircleDiameter; smaller ones are truncated toward zero, so
    // 75.9 becomes 75.
    return d > kMaxCircleDiameter ? kMaxCircleDiameter : std::trunc(d);
}

_tavin_framework::CMapStatus QXUserLocationDisplay::controlStatus() const {
    _tavin_framework::CMapStatus status;
    // Without a GL view, a default-constructed status is returned.
    if (const auto& gl = map_.glMapView()) gl->getControlMapStatus(status);
    return status;
}

// Milliseconds on the main run loop's clock, the same base as tStartFrom3DToCompass_.
double QXUserLocationDisplay::nowMs() const { return foundation::RunLoop::main().clock().now() * 1000.0; }

ui::ImagePtr QXUserLocationDisplay::imageOfMode(int mode) const {
    // Follow mode uses followImage_; any other mode, including heading mode, uses noneImage_.
    return BundleUtil::getImageSource(mode == TVQUserTrackingModeFollow ? followImage_ : noneImage_);
}

std::vector<ui::ImagePtr> QXUserLocationDisplay::headingImages() const {
    std::vector<ui::ImagePtr> images;
    for (const std::string* name : {&headingImage1_, &headingImage2_})
        if (auto image = BundleUtil::getImageSource(*name)) images.push_back(std::move(image));
    return images;
}

void QXUserLocationDisplay::restack(ui::View* front) {
    const auto& gestures = map_.glMapView() ? map_.glMapView()->tapDectectView() : nullptr;
    if (!gestures) return;
    // The circle always goes to the back; a null front only does that.
    if (tmpCircleView_) gestures->sendSubviewToBack(tmpCircleView_.get());
    if (front) gestures->bringSubviewToFront(front);
}

// --- fixes ---

void QXUserLocationDisplay::updateLocationData(const TVQUserLocation* fix) {
    // The holder is created even for a null fix, so later code finds an empty location instead of
    // a null pointer.
    if (!userLocation_) userLocation_ = std::make_shared<TVQUserLocation>();
    if (!fix) return;
    // Fields are copied into the existing object rather than replacing it, because locationView_
    // and the annotation cache refer to this same object.
    userLocation_->location = fix->location;
    userLocation_->heading = fix->heading;
    userLocation_->title_ = fix->title_;
    userLocation_->subtitle_ = fix->subtitle_;
    userLocation_->isUpdating = fix->isUpdating;
    // Position comes before heading, so the heading turn acts on views already moved to the new
    // point.
    onUpdateMap();
    onUpdateLocationHeading();
}

void QXUserLocationDisplay::onUpdateMap() {
    // A fix without a position has nowhere to show or to move the map to.
    if (!showsUserLocation_ || !userLocation_->location) return;
    const auto& gl = map_.glMapView();
    if (gl && (userTrackingMode_ == TVQUserTrackingModeFollow || userTrackingMode_ == TVQUserTrackingModeFollowWithHeading) &&
        !gl->animationIsRunning()) {
        QXMapStatus status = gl->getMapStatus();
        const auto& at = userLocation_->location->coordinate;
        const _tavin_vi::_VDPoint plane = _tavin_framework::GeoToPlane(at.longitude, at.latitude);
        status.ptCenter = {plane.x, plane.y};
        gl->setMapStatus(status, true, 100);
    }
    // The true flag skips both restack passes.
    updateLocationPosition(true);
}

void QXUserLocationDisplay::updateLocationPosition(bool flag) {
    const auto& gl = map_.glMapView();
    if (!gl || !userLocation_ || !userLocation_->location) return;
    const auto& gestures = gl->tapDectectView();
    ui::Point c;
    // Only the screen point written into c is used; the returned answer is ignored.
    map_.isAnnotationViewInScreen(*userLocation_, c);
    const _tavin_framework::CMapStatus s = controlStatus();

    const double diameter = accuracyCircleDiameter(userLocation_->location->horizontalAccuracy, map_.zoomLevel());
    // The frame is centred on c: with c.x = 100.7 and a diameter of 75, x = trunc(63.2) = 63.
    const ui::Rect circleFrame{std::trunc(c.x - diameter / 2), std::trunc(c.y - diameter / 2), diameter, diameter};
    if (!tmpCircleView_) {
        tmpCircleView_ = std::make_shared<SingleCircleView>(circleFrame);
        // Index 0 puts the circle under the gesture view's other subviews.
        gestures->insertSubview(tmpCircleView_, 0);
    }
    // The 3D transform is cleared before the frame is set and applied again afterwards, so the
    // frame is taken in flat terms.
    tmpCircleView_->setTransform(ui::AffineTransform::identity());
    tmpCircleView_->setFrame(circleFrame);
    tmpCircleView_->setNeedsDisplay();
    tmpCircleView_->update3DView(s.fRotation, s.fOverlooking);
    tmpCircleView_->setHidden(!displayParam_.isAccuracyCircleShow);

    if (!locationView_) {
        // The view shares userLocation_, and its image is chosen by the current mode.
        locationView_ = std::make_shared<LocationView>(userLocation_);
        updateLocationImageWithMode(userTrackingMode_);
    }
    // Re-inserted on every call: at index 1 while a bubble is shown, otherwise on top.
    if (map_.isPaoPaoViewShow())
        gestures->insertSubview(locationView_, 1);
    else
        gestures->addSubview(locationView_);
    if (!flag) restack(locationView_.get()), restack(cellphone_.get());
    // Registered under the location object, so the map's annotation handling finds this view for
    // it.
    map_.annotationViews_[userLocation_.get()] = locationView_;

    const ui::Point offset{displayParam_.locationViewOffsetX, displayParam_.locationViewOffsetY};
    switch (userTrackingMode_) {
        case TVQUserTrackingModeNone:
        case TVQUserTrackingModeFollow:
            if (userTrackingMode_ == TVQUserTrackingModeNone) {
                // In mode None the icon follows the map's rotation and tilt.
                locationView_->update3DView(s.fRotation, s.fOverlooking);
            } else if (std::fabs(s.fOverlooking) >= 1e-06) {
                // On a flat map the icon keeps the turn the heading gave it.
                locationView_->setTransform(turnThenTilt(fLoctionTrueAngle_, s.fOverlooking * 3.141592653589793 / -180.0));
            }
            locationView_->setCenter({c.x + offset.x, c.y + offset.y});
            tmpCircleView_->setCenter(locationView_->center());
            break;
        case TVQUserTrackingModeFollowWithHeading:
            // In heading mode only the phone icon and the circle move; the location view is
            // hidden.
            if (cellphone_) {
                cellphone_->setCenter({c.x + offset.x, c.y + offset.y});
                tmpCircleView_->setCenter(cellphone_->center());
            }
            break;
        default:
            break;
    }
    if (locationView_->isSelected()) map_.selectAnnotationView(*locationView_, false, false);
    if (!flag) restack(locationView_.get()), restack(cellphone_.get());
}

// --- heading ---

void QXUserLocationDisplay::onUpdateLocationHeading() {
    // Headings only matter while a tracking mode is active.
    if (userTrackingMode_ == TVQUserTrackingModeNone || !userLocation_ || !userLocation_->heading) return;
    const auto& gl = map_.glMapView();
    const float m = gl ? gl->getMapStatus().fRotation : 0.0f;
    const location::Heading& heading = *userLocation_->heading;
    float h = float(heading.magneticHeading);
    // The true heading is used only when the accuracy and the true heading are both positive;
    // otherwise the magnetic heading is used.
    if (heading.headingAccuracy > 0 && heading.trueHeading > 0) h = float(heading.trueHeading);
    // fLastAngle_ is stored only in the branch for the other modes, so in heading mode the change
    // is measured against the angle kept from before.
    const float diff = std::fabs(fLastAngle_ - h);

    if (userTrackingMode_ == TVQUserTrackingModeFollowWithHeading) {
        if (diff < 1.0f) return;
        // Moving fast, the course is a steadier heading than the compass.
        if (userLocation_->location && userLocation_->location->speed > 10.0) h = float(userLocation_->location->course);
        if (!gl) return;
        QXMapStatus status = gl->getMapStatus();
        status.fRotation = h;
        // The status is built but dropped while the entry animation settles, within
        // kHeadingSettleMs of the mode change.
        if (nowMs() - tStartFrom3DToCompass_ < kHeadingSettleMs) return;
        // The wheel turns the opposite way to the map: a heading of 90 gives -pi/2.
        const double r = h * 3.141592653589793 / -180.0;
        gl->setMapStatus(status, true);
        ui::View* wheel = cellphone_ ? cellphone_->wheel() : nullptr;
        ui::View::animate(
            double(0.3f), [wheel, r] { if (wheel) wheel->setTransform(ui::AffineTransform::makeRotation(r)); },
            [this, life = std::weak_ptr<int>(life_)](bool) {
                if (life.lock()) restack(cellphone_.get());
            });
        return;
    }

    float a = 0;
    if (diff < 6.0f) {
        // A change under 6 degrees turns the icon only when the map's rotation moved, and then by
        // the raw true heading.
        if (fLastMapAngle_ == m) return;
        fLastMapAngle_ = m;
        a = float(heading.trueHeading) - m;
    } else {
        fLastAngle_ = h;
        fLastMapAngle_ = m;
        // A map rotation of 0 or less is ignored: h = 90 with m = 30 gives 60 degrees, about 1.047
        // rad, while m = -30 gives 90.
        a = m > 0 ? h - m : h;
    }
    updateCenterImgRotate(float(a / 180.0 * 3.1415927410125732));
}

void QXUserLocationDisplay::updateCenterImgRotate(float radians) {
    if (!displayParam_.isRotateAngleValid) {
        // With rotation turned off, the icon stays unturned and the tilt in updateLocationPosition
        // turns by 0.
        fLoctionTrueAngle_ = 0;
        return;
    }
    // Kept even without a view, for the tilt transform in updateLocationPosition.
    fLoctionTrueAngle_ = radians;
    if (!locationView_) return;
    ui::View::animate(
        0.3, [this, radians] { locationView_->setTransform(ui::AffineTransform::makeRotation(radians)); },
        [this, life = std::weak_ptr<int>(life_)](bool) {
            if (life.lock()) restack(locationView_.get());
        });
}

// --- showing and modes ---

void QXUserLocationDisplay::setShowsUserLocation(bool shows) {
    // Repeating the current value does nothing, so callers toggle false then true to force a
    // rebuild.
    if (shows == showsUserLocation_) return;
    if (userTrackingMode_ == TVQUserTrackingModeFollowWithHeading) {
        if (cellphone_) cellphone_->setHidden(!shows);
        if (locationView_) locationView_->setHidden(true);
    } else {
        if (locationView_) locationView_->setHidden(!shows);
        if (cellphone_) cellphone_->setHidden(true);
    }
    if (!shows) {
        if (userLocation_) {
            // Hiding takes the location view out of the cache and off the map. The next
            // updateLocationPosition registers and adds it again.
            const auto it = map_.annotationViews_.find(userLocation_.get());
            if (it != map_.annotationViews_.end()) {
                const std::shared_ptr<TVQAnnotationView> cached = it->second;
                if (cached->isSelected()) {
                    map_.clearPaopao();
                    cached->setSelected(false);
                    // Its bubble goes with it, whichever selected view clearPaopao found first.
                    if (cached->paopaoView()) cached->paopaoView()->removeFromSuperview();
                }
                map_.annotationViews_.erase(it);
                cached->removeFromSuperview();
            }
        }
        if (tmpCircleView_) tmpCircleView_->removeFromSuperview();
        // Dropped entirely; the next updateLocationPosition builds a new circle.
        tmpCircleView_.reset();
        // Heading mode keeps its tilted map while hidden.
        if (userTrackingMode_ == TVQUserTrackingModeNone || userTrackingMode_ == TVQUserTrackingModeFollow) returnTo2D();
    }
    // Stored last, so the calls above still see the old value.
    showsUserLocation_ = shows;
}

void QXUserLocationDisplay::setUserTrackingMode(int mode) {
    if (mode == userTrackingMode_) return;
    const bool shows = showsUserLocation_;
    // userTrackingMode_ still holds the old mode until the end, so these show and hide calls
    // follow the old mode's view choice.
    setShowsUserLocation(false);
    if (mode == TVQUserTrackingModeFollowWithHeading) {
        if (locationView_) locationView_->setImage(nullptr);
        if (cellphone_) {
            cellphone_->setAnimationImages(headingImages());
            // showsUserLocation_ is false here, so the phone is hidden until playCompassAnimation
            // sets its visibility.
            cellphone_->setHidden(!showsUserLocation_);
        }
        if (locationView_) {
            locationView_->setEnabled3D(false);
            locationView_->setHidden(true);
        }
        // Starts the settle time that onUpdateLocationHeading waits out before turning the map.
        tStartFrom3DToCompass_ = nowMs();
        setShowsUserLocation(shows);
        playCompassAnimation();
        enterToCompass();
    } else if (mode == TVQUserTrackingModeFollow || mode == TVQUserTrackingModeNone) {
        const bool follow = mode == TVQUserTrackingModeFollow;
        if (locationView_) {
            locationView_->setImage(imageOfMode(mode));
            // 3D is off for Follow and on for None.
            locationView_->setEnabled3D(!follow);
            locationView_->setHidden(!showsUserLocation_);
        }
        if (follow && cellphone_) cellphone_->setHidden(true);
        stopCompassAnimation();
        returnTo2D();
        if (locationView_) locationView_->setNeedsDisplay();
        setShowsUserLocation(shows);
        if (!follow && cellphone_) cellphone_->setHidden(true);
    } else {
        // Other values only toggle visibility; the mode is still stored below.
        setShowsUserLocation(shows);
    }
    userTrackingMode_ = mode;
}

void QXUserLocationDisplay::updateLocationViewWithParam(const TVQLocationViewDisplayParam* param) {
    // A null parameter restores the defaults.
    displayParam_ = param ? *param : TVQLocationViewDisplayParam{};
    // One name serves every mode; an empty name gives each mode its built-in image.
    for (int mode : {0, 1, 2}) updateLocationImageWithImg(displayParam_.locationViewImgName, mode);
}

void QXUserLocationDisplay::updateLocationImageWithImg(const std::string& name, int mode) {
    switch (mode) {
        case TVQUserTrackingModeNone: noneImage_ = name.empty() ? "icon_center_point" : name; break;
        case TVQUserTrackingModeFollow: followImage_ = name.empty() ? "qorin_icon_location_fixed" : name; break;
        case TVQUserTrackingModeFollowWithHeading:
            headingImage1_ = name.empty() ? "icon_cellphone" : name;
            headingImage2_ = name.empty() ? "icon_cellphone2" : name;
            break;
        // A mode outside 0 to 2 changes nothing.
        default: return;
    }
    // Only the mode in use is redrawn now; the others pick up their names on the next mode change.
    if (mode != userTrackingMode_) return;
    // While hidden in mode None only the image is swapped, without the hide-and-show cycle.
    if (mode == TVQUserTrackingModeNone && !showsUserLocation_) {
        if (locationView_) locationView_->setImage(imageOfMode(mode));
        return;
    }
    const bool shows = showsUserLocation_;
    if (mode == TVQUserTrackingModeFollowWithHeading) {
        // The frames are swapped while stopped and hidden, then the animation restarts with the
        // new images.
        if (cellphone_) cellphone_->stopAnimating();
        setShowsUserLocation(false);
        if (cellphone_) cellphone_->setAnimationImages(headingImages());
        setShowsUserLocation(shows);
        if (cellphone_) {
            cellphone_->setNeedsDisplay();
            cellphone_->startAnimating();
        }
        return;
    }
    setShowsUserLocation(false);
    if (locationView_) locationView_->setImage(imageOfMode(mode));
    setShowsUserLocation(shows);
    if (locationView_) locationView_->setNeedsDisplay();
}

void QXUserLocationDisplay::updateLocationImageWithMode(int mode) {
    if (!locationView_) return;
    // In heading mode the location view shows no image, since the phone icon stands in for it.
    if (mode == TVQUserTrackingModeFollowWithHeading)
        locationView_->setImage(nullptr);
    else if (mode == TVQUserTrackingModeFollow || mode == TVQUserTrackingModeNone)
        locationView_->setImage(imageOfMode(mode));
}

// --- the map view's appearance ---

void QXUserLocationDisplay::viewWillAppear() {
    const auto& gl = map_.glMapView();
    // Only the phone icon is re-added. The circle and location view were dropped on disappearing
    // and are rebuilt by the next updateLocationPosition.
    if (cellphone_ && gl) gl->tapDectectView()->addSubview(cellphone_);
}

void QXUserLocationDisplay::viewWillDisappear() {
    if (cellphone_) cellphone_->removeFromSuperview();
    if (tmpCircleView_) tmpCircleView_->removeFromSuperview();
    tmpCircleView_.reset();
    if (!locationView_) return;
    // Deselected before removal so its bubble is cleared with it.
    if (locationView_->isSelected()) map_.deselectAnnotation(userLocation_, false);
    locationView_->removeFromSuperview();
    // Out of the cache too: a later tap or hide must not find a view that is off the map.
    const auto it = map_.annotationViews_.find(userLocation_.get());
    if (it != map_.annotationViews_.end() && it->second == locationView_) map_.annotationViews_.erase(it);
    locationView_.reset();
}

bool QXUserLocationDisplay::isUserLocationVisible() {
    // A location still marked as updating counts as not visible.
    if (!showsUserLocation_ || !userLocation_ || userLocation_->isUpdating || !userLocation_->location) return false;
    return _tavin_framework::MapRectContainsPoint(map_.visibleMapRect(),
                                                  _tavin_framework::CoordinateToMapPoint(userLocation_->coordinate()));
}

}  // namespace sdk
