/*
 * Serves as the top of the view tree: it tracks one key window in a static, installs the root
 * controller's view at the bottom of its subviews, rotates by swapping frame width and height, and
 * turns finger events into Touch objects. beginTouch hit-tests and gathers enabled gesture
 * recognisers from the hit view up to the root. dispatch then gives each touch to those
 * recognisers first, which may block or fail each other, and then to the hit view, unless a
 * recogniser has cancelled the touch for it. Tap counts come from the time and distance to the
 * last finger that lifted.
 */
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

#include <foundation/NotificationCenter.h>

#include "ui/AlertPanel.h"
#include "ui/Application.h"
#include "ui/Gestures.h"
#include "ui/Keyboard.h"
#include "view/Animator.h"

namespace ui {
namespace {

// Returns a reference so the static pointer can be both set and cleared.
Window*& currentKeyWindow() {
    static Window* w = nullptr;
    return w;
}

constexpr double kMultiTapInterval = TapGestureRecognizer::kTapInterval;
// The largest distance, in window points, between successive taps that still count as repeats.
constexpr double kMultiTapDistance = 20;
// A finger that wanders farther than a tap recogniser's slop, or stays down longer than a
// long press takes to begin, is no longer tapping: its tap count falls to 0.
constexpr double kTapSlop = TapGestureRecognizer::kTapSlop;
constexpr double kTapHoldLimit = LongPressGestureRecognizer::kDefaultMinimumPressDuration;

void endTapWhenNoLongerTapping(Touch& touch) {
    // Passing no view gives the window coordinates.
    const Point start = touch.startLocationInWindow(), now = touch.locationInView(nullptr);
    if (std::hypot(now.x - start.x, now.y - start.y) > kTapSlop ||
        touch.timestamp() - touch.startTimestamp() > kTapHoldLimit)
        touch.setTapCount(0);
}

}  // namespace

Window::Window(const Rect& frame) : View(frame) {}

Window::~Window() {
    // Cleared so keyWindow stops returning this window once it is destroyed.
    if (currentKeyWindow() == this) currentKeyWindow() = nullptr;
}

Window* Window::keyWindow() { return currentKeyWindow(); }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // Setting the same controller again does nothing. The old root disappears completely, without
    // animation, before the new one begins to appear.
    if (controller == root_) return;
    auto old = std::move(root_);
    if (old) {
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view().removeFromSuperview();
        old->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (!root_) return;
    root_->beginAppearanceTransition(true, false);
    View& v = root_->view();
    // The root view fills the window and stretches with it, so a rotation's frame swap resizes it.
    v.setFrame(bounds());
    v.setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Index 0 keeps presented views and alerts above the root.
    insertSubview(root_->viewPointer(), 0);
    root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    // Any earlier key window simply stops being the key window; nothing is called on it.
    currentKeyWindow() = this;
    setHidden(false);
}

std::vector<ViewController*> Window::presentedControllers() const {
    // A presented view lies on the window itself, over everything presented before it.
    std::vector<ViewController*> out;
    // Subviews whose controller has a presenter, in back-to-front order.
    for (auto& v : subviews())
        if (ViewController* c = v->owningViewController(); c && c->presentingViewController()) out.push_back(c);
    return out;
}

size_t Window::subviewsUnderKeyboard() const {
    const auto& views = subviews();
    // The index of the first AlertPanel, or the subview count if there is none; the subviews
    // before it lie under the keyboard.
    const auto firstAlert = std::find_if(views.begin(), views.end(),
                                         [](auto& v) { return dynamic_cast<const AlertPanel*>(v.get()) != nullptr; });
    return size_t(firstAlert - views.begin());
}

View* Window::hitTest(Point point, const Event* event) {
    // A touch inside the visible keyboard reaches only alerts and the views above the first one.
    // Example: with subviews [root, presented, alert], only the alert at index 2 is tested.
    if (!Keyboard::isVisible() || !Keyboard::frame().contains(point)) return View::hitTest(point, event);
    if (refusesTouchAt(point, event)) return nullptr;
    return hitTestSubviews(point, event, subviewsUnderKeyboard());
}

namespace {
bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}
}  // namespace

