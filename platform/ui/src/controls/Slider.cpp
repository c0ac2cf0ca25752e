/*
 * Horizontal slider whose value_ stays clamped between min_ and max_ and whose thumb position is
 * computed from that value. Every tracking phase goes through trackTo, which maps the finger's x
 * to a value and decides when to send ValueChanged. It sends on each change while continuous_ is
 * set, and otherwise once at the end if anything changed. draw splits the track at the thumb's
 * center and paints each side with an image or a tint color.
 */
#include "ui/Slider.h"

#include <algorithm>

#include "ui/Context.h"

namespace ui {

Slider::Slider(const Rect& frame) : Control(frame) { setOpaque(false); }

void Slider::setValue(double value, bool) {
    // The upper bound is max(min_, max_), so clamp never gets an inverted range. If max_ is below
    // min_, the value pins to min_.
    value_ = std::clamp(value, min_, std::max(min_, max_));
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    min_ = v;
    // Running setValue again keeps the current value inside the new range.
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    max_ = v;
    setValue(value_);
}

void Slider::setThumbImage(ImagePtr image, unsigned state) {
    (state & ControlStateHighlighted ? thumbHighlighted_ : thumbNormal_) = std::move(image);
    setNeedsDisplay();
}

ImagePtr Slider::thumbImageForState(unsigned state) const {
    // Falls back to the normal image when no highlighted image is set.
    if ((state & ControlStateHighlighted) && thumbHighlighted_) return thumbHighlighted_;
    return thumbNormal_;
}

Size Slider::thumbSize() const {
    if (auto image = thumbImageForState(state())) return image->size();
    return {28, 28};
}

Rect Slider::thumbRect() const {
    const Rect b = bounds();
    const Size t = thumbSize();
    // A zero or inverted range puts the thumb at the left edge.
    const double span = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    return {b.x + (b.width - t.width) * span, b.midY() - t.height / 2, t.width, t.height};
}

void Slider::trackTo(const Touch& touch) {
    const Rect b = bounds();
    const double w = thumbSize().width;
    // Example: a 200-wide slider with a 28-wide thumb, touched at x 100, gives a left edge of 86
    // and a span of 86/172 = 0.5, so a 0–10 slider gets 5.
    const double x = touch.locationInView(this).x - w / 2;
    const double span = b.width > w ? std::clamp(x / (b.width - w), 0.0, 1.0) : 0;
    const double old = value_;
    setValue(min_ + span * (max_ - min_));
    // An unchanged value sends nothing and leaves the change flag as it was.
    if (value_ == old) return;
    changedWhileTracking_ = true;
    if (continuous_) sendActionsForControlEvents(ControlEventValueChanged);
}

bool Slider::beginTracking(const Touch& touch) {
    // The flag is reset only here, so endTracking sees only the changes made during this drag.
    changedWhileTracking_ = false;
    trackTo(touch);
    return true;
}

bool Slider::continueTracking(const Touch& touch) {
    trackTo(touch);
    return true;
}

void Slider::endTracking(const Touch& touch) {
    trackTo(touch);
    if (!continuous_ && changedWhileTracking_) sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::draw(Context& context, const Rect&) {
    const Rect b = bounds();
    const Rect thumb = thumbRect();
    const Rect track{b.x + 2, b.midY() - 1, b.width - 4, 2};
    const Rect left{track.x, track.y, thumb.midX() - track.x, track.height};
    const Rect right{thumb.midX(), track.y, track.maxX() - thumb.midX(), track.height};
    if (minTrack_) context.drawImage(*minTrack_, left);
    else { context.setFillColor(minTint_); context.fillRect(left); }
    if (maxTrack_) context.drawImage(*maxTrack_, right);
    else { context.setFillColor(maxTint_); context.fillRect(right); }
    // With a thumb image nothing else is drawn. Without one, a faint shadow ellipse one point
    // lower sits under a white ellipse.
    if (auto image = thumbImageForState(state())) return context.drawImage(*image, thumb);
    context.setFillColor(Color::withWhite(0, 0.15));
    context.fillEllipse(thumb.offsetBy(0, 1));
    context.setFillColor(Color::whiteColor());
    context.fillEllipse(thumb.insetBy(0.5, 0.5));
}

}  // namespace ui
