// Property animations of a layer, evaluated on the run loop's clock. A running
// animation changes only what is drawn (the presentation); the model value is
// set at once. At its end the animation is removed and its completion called.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ui/Color.h"
#include "ui/Geometry.h"

namespace ui {

// The values a key path can take: "position" (Point), "position.x" /
// "position.y" / "opacity" (double), "bounds" (Rect), "transform"
// (AffineTransform), "backgroundColor" (Color).
using AnimationValue = std::variant<double, Point, Rect, AffineTransform, Color>;

enum class TimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut };

class Animation {
public:
    virtual ~Animation() = default;

    std::string keyPath;
    double duration = 0.25;
    double delay = 0;     // seconds after being added before it starts
    TimingFunction timing = TimingFunction::Linear;
    // Called once: true when it ran to its end, false when removed or replaced.
    // The animated layer keeps it until then: capture its view (or the view's
    // owners) weakly, or they live until the animation ends.
    std::function<void(bool finished)> completion;

    // The value at `progress` in [0, 1] of the duration.
    virtual AnimationValue valueAt(double progress) const = 0;
};

class BasicAnimation final : public Animation {
public:
    AnimationValue fromValue;
    AnimationValue toValue;
    AnimationValue valueAt(double progress) const override;
};

// Values reached at key times (fractions of the duration, one per value). Before
// the first key time the first value holds.
class KeyframeAnimation final : public Animation {
public:
    std::vector<AnimationValue> values;
    std::vector<double> keyTimes;  // empty: evenly spread from 0 to 1
    AnimationValue valueAt(double progress) const override;
};

// Linear blend of two values of the same kind; `from` when the kinds differ.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t);

// Options of View::animate.
enum AnimationOptions : unsigned {
    AnimationOptionNone = 0,
    AnimationOptionBeginFromCurrentState = 1 << 2,
    AnimationOptionCurveEaseInOut = 0,
    AnimationOptionCurveEaseIn = 1 << 16,
    AnimationOptionCurveEaseOut = 2 << 16,
    AnimationOptionCurveLinear = 3 << 16,
    AnimationOptionTransitionNone = 0,
    AnimationOptionTransitionFlipFromLeft = 1 << 20,
    AnimationOptionTransitionFlipFromRight = 2 << 20,
    AnimationOptionTransitionCurlUp = 3 << 20,
    AnimationOptionTransitionCurlDown = 4 << 20,
    AnimationOptionTransitionCrossDissolve = 5 << 20,
    AnimationOptionTransitionFlipFromTop = 6 << 20,
    AnimationOptionTransitionFlipFromBottom = 7 << 20,
};

}  // namespace ui

namespace ui {

// Ends every running animation now, in its final state, calling completions
// (finished = true). For tests and tours that jump to the end.
void finishAllAnimations();
// Number of views with running animations.
size_t runningAnimationCount();
// Whether any view has a running animation: asked every frame, so it stops at the first.
bool anyAnimationRunning();

}  // namespace ui