bool Window::rotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) {
    if (orientation == orientation_ || orientation == InterfaceOrientation::Unknown || !root_) return false;
    // Each orientation is a bit at its enum value in the supported mask.
    const unsigned mask = 1u << unsigned(orientation);
    if (!root_->shouldAutorotate() || !(root_->supportedInterfaceOrientations() & mask)) return false;
    const InterfaceOrientation from = orientation_;
    orientation_ = orientation;
    root_->willAnimateRotationToInterfaceOrientation(orientation, duration);
    // Only a change between portrait and landscape swaps the size, for example 320x480 into
    // 480x320; left to right keeps it.
    if (isLandscape(from) != isLandscape(orientation)) {
        const Rect f = frame();
        setFrame({f.x, f.y, f.height, f.width});
    }
    root_->didRotateFromInterfaceOrientation(from);
    // Posted after the root's did-rotate call, with the application as the object.
    foundation::NotificationCenter::defaultCenter().post(kApplicationDidChangeStatusBarOrientationNotification,
                                                         &Application::shared());
    return true;
}

// --- touches ---

void Window::beginTouch(int finger, Point location) {
    // A second begin for a finger that is already down counts as a move.
    if (fingers_.count(finger)) return moveTouch(finger, location);
    const double now = animator::now();
    auto touch = std::make_shared<Touch>(this, location, now);
    // Example: a touch that starts within the multi-tap interval of the last lift and 10 points
    // from it gets the last count plus one; otherwise it gets 1.
    const bool repeat = now - lastTapTime_ <= kMultiTapInterval &&
                        std::hypot(location.x - lastTapPoint_.x, location.y - lastTapPoint_.y) <= kMultiTapDistance;
    touch->setTapCount(repeat ? lastTapCount_ + 1 : 1);
    // Layout runs first so the hit test sees current frames.
    layoutIfNeeded();
    Event probe{now, {}};
    if (View* hit = hitTest(location, &probe)) {
        // The lock is empty when the hit view is not owned by a shared_ptr, and then the touch has
        // no view.
        touch->setView(hit->weak_from_this().lock());
        // A new sequence starts when no other finger is down.
        const bool newSequence = fingers_.empty();
        // Recognisers are gathered from the hit view up to the root, deepest first, and within one
        // view in list order; a delegate may turn the touch away.
        for (View* v = hit; v; v = v->superview())
            for (auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled()) continue;
                // A recogniser that finished after the last fingers lifted starts afresh.
                const GestureState s = r->state();
                if (newSequence && !r->isWaitingForOther() &&
                    (s == GestureState::Ended || s == GestureState::Failed || s == GestureState::Cancelled))
                    r->reset();
                if (auto d = r->delegate(); d && !d->shouldReceiveTouch(*r, *touch)) continue;
                touch->recognizers().push_back(r);
            }
    }
    // The touch is stored and dispatched even when the hit test found nothing.
    fingers_[finger] = touch;
    dispatch(TouchPhase::Began, touch);
}

void Window::moveTouch(int finger, Point location) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    it->second->moveTo(location, TouchPhase::Moved, animator::now());
    // A touch that wandered or was held too long loses its tap count.
    endTapWhenNoLongerTapping(*it->second);
    dispatch(TouchPhase::Moved, it->second);
}

void Window::endTouch(int finger, Point location) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    auto touch = it->second;
    touch->moveTo(location, TouchPhase::Ended, animator::now());
    endTapWhenNoLongerTapping(*touch);
    // A count of 0 is recorded too, so the next repeat touch counts 1.
    lastTapTime_ = touch->timestamp();
    lastTapPoint_ = location;
    lastTapCount_ = touch->tapCount();
    dispatch(TouchPhase::Ended, touch);
}

void Window::cancelTouch(int finger) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    auto touch = it->second;
    // Cancelling keeps the current location.
    touch->moveTo(touch->locationInView(nullptr), TouchPhase::Cancelled, animator::now());
    dispatch(TouchPhase::Cancelled, touch);
}

