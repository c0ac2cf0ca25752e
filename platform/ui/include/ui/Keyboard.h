// The on-screen keyboard: it comes up when a text input becomes first
// responder and goes when it resigns, announcing both with the platform's
// keyboard notifications. Hosts and the driver type through it: the keys go to
// the focused text input, or to an alert or sheet while one is up.
#pragma once

#include <foundation/Value.h>

#include <string>

#include "ui/Geometry.h"

namespace ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
// User-info keys; rectangles are dictionaries {"x", "y", "width", "height"}.
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardBoundsUserInfoKey = "UIKeyboardBoundsUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

// Where the arrow keys, Home and End move the caret: a character back or on, a line up or down,
// to the start or the end of its line.
enum class CaretMove { Left, Right, Up, Down, LineStart, LineEnd };

// Where Tab and Shift+Tab move the focus: to the next text input of the form, or the one before.
enum class FocusMove { Next, Previous };

// What the edit menu offers (on the desktop Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V), through the
// general pasteboard (Pasteboard.h).
enum class EditCommand { SelectAll, Copy, Cut, Paste };

// What a responder that takes typed text answers.
class TextInput {
public:
    virtual ~TextInput() = default;
    virtual void insertText(const std::string& utf8) = 0;
    // The character before the caret; deleteForward the one after it.
    virtual void deleteBackward() = 0;
    virtual void deleteForward() = 0;
    // The return key; text views insert a line break, fields ask their delegate.
    virtual void insertReturn() = 0;
    // With `extendSelection` (Shift held) the caret moves and the other end of the selection stays.
    virtual void moveCaret(CaretMove move, bool extendSelection) = 0;
    virtual void perform(EditCommand command) = 0;
    // An input method's text being composed, shown at the caret until it is typed (insertText) or
    // given up (empty); `caretInText` is the input method's own caret in it, in bytes.
    virtual void setMarkedText(const std::string& utf8, size_t caretInText) = 0;
    // Whether a composition is under way (text set by setMarkedText, not yet typed or given up).
    virtual bool hasMarkedText() const = 0;
    // Where the caret (with the composition) shows, in window points: the input method puts its
    // window there.
    virtual Rect caretRectInWindow() const = 0;
};

// Process-wide; main thread only.
class Keyboard {
public:
    static constexpr double kHeight = 216;

    static bool isVisible();
    // The keyboard's frame in screen points (at the bottom), empty when hidden.
    static Rect frame();
    // The text input holding the focus, or nullptr.
    static TextInput* activeInput();

    // Typing goes to the active input; false when there is none. While an alert or sheet is up in
    // the key window (on top, not covered by a screen presented after it, not going away) it takes
    // the keys instead: Return chooses its bold button (AlertPanel::chooseDefaultButton) and the
    // others (the edit commands too) reach nothing, so nothing is typed into, selected in or
    // pasted into a field behind it. An input method's text (type, setMarkedText) reaches the
    // input only to go on with or end a composition begun there before the alert came up.
    static bool type(const std::string& utf8);
    static bool deleteBackward();
    static bool deleteForward();
    static bool pressReturn();
    static bool moveCaret(CaretMove move, bool extendSelection = false);
    static bool perform(EditCommand command);
    static bool setMarkedText(const std::string& utf8, size_t caretInText);
    // The Tab key: the focus to the next text input of the screen the focused one is on (Previous:
    // the one before), in reading order, from the last round to the first; with none focused, to
    // the first (or last) a finger could reach. False when none took it.
    static bool moveFocus(FocusMove move);

    // Whether Shift is held: a tap then extends the selection to the touched place. Set by the
    // window host from the desktop's keyboard (and by the driver for tests).
    static bool isShiftHeld();
    static void setShiftHeld(bool held);

    // Called by text inputs as they take and give up the focus.
    // The hide notifications follow on the next turn of the run loop, and only
    // when no other input took the focus meanwhile.
    static void inputDidBegin(TextInput& input);
    static void inputDidEnd(TextInput& input);
    // A text input that is going away: dropped without notifications.
    static void forget(TextInput& input);

    static foundation::Value rectValue(const Rect& r);
    // A rectangle stored by rectValue; empty when the value is not one.
    static Rect rectFromValue(const foundation::Value& v);

private:
    static void announceHidden();
};

}  // namespace ui
