/*
 * Builds tap, pan, swipe, long-press, pinch and rotation recognizers on the shared base. Each
 * touch override first calls the base so the touch list and centroid are current, then decides the
 * next state from counts, distances and times measured in window coordinates. Tap and long press
 * schedule delayed run-loop tasks that they cancel on new input or reset; those tasks hold the
 * recognizer weakly and check it is still Possible before acting. Pinch and rotation derive a
 * measure from the first two touches and pass it to follow, which sets the velocity and moves to
 * Began or Changed.
 */
#include "ui/Gestures.h"

#include <cmath>

#include "ui/View.h"

namespace ui {
namespace {

// Distance the centroid must travel from its start before a pan may begin.
constexpr double kPanHysteresis = 10;
// Distance along an allowed direction that completes a swipe; travelling as far in no allowed
// direction fails it.
constexpr double kSwipeDistance = 50;
// Longest time, measured against the gesture's start time, a swipe may take before it fails.
constexpr double kSwipeTime = 0.5;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
bool active(GestureState s) { return s == GestureState::Began || s == GestureState::Changed; }

}  // namespace

// --- tap ---

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    // A new finger cancels the pending give-up, so the next tap of a multi-tap continues the same
    // gesture.
    giveUp_.cancel();
    GestureRecognizer::touchesBegan(touches, event);
    if (int(numberOfTouches()) > fingers_) return setState(GestureState::Failed);
    // Each touchesBegan moves the reference point, including one for a later finger.
    start_ = locationInView(nullptr);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (distance(locationInView(nullptr), start_) > kTapSlop) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    // Both values are read before the base removes the lifted touches; the tap count comes from
    // the first lifted touch.
    const int fingersDown = int(numberOfTouches());
    const int taps = touches.empty() ? 0 : touches.front()->tapCount();
    GestureRecognizer::touchesEnded(touches, event);
    // Nothing is decided until every finger is up, and a recognizer that has already left Possible
    // ignores the lift.
    if (state() != GestureState::Possible || numberOfTouches() > 0) return;
    // This counts the fingers down just before the final lift, so for two fingers both must lift
    // in the same event.
    if (fingersDown < fingers_) return setState(GestureState::Failed);
    // A discrete tap goes straight from Possible to Ended, which passes the start checks in
    // setState.
    if (taps == taps_) return setState(GestureState::Ended);
    if (taps > taps_) return setState(GestureState::Failed);
    // Fewer taps than needed: wait kTapInterval for another; if none comes while the recognizer is
    // idle and still Possible, it fails and resets.
    auto weak = weak_from_this();
    giveUp_ = foundation::RunLoop::current().postDelayed(kTapInterval, [weak] {
        auto self = weak.lock();
        if (!self || self->state() != GestureState::Possible || self->numberOfTouches() > 0) return;
        static_cast<TapGestureRecognizer&>(*self).setState(GestureState::Failed);
        self->reset();
    });
}

// --- pan ---

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesBegan(touches, event);
    // Too many fingers fail a pan only before it begins.
    if (numberOfTouches() > maxTouches_ && state() == GestureState::Possible) return setState(GestureState::Failed);
    startWindow_ = locationInView(nullptr);
    // Each touchesBegan restarts the start point and the velocity samples from the current
    // centroid.
    samples_.clear();
    samples_.push_back({event.timestamp, startWindow_});
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    const Point now = locationInView(nullptr);
    samples_.push_back({event.timestamp, now});
    while (samples_.size() > 2 && event.timestamp - samples_.front().time > 0.1) samples_.pop_front();
    if (state() == GestureState::Possible) {
        // Begins once enough fingers are down and the centroid is at least kPanHysteresis from the
        // start; the start is not moved, so the translation includes that travel.
        if (numberOfTouches() < minTouches_ || distance(now, startWindow_) < kPanHysteresis) return;
        setState(GestureState::Began);
    } else if (active(state())) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesEnded(touches, event);
    // The pan goes on while at least minTouches_ fingers remain; otherwise it ends if active or
    // fails if it never began.
    if (numberOfTouches() > 0 && numberOfTouches() >= minTouches_) return;
    if (active(state())) setState(GestureState::Ended);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    samples_.clear();
}

