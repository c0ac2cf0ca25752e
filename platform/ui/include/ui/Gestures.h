// The concrete recognisers: tap, pan, swipe, long press, pinch and rotation.
#pragma once

#include <deque>

#include <foundation/RunLoop.h>

#include "ui/GestureRecognizer.h"

namespace ui {

// Recognised when the fingers lift within 10 points of where they came down,
// after the required number of taps.
class TapGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n; }
    int numberOfTouchesRequired() const { return fingers_; }
    void setNumberOfTouchesRequired(int n) { fingers_ = n; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    // The longest pause between the taps of a multiple tap.
    static constexpr double kTapInterval = 0.35;
    // How far a finger may wander and still tap.
    static constexpr double kTapSlop = 10;

private:
    int taps_ = 1;
    int fingers_ = 1;
    Point start_;
    foundation::TaskToken giveUp_;  // fails a multiple tap whose next tap does not come
};

// Begins once the fingers moved 10 points, changes with every move, ends when
// they lift. Translation is measured from where the fingers came down.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    bool isContinuous() const override { return true; }
    size_t minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(size_t n) { minTouches_ = n; }
    size_t maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(size_t n) { maxTouches_ = n; }

    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second over the last tenth of a second of movement.
    Point velocityInView(const View* view) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    struct Sample { double time; Point window; };
    size_t minTouches_ = 1;
    size_t maxTouches_ = 1000;
    Point startWindow_;      // window coordinates of the translation's origin
    std::deque<Sample> samples_;
};

enum SwipeDirection : unsigned { SwipeDirectionRight = 1, SwipeDirectionLeft = 2, SwipeDirectionUp = 4, SwipeDirectionDown = 8 };

// Recognised when the fingers travel 50 points in an allowed direction within
// half a second, drifting sideways by less than half of that.
class SwipeGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }
    int numberOfTouchesRequired() const { return fingers_; }
    void setNumberOfTouchesRequired(int n) { fingers_ = n; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    unsigned direction_ = SwipeDirectionRight;
    int fingers_ = 1;
    Point start_;
};

// Begins when the fingers stayed down for the minimum duration (on the run
// loop's clock) without moving more than the allowable movement.
class LongPressGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    bool isContinuous() const override { return true; }
    double minimumPressDuration() const { return minimumDuration_; }
    void setMinimumPressDuration(double s) { minimumDuration_ = s; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

    static constexpr double kDefaultMinimumPressDuration = 0.5;

private:
    double minimumDuration_ = kDefaultMinimumPressDuration;
    double allowableMovement_ = 10;
    Point start_;
    foundation::TaskToken timer_;
};

// Two fingers followed as one measure (their spread, their angle): the
// recogniser begins at the measure's first change, then reports each change,
// and ends when fewer than two fingers remain.
class TwoFingerGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    bool isContinuous() const override { return true; }
    double velocity() const { return velocity_; }  // measure per second

    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

protected:
    // Moves `measure` to `next` as seen at `timestamp`.
    void follow(double& measure, double next, double timestamp);
    void startFollowing(double timestamp) { lastTime_ = timestamp; }

private:
    double velocity_ = 0;
    double lastTime_ = 0;
};

// Two fingers: scale is the distance between them over the starting distance.
class PinchGestureRecognizer final : public TwoFingerGestureRecognizer {
public:
    using TwoFingerGestureRecognizer::TwoFingerGestureRecognizer;
    double scale() const { return scale_; }
    void setScale(double s);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    double spread() const;
    double startSpread_ = 0;
    double scale_ = 1;
};

// Two fingers: rotation in radians of the line between them since they came down.
class RotationGestureRecognizer final : public TwoFingerGestureRecognizer {
public:
    using TwoFingerGestureRecognizer::TwoFingerGestureRecognizer;
    double rotation() const { return rotation_; }
    void setRotation(double r);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    double angle() const;
    double startAngle_ = 0;
    double rotation_ = 0;
};

}  // namespace ui
