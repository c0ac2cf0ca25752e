/*
 * Shows one annotation's image on the map. It keeps the model, reuse identifier, selection, drag
 * and callout state in internal_, and keeps the untransformed frame origin in originPt_. Frame
 * changes go through setAnnotationFrame, so a new image can be re-centred on the same point. Touch
 * overrides track whether a touch stayed still before calling singleTapEnded, and handleSingleTap
 * posts a select notification and bounces the callout. The pan recognizer added by setDraggable
 * lifts the view, follows the finger, drops it, and posts notifications instead of calling the map
 * directly.
 */
#include "AnnotationSrc/TVQAnnotationView.h"

#include <cmath>
#include <numbers>

#include "AnnotationSrc/TVQActionPaopaoView.h"
#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "ui/Color.h"
#include "ui/Context.h"
#include "ui/Gestures.h"
#include "ui/Layer.h"
#include "ui/Screen.h"

namespace sdk {

namespace {

// A view picked up and released without moving ends 30 points above where it started (−50 + 20).
constexpr double kDragLift = 50;   // points a picked-up view rises
constexpr double kDragDrop = 20;   // points a dropped view settles
constexpr double kDragSeconds = 0.3;

void post(const char* name, const void* sender) {
    TVQNotificationCenter::sharedInstance().defaultCenter().post(name, sender);
}

// The bubble's bounce when a tap selects its view.
void bounce(TVQActionPaopaoView& bubble) {
    // A scale of the layer's transform, as the phone's "transform.scale" key path.
    auto animation = std::make_shared<ui::KeyframeAnimation>();
    animation->duration = 0.6;
    // Twelve scales paired with the twelve key times below: the bubble grows from zero, overshoots
    // to 1.2, and settles at 1.0 over 0.6 seconds.
    for (double v : {0.0, 1.15, 1.2, 0.85, 0.8, 1.05, 1.1, 0.98, 0.95, 1.02, 1.05, 1.0})
        animation->values.push_back(ui::AffineTransform::makeScale(v, v));
    animation->keyTimes = {0, 0.2, 0.3, 0.45, 0.5, 0.65, 0.7, 0.77, 0.8, 0.91, 0.94, 1.0};
    animation->keyPath = "transform";
    bubble.layer().addAnimation(animation, "paopaoAnimation");
}

}  // namespace

TVQAnnotationView::TVQAnnotationView(std::shared_ptr<TVQAnnotation> annotation, std::string reuseIdentifier)
    : ui::View(ui::Rect{}) {
    internal_.annotation = std::move(annotation);
    internal_.reuseIdentifier = std::move(reuseIdentifier);
    // Transparent and not opaque, so the image's clear pixels show the map beneath.
    setBackgroundColor(ui::Color::withRGB(1, 1, 1, 0));
    setOpaque(false);
}

TVQAnnotationView::~TVQAnnotationView() {
    // Drops the model before the loop removes every gesture recognizer, last first.
    internal_.annotation.reset();
    while (!gestureRecognizers().empty()) removeGestureRecognizer(gestureRecognizers().back().get());
}

void TVQAnnotationView::setAnnotationFrame(const ui::Rect& frame) {
    setFrame(frame);
    // setImage reads the centre from this origin, so setFrame calls made elsewhere do not move the
    // point a new image is centred on.
    originPt_ = frame.origin();
}

void TVQAnnotationView::setImage(ui::ImagePtr image) {
    // No image collapses the view to a zero frame at the origin.
    if (!image) {
        internal_.image = nullptr;
        setAnnotationFrame({0, 0, 0, 0});
        setNeedsDisplay();
        placingChanged();
        return;
    }
    // The scale is at least 1 and truncated: a 96-pixel-wide image on a 3x screen is 32 points
    // wide.
    const double s = std::max(1, int(ui::Screen::main().scale()));
    const double w = image->pixelWidth() / s, h = image->pixelHeight() / s;
    const ui::Rect old = frame();
    const ui::Point offset = internal_.centerOffset;
    // Keeps the centre, less the offset. With origin (100, 200), a 16×32 frame and offset (0,
    // −16), the centre is (108, 232), and a 20×40 image lands at (98, 196).
    const float cx = float(originPt_.x + old.width / 2 - offset.x);
    const float cy = float(originPt_.y + old.height / 2 - offset.y);
    const float x = float(cx - w / 2 + offset.x), y = float(cy - h / 2 + offset.y);
    // Any rotation or tilt is dropped until update3DView runs again.
    setTransform(ui::AffineTransform::identity());
    setAnnotationFrame({x, y, w, h});
    internal_.image = std::move(image);
    setNeedsDisplay();
    placingChanged();
}

void TVQAnnotationView::draw(ui::Context& context, const ui::Rect& rect) {
    // On whole pixels: a falling or dragged pin is copied, not filtered anew at every position.
    if (internal_.image) context.drawImageOnWholePixels(*internal_.image, rect);
}

void TVQAnnotationView::prepareForReuse() {
    // Clears the model, selection and callout, and leaves the image, frame and drag recognizer as
    // they are.
    internal_.annotation.reset();
    internal_.selected = false;
    internal_.paopaoView.reset();
}

void TVQAnnotationView::update3DView(float rotation, float overlook) {
    // No rotation or tilt restores the plain transform and leaves interaction untouched.
    if (std::fabs(rotation) + std::fabs(overlook) < 1e-6) {
        setTransform(ui::AffineTransform::identity());
        return;
    }
    setUserInteractionEnabled(true);
    // Degrees are turned into negated radians. A tilt of 60 scales the height by cos 60° = 0.5.
    const float turn = float(-rotation * std::numbers::pi / 180), tilt = float(-overlook * std::numbers::pi / 180);
    setTransform(ui::AffineTransform::makeRotation(turn).concat(ui::AffineTransform::makeScale(1, std::cos(tilt))));
}

void TVQAnnotationView::setDraggable(bool draggable) {
    internal_.draggable = draggable;
    // The old recognizer is always removed first, so repeated calls never stack recognizers, and
    // false leaves none.
    if (dragRecognizer_) removeGestureRecognizer(dragRecognizer_.get());
    dragRecognizer_.reset();
    if (!draggable) return;
    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    pan->setMinimumNumberOfTouches(1);
    pan->setMaximumNumberOfTouches(1);
    pan->addTarget([this](ui::GestureRecognizer& r) { handleSingleDrag(static_cast<ui::PanGestureRecognizer&>(r)); });
    dragRecognizer_ = pan;
    addGestureRecognizer(pan);
}

// --- touches ---

void TVQAnnotationView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    if (!handlesTouchesItself()) ui::View::touchesBegan(touches, event);
    // A tap candidate starts only while the view is enabled. Any move clears it, and an end while
    // it is still set calls singleTapEnded.
    if (internal_.enabled) internal_.singleTap = true;
}

