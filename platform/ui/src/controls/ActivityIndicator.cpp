/*
 * Draws a spinner of twelve spokes. While it is animating and in a window, a repeating run-loop
 * timer only asks for redraws. draw reads the run loop's clock to choose the brightest spoke, so
 * the picture follows time rather than counting ticks.
 */
#include "ui/ActivityIndicator.h"

#include <foundation/RunLoop.h>

#include <cmath>

#include "ui/Context.h"

namespace ui {
namespace {
constexpr int kSpokes = 12;
constexpr double kTurnsPerSecond = 1;
}  // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : View(Rect{}), style_(style) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    // Hidden until startAnimating; setStyle also gives the view its size.
    setStyle(style);
    setHidden(true);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style) {
    style_ = style;
    color_ = style == ActivityIndicatorStyle::Gray ? Color::grayColor() : Color::whiteColor();
    // For example, the large style is 37 points square and the others 20, so a radius of 10 gives
    // spokes 1.6 points wide.
    const double side = style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
    const Point c = center();
    // Resizing the bounds around the saved centre keeps the indicator in place.
    setBounds({0, 0, side, side});
    setCenter(c);
    setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    // Turning hiding on hides the view only while it is not animating.
    setHidden(h && !animating_);
}

void ActivityIndicator::startAnimating() {
    animating_ = true;
    setHidden(false);
    turnWhileShown();
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    // Runs after animating_ is cleared, so the timer is invalidated.
    turnWhileShown();
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicator::didMoveToWindow() { turnWhileShown(); }

void ActivityIndicator::turnWhileShown() {
    if (!animating_ || !window()) {
        turn_.invalidate();
        return;
    }
    // A running timer is kept, so repeated starts or window moves never add a second one.
    if (turn_.isValid()) return;
    // The timer dies with this view, so the raw pointer never outlives it.
    turn_ = foundation::RunLoop::current().addRepeatingTimer(1.0 / (kTurnsPerSecond * kSpokes),
                                                             [this] { setNeedsDisplay(); });
}

void ActivityIndicator::draw(Context& context, const Rect&) {
    const Rect b = bounds();
    const double radius = std::min(b.width, b.height) / 2;
    // For example, at clock time 2.5 s, floor(2.5×12) = 30 and 30 % 12 = 6, so spoke 6 leads; when
    // stopped, spoke 0 leads.
    const int lead = animating_
        ? int(std::floor(foundation::RunLoop::current().clock().now() * kTurnsPerSecond * kSpokes)) % kSpokes
        : 0;
    context.setLineWidth(radius * 0.16);
    context.setLineCap(LineCap::Round);
    for (int i = 0; i < kSpokes; ++i) {
        const double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        // Adding kSpokes keeps the remainder non-negative. With lead 6, spoke 4 has age 2 and
        // alpha factor 1 − 0.7×2/12 ≈ 0.88; the oldest spoke, age 11, drops to about 0.36.
        const int age = (lead - i + kSpokes) % kSpokes;
        context.setStrokeColor(color_.withAlphaComponent(color_.alpha() * (1.0 - 0.7 * age / kSpokes)));
        context.beginPath();
        context.moveTo({b.midX() + std::cos(angle) * radius * 0.45, b.midY() + std::sin(angle) * radius * 0.45});
        context.lineTo({b.midX() + std::cos(angle) * radius * 0.9, b.midY() + std::sin(angle) * radius * 0.9});
        context.strokePath();
    }
}

}  // namespace ui