Point PanGestureRecognizer::translationInView(const View* view) const {
    const Point now = locationInView(nullptr);
    // Converting both endpoints into the view, rather than the difference, keeps the view's own
    // offset and transform out of the result.
    if (!view) return now - startWindow_;
    return view->convertPointFrom(now, nullptr) - view->convertPointFrom(startWindow_, nullptr);
}

// Moves the start point so translationInView returns the given value now. Example: centroid
// (100,50) with translation (0,0) puts the start at (100,50).
void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    const Point now = locationInView(nullptr);
    if (!view) {
        startWindow_ = now - translation;
        return;
    }
    const Point local = view->convertPointFrom(now, nullptr) - translation;
    startWindow_ = view->convertPointTo(local, nullptr);
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
    if (samples_.size() < 2) return {};
    const Sample& a = samples_.front();
    const Sample& b = samples_.back();
    const double dt = b.time - a.time;
    if (dt <= 0) return {};
    Point pa = a.window, pb = b.window;
    if (view) {
        pa = view->convertPointFrom(pa, nullptr);
        pb = view->convertPointFrom(pb, nullptr);
    }
    return {(pb.x - pa.x) / dt, (pb.y - pa.y) / dt};
}

// --- swipe ---

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesBegan(touches, event);
    if (int(numberOfTouches()) > fingers_) return setState(GestureState::Failed);
    start_ = locationInView(nullptr);
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (state() != GestureState::Possible) return;
    // Only a swipe still Possible is judged, and it fails once more than kSwipeTime has passed
    // since the touches began.
    if (event.timestamp - startTime() > kSwipeTime) return setState(GestureState::Failed);
    // Movement counts only while exactly the required number of fingers is down.
    if (int(numberOfTouches()) != fingers_) return;
    const Point d = locationInView(nullptr) - start_;
    struct Axis { unsigned bit; double along; double across; };
    // For each direction, along is the travel in that direction and across the travel
    // perpendicular to it.
    const Axis axes[] = {{SwipeDirectionRight, d.x, d.y}, {SwipeDirectionLeft, -d.x, d.y},
                         {SwipeDirectionDown, d.y, d.x}, {SwipeDirectionUp, -d.y, d.x}};
    for (const Axis& a : axes) {
        if (!(direction_ & a.bit) || a.along < kSwipeDistance) continue;
        // An allowed direction completes when its travel reaches kSwipeDistance and the sideways
        // drift is under half of it. Example: d=(60,20) ends as Right; d=(60,40) is too diagonal.
        if (std::fabs(a.across) < a.along / 2) return setState(GestureState::Ended);
    }
    // Travel that reaches the distance without matching an allowed direction fails, as (60,40)
    // does.
    if (std::max(std::fabs(d.x), std::fabs(d.y)) >= kSwipeDistance) setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesEnded(touches, event);
    // Lifting every finger before the swipe completes fails it.
    if (state() == GestureState::Possible && numberOfTouches() == 0) setState(GestureState::Failed);
}

