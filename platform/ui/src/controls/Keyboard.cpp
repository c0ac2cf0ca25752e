#include "ui/Keyboard.h"

#include "ui/ScreenChanges.h"

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include "ui/Screen.h"

namespace ui {
namespace {

TextInput*& active() {
    static TextInput* input = nullptr;
    return input;
}

bool& shiftHeld() {
    static bool held = false;
    return held;
}

// The hide announcement waiting for the next turn of the loop; it is dropped
// when another input takes the focus first (the keyboard stays up).
foundation::TaskToken& pendingHide() {
    static foundation::TaskToken token;
    return token;
}

Rect shownFrame() {
    const Rect s = Screen::main().bounds();
    return {0, s.height - Keyboard::kHeight, s.width, Keyboard::kHeight};
}

foundation::Value info(const Rect& begin, const Rect& end) {
    return foundation::Value::dictionary({
        {kKeyboardFrameBeginUserInfoKey, Keyboard::rectValue(begin)},
        {kKeyboardFrameEndUserInfoKey, Keyboard::rectValue(end)},
        {kKeyboardBoundsUserInfoKey, Keyboard::rectValue({0, 0, end.width, end.height})},
        {kKeyboardAnimationDurationUserInfoKey, 0.25},
    });
}

void post(const char* name, const foundation::Value& userInfo) {
    foundation::NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
}

// The frame change and the show or hide, each announced before and after.
void announce(const Rect& begin, const Rect& end, const char* will, const char* did) {
    const auto userInfo = info(begin, end);
    post(kKeyboardWillChangeFrameNotification, userInfo);
    post(will, userInfo);
    post(kKeyboardDidChangeFrameNotification, userInfo);
    post(did, userInfo);
}

}  // namespace

bool Keyboard::isVisible() { return active() != nullptr; }
Rect Keyboard::frame() { return isVisible() ? shownFrame() : Rect{}; }
TextInput* Keyboard::activeInput() { return active(); }

bool Keyboard::type(const std::string& utf8) {
    if (!active()) return false;
    active()->insertText(utf8);
    return true;
}

bool Keyboard::deleteBackward() {
    if (!active()) return false;
    active()->deleteBackward();
    return true;
}

bool Keyboard::deleteForward() {
    if (!active()) return false;
    active()->deleteForward();
    return true;
}

bool Keyboard::pressReturn() {
    if (!active()) return false;
    active()->insertReturn();
    return true;
}

bool Keyboard::moveCaret(CaretMove move, bool extendSelection) {
    if (!active()) return false;
    active()->moveCaret(move, extendSelection);
    return true;
}

bool Keyboard::perform(EditCommand command) {
    if (!active()) return false;
    active()->perform(command);
    return true;
}

bool Keyboard::setMarkedText(const std::string& utf8, size_t caretInText) {
    if (!active()) return false;
    active()->setMarkedText(utf8, caretInText);
    return true;
}

bool Keyboard::isShiftHeld() { return shiftHeld(); }
void Keyboard::setShiftHeld(bool held) { shiftHeld() = held; }

void Keyboard::inputDidBegin(TextInput& input) {
    const bool up = active() || pendingHide().isPending();
    pendingHide().cancel();
    active() = &input;
    markScreenChanged();   // drawn over the screens
    if (up) return;  // the focus moved between inputs: the keyboard stays
    announce(shownFrame().offsetBy(0, kHeight), shownFrame(), kKeyboardWillShowNotification,
             kKeyboardDidShowNotification);
}

void Keyboard::inputDidEnd(TextInput& input) {
    if (active() != &input) return;
    active() = nullptr;
    pendingHide() = foundation::RunLoop::current().postDelayed(0, [] {
        if (!active()) announceHidden();
    });
}

void Keyboard::announceHidden() {
    markScreenChanged();
    announce(shownFrame(), shownFrame().offsetBy(0, kHeight), kKeyboardWillHideNotification,
             kKeyboardDidHideNotification);
}

void Keyboard::forget(TextInput& input) {
    if (active() == &input) active() = nullptr;
}

foundation::Value Keyboard::rectValue(const Rect& r) {
    return foundation::Value::dictionary({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
}

Rect Keyboard::rectFromValue(const foundation::Value& v) {
    return {v["x"].doubleValue(), v["y"].doubleValue(), v["width"].doubleValue(), v["height"].doubleValue()};
}

}  // namespace ui
