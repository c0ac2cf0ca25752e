/*
 * Drives a Window as a user would, for tests: touches, drags, pinches and keystrokes go to the
 * window and the keyboard, with step() turning the run loop between them. step() either advances a
 * VirtualClock and runs what became due, or runs the real loop for the given seconds. Views are
 * found topmost first after layout and tapped at the centre of the part of them that is visible
 * and reachable, and the window can be composed into an image.
 */
#include "ui/Driver.h"

#include <foundation/RunLoop.h>

#include <algorithm>
#include <cmath>

#include "ui/AlertPanel.h"
#include "ui/Compositor.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

namespace ui {
namespace {

// How long a tap's finger stays down between beginTouch and endTouch, in seconds.
constexpr double kTapHold = 0.05;
constexpr int kFinger = 1;

bool isShown(const View& view) {
    for (const View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    return true;
}

// Topmost first: later subviews before earlier ones, children before their parent.
View* searchTopmost(View& view, const std::function<bool(const View&)>& match) {
    // A hidden or transparent view takes its whole subtree out of the search.
    if (view.isHidden() || view.alpha() < 0.01) return nullptr;
    auto subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (View* found = searchTopmost(**it, match)) return found;
    return match(view) ? &view : nullptr;
}

// The part of `visible` (in window coordinates) a finger can reach: above the keyboard,
// unless the view lies in an alert or sheet over it.
Rect reachable(const Window& window, const View& view, Rect visible) {
    const Rect keyboard = Keyboard::frame();
    if (!Keyboard::isVisible() || !visible.intersects(keyboard)) return visible;
    const View* top = &view;
    while (top->superview() != &window) top = top->superview();
    const auto& layers = window.subviews();
    const auto at = std::find_if(layers.begin(), layers.end(), [&](auto& v) { return v.get() == top; });
    // Layers at index subviewsUnderKeyboard() or beyond lie over the keyboard and are not clipped.
    if (size_t(at - layers.begin()) >= window.subviewsUnderKeyboard()) return visible;
    // Cuts the rect at the keyboard's top: visible y 500 and height 200 with the keyboard at y 600
    // leave height 100, and a keyboard above y leaves 0.
    visible.height = std::max(0.0, keyboard.y - visible.y);
    return visible;
}

}  // namespace

Driver::Driver(Window& window, foundation::VirtualClock* clock) : window_(window), clock_(clock) {}

void Driver::step(double seconds) {
    auto& loop = foundation::RunLoop::current();
    if (clock_) {
        // With a virtual clock no real time passes: the clock jumps, and whatever became due runs
        // at once.
        if (seconds > 0) clock_->advance(seconds);
        loop.runUntilIdle();
        return;
    }
    if (seconds > 0)
        loop.run(foundation::kDefaultRunLoopMode, seconds);
    else
        loop.runUntilIdle();
}

void Driver::tap(Point point) {
    window_.beginTouch(kFinger, point);
    step(kTapHold);
    window_.endTouch(kFinger, point);
    step(0);
}

std::optional<Point> Driver::tapPoint(const View& view) const {
    // Lays out first so that the frames and the visibility checks see the current state.
    window_.layoutIfNeeded();
    if (!isShown(view) || view.window() != &window_) return std::nullopt;
    // A label is touched on its words, not beside them in a wide label's empty part (which what
    // lies over the label may cover: a menu's row under the screen slid over it).
    const auto* label = dynamic_cast<const Label*>(&view);
    const Rect touched = label && !label->text().empty() ? label->textRectForBounds(view.bounds()) : view.bounds();
    const Rect visible =
        reachable(window_, view, view.convertRectTo(touched, nullptr).intersection(window_.bounds()));
    // Empty when the view is off the window or wholly behind the keyboard, and nothing is tapped
    // then.
    if (visible.isEmpty()) return std::nullopt;
    return visible.center();
}

bool Driver::tap(const View& view) {
    const std::optional<Point> point = tapPoint(view);
    if (point) tap(*point);
    return point.has_value();
}

bool Driver::isAtRest(const View& view) const {
    auto moving = [](const View* v) {
        for (; v; v = v->superview()) {
            if (!v->layer().animationKeys().empty()) return true;
            if (auto* scroll = dynamic_cast<const ScrollView*>(v); scroll && scroll->isScrolling()) return true;
        }
        return false;
    };
    if (moving(&view)) return false;
    window_.layoutIfNeeded();
    const Rect b = view.bounds();
    const Point centre = view.convertPointTo({b.x + b.width / 2, b.y + b.height / 2}, nullptr);
    Event probe{foundation::RunLoop::current().clock().now(), {}};
    // Something moving may cover the view, so the view hit at its centre, and that view's
    // ancestors, must be still too.
    return !moving(window_.hitTest(centre, &probe));
}

bool Driver::tapTag(int tag) {
    View* v = findByTag(tag);
    return v && tap(*v);
}

bool Driver::tapText(const std::string& text) {
    View* v = findByText(text);
    return v && tap(*v);
}

void Driver::drag(Point from, Point to, double duration, int steps) {
    // At least one step, so the division below is never by zero.
    steps = std::max(1, steps);
    window_.beginTouch(kFinger, from);
    step(0);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        // Time passes before each move; with 4 steps from x 0 to 100 the finger goes to 25, 50, 75
        // and 100, so it ends exactly at `to`.
        step(duration / steps);
        window_.moveTouch(kFinger, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    window_.endTouch(kFinger, to);
    step(0);
}

void Driver::press(Point point, double seconds) {
    window_.beginTouch(kFinger, point);
    step(seconds);
    window_.endTouch(kFinger, point);
    step(0);
}

void Driver::pinch(Point center, double startSpread, double endSpread, double duration, int steps) {
    steps = std::max(1, steps);
    // Side -1 and 1 put the fingers left and right of the centre: centre x 100 with spread 40
    // gives 80 and 120.
    auto fingerAt = [&](double spread, int side) { return Point{center.x + side * spread / 2, center.y}; };
    window_.beginTouch(1, fingerAt(startSpread, -1));
    window_.beginTouch(2, fingerAt(startSpread, 1));
    step(0);
    for (int i = 1; i <= steps; ++i) {
        const double spread = startSpread + (endSpread - startSpread) * double(i) / steps;
        step(duration / steps);
        window_.moveTouch(1, fingerAt(spread, -1));
        window_.moveTouch(2, fingerAt(spread, 1));
    }
    window_.endTouch(1, fingerAt(endSpread, -1));
    window_.endTouch(2, fingerAt(endSpread, 1));
    step(0);
}

bool Driver::type(const std::string& utf8) {
    const bool ok = Keyboard::type(utf8);
    step(0);
    return ok;
}

bool Driver::pressReturn() {
    const bool ok = Keyboard::pressReturn();
    step(0);
    return ok;
}

bool Driver::deleteBackward() {
    const bool ok = Keyboard::deleteBackward();
    step(0);
    return ok;
}

bool Driver::deleteForward() {
    const bool ok = Keyboard::deleteForward();
    step(0);
    return ok;
}

bool Driver::moveCaret(CaretMove move, bool extendSelection) {
    const bool ok = Keyboard::moveCaret(move, extendSelection);
    step(0);
    return ok;
}

bool Driver::moveFocus(FocusMove move) {
    const bool ok = Keyboard::moveFocus(move);
    step(0);
    return ok;
}

bool Driver::perform(EditCommand command) {
    const bool ok = Keyboard::perform(command);
    step(0);
    return ok;
}

bool Driver::compose(const std::string& utf8) {
    // The caret goes after the marked text, at its length in bytes.
    const bool ok = Keyboard::setMarkedText(utf8, utf8.size());
    step(0);
    return ok;
}

void Driver::tapWithShift(Point point) {
    Keyboard::setShiftHeld(true);
    tap(point);
    Keyboard::setShiftHeld(false);
}

void Driver::doubleTap(Point point) {
    tap(point);
    // Two whole taps, each with its hold and the step after it.
    tap(point);
}

void Driver::advance(double seconds) { step(seconds); }

void Driver::settle() {
    step(0);
    // The first step runs pending work that may start animations, and the second runs what
    // finishing them set off.
    finishAllAnimations();
    step(0);
}

View* Driver::find(const std::function<bool(const View&)>& match) const {
    window_.layoutIfNeeded();
    return searchTopmost(window_, match);
}

View* Driver::findByTag(int tag) const {
    return find([tag](const View& v) { return v.tag() == tag; });
}

View* Driver::findByText(const std::string& text) const {
    return find([&](const View& v) { return v.displayedText() == text; });
}

AlertPanel* Driver::visibleAlert() const {
    // The static_cast holds because the match accepts only AlertPanels.
    return static_cast<AlertPanel*>(find([](const View& v) { return dynamic_cast<const AlertPanel*>(&v) != nullptr; }));
}

bool Driver::tapAlertButton(const std::string& title) {
    AlertPanel* alert = visibleAlert();
    if (!alert) return false;
    Button* button = alert->buttonWithTitle(title);
    return button && tap(*button);
}

ImagePtr Driver::snapshot(double scale, ImagePtr reuse) const {
    // A scale of zero or less means the main screen's scale.
    return composeScreen(window_, scale > 0 ? scale : Screen::main().scale(), std::move(reuse));
}

bool Driver::snapshot(const std::string& path) const {
    const ImagePtr image = snapshot();
    // False when no image could be composed or the PNG could not be written.
    return image && image->writePng(path);
}

}  // namespace ui