void TVQAnnotationView::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
    if (!handlesTouchesItself()) ui::View::touchesMoved(touches, event);
    internal_.singleTap = false;
}

void TVQAnnotationView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    if (!handlesTouchesItself()) ui::View::touchesEnded(touches, event);
    if (internal_.enabled && internal_.singleTap) {
        singleTapEnded(touches);
        internal_.singleTap = false;
    }
}

void TVQAnnotationView::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) {
    if (!handlesTouchesItself()) ui::View::touchesCancelled(touches, event);
    if (internal_.enabled) internal_.singleTap = false;
}

void TVQAnnotationView::handleSingleTap() {
    // A second tap on a selected view neither posts nor bounces.
    if (!internal_.enabled || internal_.selected) return;
    post(kTVQNotificationSelectAnnotationView, this);
    if (internal_.paopaoView) bounce(*internal_.paopaoView);
}

void TVQAnnotationView::handleSingleDrag(ui::PanGestureRecognizer& pan) {
    if (!internal_.enabled) return;
    const auto moveBy = [this](double dx, double dy) {
        const ui::Rect f = frame();
        setAnnotationFrame({f.x + dx, f.y + dy, f.width, f.height});
    };
    const auto follow = [&] {
        // The translation is reset after each move, so every Changed event moves the view only by
        // the delta since the last one.
        const ui::Point t = pan.translationInView(superview());
        moveBy(t.x, t.y);
        pan.setTranslation({0, 0}, superview());
    };
    switch (pan.state()) {
        case ui::GestureState::Began:
            internal_.dragState = TVQAnnotationViewDragStateStarting;
            ui::View::animate(kDragSeconds, [&] { moveBy(0, -kDragLift); });
            post(kTVQNotificationClearPaopao, nullptr);
            break;
        case ui::GestureState::Changed:
            internal_.dragState = TVQAnnotationViewDragStateDragging;
            follow();
            break;
        case ui::GestureState::Ended:
            internal_.dragState = TVQAnnotationViewDragStateEnding;
            follow();
            ui::View::animate(kDragSeconds, [&] { moveBy(0, kDragDrop); });
            post(kTVQNotificationUptateAnnotationCoordinate, this);
            break;
        // A cancelled drag only records its state: the view stays lifted and no coordinate update
        // is posted.
        case ui::GestureState::Cancelled: internal_.dragState = TVQAnnotationViewDragStateCanceling; break;
        default: internal_.dragState = TVQAnnotationViewDragStateEnding; break;
    }
}

}  // namespace sdk
