// Drives a window from tests and scripted tours: fingers at points, typing,
// time, finding views by tag or text, alert buttons by title, snapshots.
#pragma once

#include <foundation/Clock.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/Keyboard.h"

namespace ui {

class AlertPanel;
class View;
class Window;

// Main thread only. With a virtual clock, time moves only through the driver
// (advance, and the short steps inside gestures); with the real clock the
// driver runs the loop for the asked time instead.
class Driver {
public:
    Driver(Window& window, foundation::VirtualClock* clock);

    // One finger down and up at a point in window coordinates, 0.05 s apart. Taps near one another
    // in quick succession count up, as on the phone: let time pass between those meant apart.
    void tap(Point point);
    // Two taps at once: a text entry selects the word there.
    void doubleTap(Point point);
    // A tap with Shift held, as the desktop's Shift+click: a focused text entry's selection
    // reaches to there.
    void tapWithShift(Point point);
    // At the centre of the visible part of a view (a label's words) that the keyboard leaves free;
    // false when it is hidden, off screen or under the keyboard.
    bool tap(const View& view);
    // Where tap(view) puts the finger, in window coordinates; none when it would not tap.
    std::optional<Point> tapPoint(const View& view) const;
    bool tapTag(int tag);
    bool tapText(const std::string& text);
    // Finger down at `from`, `steps` moves to `to` over `duration`, then up.
    void drag(Point from, Point to, double duration = 0.3, int steps = 10);
    // Down, held for `seconds`, then up.
    void press(Point point, double seconds);
    // Two fingers around `center` moving from `startSpread` to `endSpread` apart.
    void pinch(Point center, double startSpread, double endSpread, double duration = 0.3, int steps = 10);

    // Typing into the first responder, or into an alert or sheet while one is up (Keyboard); false
    // when no text input takes it.
    bool type(const std::string& utf8);
    bool pressReturn();
    bool deleteBackward();
    bool deleteForward();
    // An arrow key, Home or End; with Shift held when extending the selection.
    bool moveCaret(CaretMove move, bool extendSelection = false);
    // Tab (Next) or Shift+Tab (Previous).
    bool moveFocus(FocusMove move);
    // Select All, Copy, Cut or Paste (Ctrl+A, C, X, V).
    bool perform(EditCommand command);
    // An input method's composition so far, its caret at its end (empty: given up).
    bool compose(const std::string& utf8);

    // Lets time pass and runs what fell due.
    void advance(double seconds);
    // Runs pending work, then ends every animation (completions called).
    void settle();

    // Nothing a tap on the view would meet is moving: the view, the view a finger at its centre
    // lands on, and the ancestors of both run no animation, and no scroll view among them scrolls.
    bool isAtRest(const View& view) const;

    // Visible views only (no hidden view or ancestor), topmost first.
    View* findByTag(int tag) const;
    View* findByText(const std::string& text) const;
    View* find(const std::function<bool(const View&)>& match) const;

    // The topmost alert or action sheet on screen, or nullptr.
    AlertPanel* visibleAlert() const;
    // Taps the button of the visible alert with that title; false when none.
    bool tapAlertButton(const std::string& title);

    // The screen composed at `scale` pixels a point (0: the screen's own scale), into `reuse`
    // when nobody else holds it and it has the size (composeScreen).
    ImagePtr snapshot(double scale = 0, ImagePtr reuse = nullptr) const;
    [[nodiscard]] bool snapshot(const std::string& path) const;

    Window& window() const { return window_; }

private:
    void step(double seconds);
    Window& window_;
    foundation::VirtualClock* clock_;
};

}  // namespace ui
