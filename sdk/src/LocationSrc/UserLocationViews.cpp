/*
 * Builds the three views of the user's own position. The location icon starts as an enabled
 * annotation view, in 2D and 3D, with the centre-point image and a callout, and on a tap it checks
 * the touch against its image's square. The accuracy circle fills and then strokes one ellipse
 * inside its rect, and it takes the map's turn and tilt as its transform. The phone icon steps
 * through its animation images on a repeating main-loop timer, whose callback holds only a weak
 * reference and does nothing once the view is gone.
 */
#include "LocationSrc/UserLocationViews.h"

#include <algorithm>
#include <cmath>

#include "AnnotationSrc/StretchImageUtil.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "MapViewSrc/FlatTransform.h"
#include "ui/Context.h"
#include "ui/Screen.h"
#include "ui/Touch.h"

namespace sdk {

LocationView::LocationView(std::shared_ptr<TVQAnnotation> fix) : TVQAnnotationView(std::move(fix), "") {
    setEnabled(true);
    setEnabled3D(true);
    setImage(BundleUtil::getImageSource("icon_center_point"));
    setCanShowCallout(true);
}

// An empty touch set neither selects the icon nor clears the callout.
void LocationView::singleTapEnded(const ui::TouchSet& touches) {
    if (touches.empty()) return;
    // In the frame's box, where the image's square is centred: the corners of a turned icon stick
    // out of it.
    const ui::Rect box = frame();
    const ui::Point at = touches.front()->locationInView(superview());
    const ui::Point p{at.x - box.x, at.y - box.y};
    // The image's side in points, as setImage sizes the view to it.
    const double side = image() ? image()->pixelWidth() / double(std::max(1, int(ui::Screen::main().scale()))) : 0;
    // The square is centred in the frame: a frame 28 wide with a side of 20 gives an inset of 4,
    // so the square is {4, 4, 20, 20}. When the inset is 0 or less, every tap selects the icon.
    const double inset = (box.width - side) * 0.5;
    if (inset > 0 && !ui::Rect{inset, inset, side, side}.contains(p))
        TVQNotificationCenter::sharedInstance().defaultCenter().post(kTVQNotificationClearPaopao, nullptr);
    else
        handleSingleTap();
}

SingleCircleView::SingleCircleView(const ui::Rect& frame) : ui::View(frame) { setBackgroundColor(std::nullopt); }

void SingleCircleView::draw(ui::Context& context, const ui::Rect& rect) {
    // A rect wider than 4 gets a 2-point margin on each side, so (0, 0, 100, 100) draws in (2, 2,
    // 96, 96). A narrower rect draws in a square of its width at the origin.
    const ui::Rect ellipse =
        rect.width > 4.0 ? ui::Rect{rect.x + 2.0, rect.y + 2.0, rect.width - 4.0, rect.height - 4.0}
                         : ui::Rect{0, 0, rect.width, rect.width};
    context.setFillColor(ui::Color::withRGB(0.73, 0.9, 1.0, 0.47));
    context.setStrokeColor(ui::Color::withRGB(0.463, 0.635, 0.86, 1.0));
    context.setLineWidth(1.6);
    context.beginPath();
    context.addEllipse(ellipse);
    context.fillPath();
    context.beginPath();
    context.addEllipse(ellipse);
    context.strokePath();
}

void SingleCircleView::update3DView(float rotation, float overlook) {
    // When the summed absolute degrees are below 1e-06, the circle lies flat, and user interaction
    // is left as it was.
    if (std::fabs(rotation) + std::fabs(overlook) < 1e-06) {
        setTransform(ui::AffineTransform::identity());
        return;
    }
    setUserInteractionEnabled(true);
    // Both angles are negated and passed through mapRadians, and the turn is applied before the
    // tilt.
    setTransform(turnThenTilt(-mapRadians(rotation), -mapRadians(overlook)));
}

PhoneIconView::PhoneIconView() {
    wheel_ = std::make_shared<ui::ImageView>(BundleUtil::getImageSource("direction_wheel"));
    wheel_->sizeToFit();
    wheel_->setTag(kWheelTag);
    addSubview(wheel_);
}

void PhoneIconView::setAnimationImages(std::vector<ui::ImagePtr> images) {
    animationImages_ = std::move(images);
    // An image that is already set stays until startAnimating shows the first frame.
    if (!image() && !animationImages_.empty()) setImage(animationImages_.front());
}

void PhoneIconView::showFrame(size_t index) {
    if (animationImages_.empty()) return;
    // frame_ keeps the index that was actually shown, so the timer's frame_ + 1 cycles 0, 1, 2, 0
    // with three images.
    frame_ = index % animationImages_.size();
    setImage(animationImages_[frame_]);
}

void PhoneIconView::startAnimating() {
    animating_ = true;
    // timer_ is cleared before any new timer is made, and frame 0 is shown even when no timer
    // follows.
    timer_ = {};
    showFrame(0);
    // With fewer than two images or a duration of 0 or less, the first frame stays and animating_
    // remains true.
    if (animationImages_.size() < 2 || animationDuration_ <= 0) return;
    std::weak_ptr<ui::View> self = shared_from_this();
    // Each frame lasts the duration over the image count: 1.2 s over three images gives 0.4 s per
    // frame.
    timer_ = foundation::RunLoop::main().addRepeatingTimer(animationDuration_ / double(animationImages_.size()), [self] {
        if (auto view = self.lock()) {
            auto& phone = static_cast<PhoneIconView&>(*view);
            phone.showFrame(phone.frame_ + 1);
        }
    });
}

void PhoneIconView::stopAnimating() {
    // The frame that is showing stays on screen.
    animating_ = false;
    timer_ = {};
}

}  // namespace sdk
