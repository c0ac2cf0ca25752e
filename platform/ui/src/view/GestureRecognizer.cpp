/*
 * Runs the gesture state machine shared by every recognizer kind. It tracks the touches it is
 * given and their window-space centroid, and it lets a start (Possible to Began, or Possible to
 * Ended) happen only after the delegate and each touched view agree. A start is also held back
 * while a recognizer it requires to fail is still Possible. Dependents are held weakly and told
 * when this one fails or starts, so they can replay or drop a held start. Each state change except
 * to Possible or Failed runs a copy of the registered actions in order.
 */
#include "ui/GestureRecognizer.h"

#include <algorithm>

#include "ui/View.h"

namespace ui {

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

// Disabling cancels a gesture in progress, which runs the actions with Cancelled, and then resets
// the recognizer to Possible with no touches.
void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) return;
    if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
    reset();
}

// Averages the tracked touches in window coordinates, for example (0,0) and (10,20) give (5,10),
// then converts once into the view. With no touches it returns the last stored centroid, so a
// location stays readable after the fingers lift.
Point GestureRecognizer::locationInView(const View* view) const {
    if (touches_.empty()) {
        if (!view) return lastCentroid_;
        return view->convertPointFrom(lastCentroid_, nullptr);
    }
    Point sum;
    for (auto& t : touches_) sum = sum + t->locationInView(nullptr);
    const Point centroid{sum.x / double(touches_.size()), sum.y / double(touches_.size())};
    if (!view) return centroid;
    return view->convertPointFrom(centroid, nullptr);
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
    if (index >= touches_.size()) return {};
    return touches_[index]->locationInView(view);
}

// Touches already tracked are skipped. Each new touch's view is kept weakly until reset, so
// mayBegin can ask it.
void GestureRecognizer::trackTouches(const TouchSet& touches) {
    for (auto& t : touches) {
        if (std::find(touches_.begin(), touches_.end(), t) != touches_.end()) continue;
        touches_.push_back(t);
        if (View* v = t->view()) touchedViews_.push_back(v->weak_from_this());
    }
    // The sizes match when this batch holds every tracked touch, as when it opens the gesture; a
    // finger added to a running gesture leaves the start time alone.
    if (!touches_.empty() && touches_.size() == touches.size()) startTime_ = touches.front()->timestamp();
    lastCentroid_ = locationInView(nullptr);
}

void GestureRecognizer::forgetTouches(const TouchSet& touches) {
    // The centroid is stored before the lifted touches are removed, so it still reflects where
    // they were.
    lastCentroid_ = locationInView(nullptr);
    for (auto& t : touches) touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) { trackTouches(touches); }
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) { lastCentroid_ = locationInView(nullptr); }
void GestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) { forgetTouches(touches); }
// Cancellation ends an active gesture as Cancelled and turns one not yet started into a failure.
void GestureRecognizer::touchesCancelled(const TouchSet& touches, const Event&) {
    forgetTouches(touches);
    if (state_ == GestureState::Began || state_ == GestureState::Changed)
        setState(GestureState::Cancelled);
    else if (state_ == GestureState::Possible)
        setState(GestureState::Failed);
}

// Runs no actions and tells no dependents; it only returns to Possible and drops touches and
// touched views.
void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    touches_.clear();
    touchedViews_.clear();
}

void GestureRecognizer::failBecauseOtherRecognized() {
    if (state_ == GestureState::Possible) markFailed();
}

// Null and self are ignored. A later call replaces the single required recognizer, while the other
// side keeps a weak link back so it can tell this one its outcome.
void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    required_ = other;
    other->dependents_.push_back(weak_from_this());
}

// Failing drops any held start, runs no actions, and tells dependents so they can replay their own
// held starts.
void GestureRecognizer::markFailed() {
    state_ = GestureState::Failed;
    deferred_.reset();
    tellDependents(true);
}

void GestureRecognizer::tellDependents(bool failed) {
    // Iterates a copy, so a callback that adds dependents cannot invalidate the loop.
    auto dependents = dependents_;
    for (auto& weak : dependents) {
        auto d = weak.lock();
        if (!d) continue;
        if (failed) d->requiredOneFailed();
        else d->requiredOneRecognized();
    }
}

// The held state is cleared before it is replayed through setState, which asks mayBegin and the
// required recognizer again.
void GestureRecognizer::requiredOneFailed() {
    if (!deferred_) return;
    const GestureState held = *deferred_;
    deferred_.reset();
    setState(held);
}

// Once the required recognizer starts, a start held for it is given up as a failure.
void GestureRecognizer::requiredOneRecognized() {
    if (deferred_) markFailed();
}

bool GestureRecognizer::mayBegin() {
    if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) return false;
    for (auto& weak : touchedViews_)
        if (auto v = weak.lock(); v && !v->gestureRecognizerShouldBegin(*this)) return false;
    return true;
}

bool GestureRecognizer::canRecognizeWith(GestureRecognizer& other) {
    if (auto d = delegate(); d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(*this, other)) return true;
    if (auto d = other.delegate(); d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(other, *this)) return true;
    return false;
}

// Only the first step out of Possible into Began or Ended counts as starting; Changed, Cancelled
// and later steps skip the checks.
void GestureRecognizer::setState(GestureState state) {
    const bool starting = state_ == GestureState::Possible &&
                          (state == GestureState::Began || state == GestureState::Ended);
    if (starting && !mayBegin()) return markFailed();
    if (starting) {
        auto required = required_.lock();
        // A disabled or already decided required recognizer does not hold the start back.
        if (required && required->enabled_ && required->state_ == GestureState::Possible) {
            deferred_ = state;
            return;
        }
    }
    // Failure goes through markFailed, so no actions run for it.
    if (state == GestureState::Failed) return markFailed();
    state_ = state;
    if (state == GestureState::Possible) return;
    // Dependents are told only on the start, so they fail any start they were holding.
    if (starting) tellDependents(false);
    auto keep = weak_from_this().lock();  // an action may detach this recogniser
    // A copy, so an action that adds targets does not disturb the loop.
    auto actions = actions_;
    for (auto& a : actions) a(*this);
}

}  // namespace ui
