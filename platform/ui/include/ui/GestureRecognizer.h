// The base of gesture recognisers: a state machine fed by the touches of the
// view it is attached to (and of that view's subviews), calling its actions on
// each state change that matters.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/Geometry.h"
#include "ui/Touch.h"

namespace ui {

class View;
class GestureRecognizer;

// Numbered as the platform numbers them; Recognized is Ended.
enum class GestureState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
inline constexpr GestureState GestureStateRecognized = GestureState::Ended;

// Optional answers; the defaults allow everything except recognising together.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&, GestureRecognizer&) {
        return false;
    }
};

// Owned by the view it is attached to (or by whoever made it, while detached).
// Main thread only. Actions run with the recogniser as argument.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;

    void addTarget(Action action);
    void removeAllTargets() { actions_.clear(); }

    GestureState state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    // Disabling cancels a gesture in progress.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    void setDelegate(const std::shared_ptr<GestureRecognizerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }

    // Centroid of the current touches (of the last ones after they lifted).
    Point locationInView(const View* view) const;
    Point locationOfTouch(size_t index, const View* view) const;
    size_t numberOfTouches() const { return touches_.size(); }

    // Fed by the window.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to Possible after a gesture ended or failed.
    virtual void reset();
    // Discrete gestures go straight to Ended; continuous ones begin and change.
    virtual bool isContinuous() const { return false; }

    // Holds back recognising until `other` has failed, and fails when `other`
    // recognises: a single tap that waits for a double tap to fail.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);
    // Recognised, but waiting for the recogniser it requires to fail.
    bool isWaitingForOther() const { return deferred_.has_value(); }

    // Set by View::addGestureRecognizer.
    void setView(View* view) { view_ = view; }
    // Set by the window: another recogniser wins this touch sequence.
    void failBecauseOtherRecognized();
    // Whether the window lets this recogniser act now (delegate and view agree).
    bool mayBegin();
    bool canRecognizeWith(GestureRecognizer& other);

protected:
    // Moves the state and calls the actions for Began, Changed, Ended and Cancelled.
    void setState(GestureState state);
    const TouchSet& touches() const { return touches_; }
    void trackTouches(const TouchSet& touches);
    void forgetTouches(const TouchSet& touches);
    double startTime() const { return startTime_; }

private:
    void markFailed();
    void requiredOneFailed();
    void requiredOneRecognized();
    void tellDependents(bool failed);

    std::vector<Action> actions_;
    std::weak_ptr<GestureRecognizer> required_;
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
    std::optional<GestureState> deferred_;
    GestureState state_ = GestureState::Possible;
    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    TouchSet touches_;
    std::vector<std::weak_ptr<View>> touchedViews_;  // asked before beginning, even after the fingers lift
    Point lastCentroid_;
    double startTime_ = 0;
};

}  // namespace ui
