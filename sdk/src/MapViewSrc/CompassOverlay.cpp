/*
 * Builds and drives the compass button. CompassOverlay creates the CompassView with references to
 * the map and to itself, and adds it to the map's gesture view. The map's per-frame overlay draw
 * calls update, which reads the map status. update either shows the needle and disc at full
 * opacity, turned and tilted opposite to the map, or fades them out once rotation and overlook are
 * both about zero. A touch hands the click to the overlay's delegate if one is alive, otherwise
 * flattens the map itself, and then posts the click notification.
 */
#include "MapViewSrc/CompassOverlay.h"

#include <cmath>

#include "AnnotationSrc/StretchImageUtil.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "MapViewSrc/FlatTransform.h"

namespace sdk {

namespace {

// Sizes the image view to its image and centres it on the given point.
std::shared_ptr<ui::ImageView> centredImage(const char* name, ui::Point centre) {
    auto view = std::make_shared<ui::ImageView>(BundleUtil::getImageSource(name));
    view->sizeToFit();
    view->setCenter(centre);
    return view;
}

}  // namespace

CompassView::CompassView(MapView& map, CompassOverlay& owner)
    : ui::View(kFrame), compassLay_(owner), matchInternalMap_(map) {
    const ui::Point centre{kFrame.width * 0.5, kFrame.height * 0.5};
    compassView_ = centredImage("icon_compass", centre);
    compassBackGroundView_ = centredImage("icon_compass_background", centre);
    addSubview(compassBackGroundView_);
    // Both images start fully transparent, so the compass appears only after an update finds the
    // map turned or tilted.
    compassBackGroundView_->layer().setOpacity(0);
    addSubview(compassView_);
    compassView_->layer().setOpacity(0);
    bringSubviewToFront(compassView_.get());
    // Touches pass through to the map until the compass becomes visible.
    setUserInteractionEnabled(false);
}

void CompassView::update() {
    _tavin_framework::CMapStatus status;
    if (!matchInternalMap_.getControlMapStatus(status)) return;
    const double r = status.fRotation, o = status.fOverlooking;
    // The absolute values are summed, so any turn or tilt beyond 1e-6 shows the compass.
    if (std::fabs(r) + std::fabs(o) < 1e-06) {
        compassView_->setTransform(ui::AffineTransform::identity());
        hideCompassAnimation();
        return;
    }
    // A fade still running is overtaken: the compass shows at once.
    compassView_->layer().removeAllAnimations();
    compassBackGroundView_->layer().removeAllAnimations();
    compassView_->layer().setOpacity(1.0);
    compassBackGroundView_->layer().setOpacity(1.0);
    setUserInteractionEnabled(true);
    // The angles are negated so the needle counters the map's turn, and the overlook squashes it
    // by its cosine.
    compassView_->setTransform(turnThenTilt(-mapRadians(r), -mapRadians(o)));
}

void CompassView::hideCompassAnimation() {
    // When the compass is already invisible no new fade starts, so calls on every flat frame do
    // nothing.
    if (compassView_->layer().opacity() <= 0) return;
    std::weak_ptr<ui::View> self = std::static_pointer_cast<ui::View>(shared_from_this());
    ui::View::animate(
        kFadeSeconds,
        [this] {
            compassView_->layer().setOpacity(0);
            compassBackGroundView_->layer().setOpacity(0);
        },
        [self](bool) {
            // Invisible, it leaves touches to the map.
            if (auto view = self.lock()) view->setUserInteractionEnabled(false);
        });
}

void CompassView::touchesBegan(const ui::TouchSet&, const ui::Event&) { onClickCompass(); }

void CompassView::onClickCompass() {
    if (auto delegate = compassLay_.delegate())
        delegate->onClickCompass();
    else
        matchInternalMap_.setMapTo2D();
    // Posted in both cases, after the delegate or the map has handled the click.
    TVQNotificationCenter::sharedInstance().defaultCenter().post(kTVQNotificationClickCompass);
}

CompassOverlay::CompassOverlay(MapView& map) : map_(map) {
    compass_ = std::make_shared<CompassView>(map, *this);
    // Without a gesture view the compass is created but never placed in a view hierarchy.
    if (const auto& gestures = map.tapDectectView()) gestures->addSubview(compass_);
}

CompassOverlay::~CompassOverlay() { compass_->removeFromSuperview(); }

void CompassOverlay::setCompassPosition(ui::Point origin) {
    ui::Rect frame = compass_->frame();
    frame.x = origin.x;
    frame.y = origin.y;
    compass_->setFrame(frame);
}

ui::Point CompassOverlay::getCompassPosition() const { return {compass_->frame().x, compass_->frame().y}; }

void CompassOverlay::showCompassView(bool show) {
    shown_ = show;
    // isShow reads shown_ for the overlay list, and the view's hidden flag is kept in step with
    // it.
    compass_->setHidden(!show);
}

}  // namespace sdk