// --- long press ---

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesBegan(touches, event);
    // Once the recognizer has left Possible, new fingers do not restart the timer.
    if (state() != GestureState::Possible) return;
    start_ = locationInView(nullptr);
    // Each new finger restarts the press timer from now and moves the reference point.
    timer_.cancel();
    auto weak = weak_from_this();
    timer_ = foundation::RunLoop::current().postDelayed(minimumDuration_, [weak] {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        // The timer begins the press only if it is still Possible and some finger is down.
        if (self && self->state() == GestureState::Possible && self->numberOfTouches() > 0)
            self->setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (state() == GestureState::Possible) {
        // Drifting past allowableMovement_ before the press begins cancels the timer and fails.
        if (distance(locationInView(nullptr), start_) > allowableMovement_) {
            timer_.cancel();
            setState(GestureState::Failed);
        }
    } else if (active(state())) {
        // Once begun, every move reports Changed; movement no longer fails the press.
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesEnded(touches, event);
    // Decided only when the last finger lifts: an active press ends, one not yet begun fails.
    if (numberOfTouches() > 0) return;
    timer_.cancel();
    if (active(state())) setState(GestureState::Ended);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event) {
    // The timer is cancelled first, so it cannot begin the press after the base cancels or fails
    // it.
    timer_.cancel();
    GestureRecognizer::touchesCancelled(touches, event);
}

void LongPressGestureRecognizer::reset() {
    timer_.cancel();
    GestureRecognizer::reset();
}

// --- two fingers ---

void TwoFingerGestureRecognizer::follow(double& measure, double next, double timestamp) {
    const double dt = timestamp - lastTime_;
    velocity_ = dt > 0 ? (next - measure) / dt : 0;
    lastTime_ = timestamp;
    if (state() == GestureState::Possible) {
        if (next == measure) return;
        measure = next;
        setState(GestureState::Began);
    } else if (active(state())) {
        measure = next;
        setState(GestureState::Changed);
    }
}

void TwoFingerGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesEnded(touches, event);
    // The gesture continues while two or more fingers remain. Dropping below two ends an active
    // gesture, but one that never began fails only after every finger is up.
    if (numberOfTouches() >= 2) return;
    if (active(state())) setState(GestureState::Ended);
    else if (state() == GestureState::Possible && numberOfTouches() == 0) setState(GestureState::Failed);
}

void TwoFingerGestureRecognizer::reset() {
    GestureRecognizer::reset();
    velocity_ = 0;
}

// --- pinch ---

double PinchGestureRecognizer::spread() const {
    // Distance between the first two touches, or 0 with fewer than two.
    if (numberOfTouches() < 2) return 0;
    return distance(locationOfTouch(0, nullptr), locationOfTouch(1, nullptr));
}

void PinchGestureRecognizer::setScale(double s) {
    scale_ = s;
    // Rebases the start spread so the current spread maps to s. Example: spread 200 with s=2 gives
    // start 100, so a spread of 300 later reads as scale 3.
    if (spread() > 0) startSpread_ = spread() / s;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    TwoFingerGestureRecognizer::touchesBegan(touches, event);
    if (numberOfTouches() == 2) {
        // Dividing by the current scale lets a scale set before the fingers land carry on, instead
        // of jumping back to 1.
        startSpread_ = spread() / scale_;
        startFollowing(event.timestamp);
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    TwoFingerGestureRecognizer::touchesMoved(touches, event);
    // A zero start spread, such as two touches at one point, is skipped to avoid dividing by zero.
    if (numberOfTouches() < 2 || startSpread_ <= 0) return;
    follow(scale_, spread() / startSpread_, event.timestamp);
}

void PinchGestureRecognizer::reset() {
    TwoFingerGestureRecognizer::reset();
    scale_ = 1;
    startSpread_ = 0;
}

// --- rotation ---

double RotationGestureRecognizer::angle() const {
    // Direction in radians from touch 0 to touch 1, in window coordinates.
    const Point a = locationOfTouch(0, nullptr), b = locationOfTouch(1, nullptr);
    return std::atan2(b.y - a.y, b.x - a.x);
}

void RotationGestureRecognizer::setRotation(double r) {
    rotation_ = r;
    // Rebases the start angle so the current finger angle maps to r; with fewer than two touches
    // only the value changes.
    if (numberOfTouches() >= 2) startAngle_ = angle() - r;
}

void RotationGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    TwoFingerGestureRecognizer::touchesBegan(touches, event);
    if (numberOfTouches() == 2) {
        startAngle_ = angle() - rotation_;
        startFollowing(event.timestamp);
    }
}

void RotationGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    TwoFingerGestureRecognizer::touchesMoved(touches, event);
    if (numberOfTouches() < 2) return;
    // Wrapped into [-π, π] so crossing the atan2 seam does not jump. Example: angle 3.0 with start
    // -3.0 gives 6.0, wrapped to about -0.28.
    double next = angle() - startAngle_;
    while (next > M_PI) next -= 2 * M_PI;
    while (next < -M_PI) next += 2 * M_PI;
    follow(rotation_, next, event.timestamp);
}

void RotationGestureRecognizer::reset() {
    TwoFingerGestureRecognizer::reset();
    rotation_ = 0;
    startAngle_ = 0;
}

}  // namespace ui
