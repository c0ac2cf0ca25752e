/*
 * Scrolls its content by moving its own bounds origin, which serves as the content offset. A pan
 * drags the offset, letting it stretch past the edges, and on release settle() hands it to
 * glide(), which eases toward a target on a 60 Hz repeating timer. glide() is shared by animated
 * offset changes, settling and inset changes, so one glide at a time owns glideFrom_, glideTo_ and
 * glideDone_, and stopMotion() cancels it without running its callback. A pinch scales the view
 * the delegate names for zooming and keeps the point under the fingers in place.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// A release projects the offset forward by velocity times this: at 1000 points per second the
// target lies 350 points ahead.
constexpr double kCoastFactor = 0.35;       // seconds of travel at release speed
constexpr double kCoastDuration = 0.5;
constexpr double kBounceDuration = 0.3;
// Slower releases coast nowhere; they only settle if the offset lies outside the edges or paging
// is on.
constexpr double kMinimumFlingSpeed = 50;   // points per second

}  // namespace

// The recognizers' callbacks capture this and cast back to the concrete recognizer type each one
// was created as.
ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<PanGestureRecognizer>(
        [this](GestureRecognizer& r) { handlePan(static_cast<PanGestureRecognizer&>(r)); });
    pinch_ = std::make_shared<PinchGestureRecognizer>(
        [this](GestureRecognizer& r) { handlePinch(static_cast<PinchGestureRecognizer&>(r)); });
    addGestureRecognizer(pan_);
    addGestureRecognizer(pinch_);
}

ScrollView::~ScrollView() = default;

void ScrollView::setScrollEnabled(bool on) {
    scrollEnabled_ = on;
    // Only panning is switched off; pinching still zooms.
    pan_->setEnabled(on);
}

// Insets let the offset go negative: a top inset of 20 allows y down to -20.
Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// Content 1000 high in a 400-high view with no bottom inset gives a maximum y of 600; content
// smaller than the view gives maximum equal to minimum, so there is no range to scroll.
Point ScrollView::maximumContentOffset() const {
    const Point lo = minimumContentOffset();
    const Size s = bounds().size();
    return {std::max(lo.x, contentSize_.width + contentInset_.right - s.width),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - s.height)};
}

Point ScrollView::clamped(Point p) const {
    const Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

// Past an edge only half the overshoot shows: a desired y of -40 with minimum 0 becomes -20.
Point ScrollView::rubberBanded(Point p) const {
    const Point lo = minimumContentOffset(), hi = maximumContentOffset();
    auto band = [](double v, double a, double b) {
        if (v < a) return a - (a - v) / 2;
        if (v > b) return b + (v - b) / 2;
        return v;
    };
    return {band(p.x, lo.x, hi.x), band(p.y, lo.y, hi.y)};
}

void ScrollView::setContentInset(const EdgeInsets& insets) {
    contentInset_ = insets;
    if (tracking_) return;   // the release settles within the new edges
    if (motionTimer_.isValid()) {
        // A glide under way (a bounce, a coast) ends inside the new edges, not where the old ones were.
        if (clamped(glideTo_) != glideTo_) glide(clamped(glideTo_), kBounceDuration, std::move(glideDone_));
        return;
    }
    // With nothing moving, an offset the new edges exclude is pulled inside at once, without
    // animation.
    if (clamped(contentOffset()) != contentOffset()) setContentOffset(clamped(contentOffset()));
}

void ScrollView::setContentOffset(Point offset) {
    const Rect b = bounds();
    // An unchanged offset returns early, so observers and the delegate hear only of real moves.
    if (offset == b.origin()) return;
    setBounds({offset.x, offset.y, b.width, b.height});
    contentOffsetDidChange();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated) return setContentOffset(offset);
    // Stopping first drops any pending settle callback, so a decelerating glide never reports its
    // end once replaced.
    stopMotion();
    glide(offset, kBounceDuration, [this] {
        if (auto d = delegate()) d->scrollViewDidEndScrollingAnimation(*this);
    });
}

void ScrollView::glide(Point target, double duration, std::function<void()> done) {
    glideFrom_ = contentOffset();
    glideTo_ = target;
    glideStart_ = foundation::RunLoop::current().clock().now();
    glideDuration_ = duration;
    glideDone_ = std::move(done);
    // The timer dies with this view, so the raw pointer never outlives it.
    motionTimer_ = foundation::RunLoop::current().addRepeatingTimer(1.0 / 60, [this] { glideStep(); });
}

void ScrollView::glideStep() {
    const double now = foundation::RunLoop::current().clock().now();
    // t is the elapsed fraction, capped at 1; a zero duration jumps straight to the target.
    const double t = glideDuration_ > 0 ? std::min(1.0, (now - glideStart_) / glideDuration_) : 1.0;
    // Halfway through the time (t = 0.5), eased is 0.75: three quarters of the distance is already
    // covered.
    const double eased = t * (2 - t);  // ease out
    setContentOffset({glideFrom_.x + (glideTo_.x - glideFrom_.x) * eased,
                      glideFrom_.y + (glideTo_.y - glideFrom_.y) * eased});
    if (t < 1) return;
    motionTimer_.invalidate();
    // The callback is moved out and the member cleared before it runs, so a callback that starts a
    // new glide keeps its own glideDone_.
    auto done = std::move(glideDone_);
    glideDone_ = nullptr;
    if (done) done();
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    const Rect b = bounds();
    Point target = b.origin();
    // Bottom edge is checked before top so a rect taller than the view shows its top: a view at y
    // 0 to 400 and a rect at 500 to 600 gives y 200.
    if (rect.maxY() > b.maxY()) target.y = rect.maxY() - b.height;
    if (rect.y < target.y) target.y = rect.y;
    if (rect.maxX() > b.maxX()) target.x = rect.maxX() - b.width;
    if (rect.x < target.x) target.x = rect.x;
    setContentOffset(clamped(target), animated);
}

void ScrollView::stopMotion() {
    motionTimer_.invalidate();
    glideDone_ = nullptr;
    decelerating_ = false;
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    switch (pan.state()) {
        case GestureState::Began: {
            // Any glide under way stops when a finger comes down, and Began falls through so the
            // first touch moves the offset too.
            stopMotion();
            tracking_ = dragging_ = true;
            panStartOffset_ = contentOffset();
            if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
            [[fallthrough]];
        }
        case GestureState::Changed: {
            // Translation is read in the superview because this view's own coordinates shift as it
            // scrolls; the offset is start minus total translation, not summed step by step.
            const Point moved = pan.translationInView(superview());
            const bool canScrollX = alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
            const bool canScrollY = alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
            Point desired = panStartOffset_;
            if (canScrollX) desired.x -= moved.x;
            if (canScrollY) desired.y -= moved.y;
            performWithoutAnimation([&] { setContentOffset(bounces_ ? rubberBanded(desired) : clamped(desired)); });
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled: {
            tracking_ = dragging_ = false;
            Point v = pan.velocityInView(superview());
            // Velocity is negated because dragging the finger down moves the offset toward smaller
            // y.
            v = {-v.x, -v.y};
            const bool outside = clamped(contentOffset()) != contentOffset();
            const bool fling = std::hypot(v.x, v.y) > kMinimumFlingSpeed;
            const bool willDecelerate = outside || fling || pagingEnabled_;
            if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
            // A slow release passes zero velocity, so settle only pulls back inside the edges or
            // snaps to a page.
            if (willDecelerate) settle(fling ? v : Point{});
            break;
        }
        default: break;
    }
}

void ScrollView::settle(Point velocity) {
    Point target = clamped({contentOffset().x + velocity.x * kCoastFactor, contentOffset().y + velocity.y * kCoastFactor});
    if (pagingEnabled_) {
        const Size page = bounds().size();
        // Paging rounds to the nearest multiple of the view size: width 320 and target x 500 give
        // round(1.5625) times 320, 640, then clamped.
        if (page.width > 0) target.x = std::round(target.x / page.width) * page.width;
        if (page.height > 0) target.y = std::round(target.y / page.height) * page.height;
        target = clamped(target);
    }
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    glide(target, velocity == Point{} ? kBounceDuration : kCoastDuration, [this] {
        decelerating_ = false;
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    });
}

void ScrollView::setZoomScale(double scale, bool animated) {
    (void)animated;
    // A maximum below the minimum is lifted to it; the scale is stored even when the delegate
    // names no content view.
    scale = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    zoomScale_ = scale;
    auto d = delegate();
    View* content = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!content) return;
    content->setTransform(AffineTransform::makeScale(scale, scale));
    const Rect f = content->frame();
    // Centering at half the scaled frame's size puts the content's top-left at the origin, and its
    // scaled size becomes the content size.
    content->setCenter({f.width / 2, f.height / 2});
    contentSize_ = f.size();
    d->scrollViewDidZoom(*this);
}

void ScrollView::handlePinch(PinchGestureRecognizer& pinch) {
    auto d = delegate();
    // Pinches do nothing without a delegate, a content view, or a range of scales to zoom through.
    if (!d || !d->viewForZoomingInScrollView(*this) || maximumZoomScale_ <= minimumZoomScale_) return;
    switch (pinch.state()) {
        case GestureState::Began:
            zooming_ = true;
            pinchStartScale_ = zoomScale_;
            // The anchor is kept in the content's own coordinates, so later scaling does not move
            // it there.
            pinchAnchor_ = d->viewForZoomingInScrollView(*this)->convertPointFrom(pinch.locationInView(this), this);
            [[fallthrough]];
        case GestureState::Changed: {
            // Scale is relative to the start: starting at 2 with a pinch of 1.5 asks for 3 before
            // clamping.
            setZoomScale(pinchStartScale_ * pinch.scale());
            // The content under the fingers when they came down stays under them, and the view
            // rests where content can be scrolled to.
            View* content = d->viewForZoomingInScrollView(*this);
            if (!content) break;
            const Point anchor = content->convertPointTo(pinchAnchor_, this), fingers = pinch.locationInView(this);
            const Point offset = contentOffset();
            setContentOffset(clamped({offset.x + anchor.x - fingers.x, offset.y + anchor.y - fingers.y}));
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled:
            zooming_ = false;
            d->scrollViewDidEndZooming(*this, d->viewForZoomingInScrollView(*this), zoomScale_);
            break;
        default: break;
    }
}

}  // namespace ui
