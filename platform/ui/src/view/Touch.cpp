/*
 * Records one finger's path in window coordinates: where and when it began, its current and
 * previous location, its phase and the time of its last step. Locations convert into any view on
 * request, and the view it landed on is held weakly, so that view may go away while the touch
 * lasts.
 */
#include "ui/Touch.h"

#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

Touch::Touch(Window* window, Point locationInWindow, double timestamp)
    : window_(window), start_(locationInWindow), startTime_(timestamp), location_(locationInWindow), previous_(locationInWindow), timestamp_(timestamp) {}

Point Touch::locationInView(const View* view) const {
    // With no view, or no window to convert from, the raw window coordinates come back.
    if (!view || !window_) return location_;
    return view->convertPointFrom(location_, window_);
}

Point Touch::previousLocationInView(const View* view) const {
    if (!view || !window_) return previous_;
    return view->convertPointFrom(previous_, window_);
}

View* Touch::view() const { return view_.lock().get(); }

void Touch::moveTo(Point locationInWindow, TouchPhase phase, double timestamp) {
    // previous_ always trails by exactly one moveTo, so it is the location before the latest step,
    // not the start.
    previous_ = location_;
    location_ = locationInWindow;
    phase_ = phase;
    timestamp_ = timestamp;
}

void Touch::setView(const std::shared_ptr<View>& view) { view_ = view; }

}  // namespace ui
