/*
 * Serves as the base for touch-driven controls: it keeps target actions keyed by event masks,
 * derives a state mask from the enabled, selected and highlighted flags, and turns touch callbacks
 * into control events. A touch sequence runs began, then moved, then ended or cancelled.
 * Highlighting follows whether the touch stays within kTrackingSlop points of the bounds.
 * continueTracking and endTracking run only while the previous tracking hook returned true.
 */
#include "ui/Control.h"

#include "ui/Gestures.h"

namespace ui {
namespace {
constexpr double kTrackingSlop = 70;
}

void Control::addTarget(ControlAction action, unsigned events) {
    // Empty actions are ignored; an action added twice runs twice.
    if (action) targets_.push_back({std::move(action), events});
}

bool Control::hasActionsFor(unsigned events) const {
    for (auto& t : targets_)
        if (t.events & events) return true;
    return false;
}

void Control::sendActionsForControlEvents(unsigned events) {
    auto keep = weak_from_this().lock();  // an action may remove this control
    // Iterating a copy keeps an action that adds targets from invalidating the loop; targets added
    // during dispatch wait for the next event.
    auto targets = targets_;
    for (auto& t : targets)
        if (t.events & events) t.action(*this);
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}
void Control::setSelected(bool selected) {
    selected_ = selected;
    setNeedsDisplay();
}
void Control::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

View* Control::hitTest(Point point, const Event* event) {
    // A disabled control and all of its subviews receive no touches.
    if (!enabled_) return nullptr;
    return View::hitTest(point, event);
}

bool Control::isNear(const Touch& touch) const {
    // Insetting by the negative slop grows the bounds by 70 points on each side, so a
    // 44-point-wide control counts touches within 184 points across as inside.
    return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(touch.locationInView(this));
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    // A tap meant for a superview must not steal the control's own tap.
    if (recognizer.view() != this && dynamic_cast<TapGestureRecognizer*>(&recognizer)) return false;
    return true;
}

void Control::touchesBegan(const TouchSet& touches, const Event&) {
    if (touches.empty()) return;
    const Touch& touch = *touches.front();
    tracking_ = beginTracking(touch);
    touchInside_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(touch.tapCount() > 1 ? ControlEventTouchDown | ControlEventTouchDownRepeat
                                                     : ControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event&) {
    if (touches.empty()) return;
    const Touch& touch = *touches.front();
    const bool inside = isNear(touch);
    if (tracking_) tracking_ = continueTracking(touch);
    unsigned events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Enter or exit is added only on the move that crosses the boundary.
    if (inside != touchInside_) events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    touchInside_ = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event&) {
    if (touches.empty()) return;
    const Touch& touch = *touches.front();
    const bool inside = isNear(touch);
    if (tracking_) endTracking(touch);
    tracking_ = false;
    touchInside_ = inside;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&, const Event&) {
    if (tracking_) cancelTracking();
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace ui
