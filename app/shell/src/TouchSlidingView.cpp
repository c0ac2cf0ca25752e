/*
 * Forwards touches on the view to its touch delegate: a pan passes its recognizer on for moving
 * the top view, and a tap reports a touch on the sliding view. With no delegate set, both gestures
 * are ignored.
 */
#include "shell/TouchSlidingView.h"

namespace shell {

TouchSlidingView::TouchSlidingView(const ui::Rect& frame) : ui::View(frame) {
    // The recognisers belong to this view, so their actions may hold `this`.
    addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>(
        [this](ui::GestureRecognizer& r) { pangeTouch(static_cast<ui::PanGestureRecognizer&>(r)); }));
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { tap(); }));
}

// Left empty so that a touch beginning on this view goes no further than its recognizers.
void TouchSlidingView::touchesBegan(const ui::TouchSet&, const ui::Event&) {}

void TouchSlidingView::tap() {
    if (auto delegate = touchDelegate()) delegate->slidingViewTouch();
}

// The recognizer goes to the delegate as it is, so the delegate reads the translation and state
// itself.
void TouchSlidingView::pangeTouch(ui::PanGestureRecognizer& recognizer) {
    if (auto delegate = touchDelegate()) delegate->updateTopViewHorizontalCenterWithRecognizer(recognizer);
}

}  // namespace shell