void Window::dispatch(TouchPhase phase, const std::shared_ptr<Touch>& touch) {
    Event event{touch->timestamp(), {}};
    // allTouches lists every finger still down, this one included.
    for (auto& [id, t] : fingers_) event.allTouches.push_back(t);
    const TouchSet set{touch};

    // Recognisers see the touch first, deepest view first.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    // Recognisers that no longer exist are skipped.
    for (auto& w : touch->recognizers())
        if (auto r = w.lock()) recognizers.push_back(r);
    for (auto& r : recognizers) {
        const GestureState before = r->state();
        // Failed, cancelled and ended discrete recognisers see no more of the touch; an ended
        // continuous one still does.
        if (before == GestureState::Failed || before == GestureState::Cancelled ||
            (before == GestureState::Ended && !r->isContinuous()))
            continue;
        if (before == GestureState::Possible) {
            // One recogniser at a time owns a touch, unless both agree to share it.
            bool blocked = false;
            for (auto& other : recognizers) {
                if (other == r) continue;
                const GestureState s = other->state();
                // A recogniser owns the touch once it has begun or changed, or, if discrete,
                // ended.
                const bool owns = s == GestureState::Began || s == GestureState::Changed ||
                                  (s == GestureState::Ended && !other->isContinuous());
                if (owns && !r->canRecognizeWith(*other)) blocked = true;
            }
            if (blocked) {
                r->failBecauseOtherRecognized();
                continue;
            }
        }
        switch (phase) {
            case TouchPhase::Began: r->touchesBegan(set, event); break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: r->touchesMoved(set, event); break;
            case TouchPhase::Ended: r->touchesEnded(set, event); break;
            case TouchPhase::Cancelled: r->touchesCancelled(set, event); break;
        }
        const GestureState after = r->state();
        // Recognition means moving from Possible to Began or Ended in this call. Every other
        // recogniser still possible that cannot share with it then fails.
        const bool recognized = before == GestureState::Possible &&
                                (after == GestureState::Began || after == GestureState::Ended);
        if (!recognized) continue;
        // Recognisers earlier in the list that were already asked this turn fail here too.
        for (auto& other : recognizers)
            if (other != r && other->state() == GestureState::Possible && !r->canRecognizeWith(*other))
                other->failBecauseOtherRecognized();
        const bool alreadyCancelled =
            std::any_of(cancelledForView_.begin(), cancelledForView_.end(), [&](auto& w) { return w.lock() == touch; });
        // Only the first cancelling recogniser cancels the touch for the hit view; the list entry
        // also keeps the view from getting any later phase of it.
        if (r->cancelsTouchesInView() && !alreadyCancelled) {
            cancelledForView_.push_back(touch);
            if (View* v = touch->view()) {
                auto keep = v->weak_from_this().lock();
                v->touchesCancelled(set, event);
            }
        }
    }

    const bool cancelled =
        std::any_of(cancelledForView_.begin(), cancelledForView_.end(), [&](auto& w) { return w.lock() == touch; });
    if (!cancelled) {
        if (View* v = touch->view()) {
            auto keep = v->weak_from_this().lock();
            switch (phase) {
                case TouchPhase::Began: v->touchesBegan(set, event); break;
                case TouchPhase::Moved:
                case TouchPhase::Stationary: v->touchesMoved(set, event); break;
                case TouchPhase::Ended: v->touchesEnded(set, event); break;
                case TouchPhase::Cancelled: v->touchesCancelled(set, event); break;
            }
        }
    }

    // Only an ended or cancelled touch is cleaned up.
    if (phase != TouchPhase::Ended && phase != TouchPhase::Cancelled) return;
    for (auto it = fingers_.begin(); it != fingers_.end(); ++it)
        if (it->second == touch) {
            fingers_.erase(it);
            break;
        }
    // Drops this touch's entry along with any whose touch has expired.
    std::erase_if(cancelledForView_, [&](auto& w) { auto t = w.lock(); return !t || t == touch; });
    if (!fingers_.empty()) return;
    // Every finger is up: recognisers start afresh with the next touch.
    for (auto& r : recognizers)
        if (!r->isWaitingForOther()) r->reset();
}

}  // namespace ui
