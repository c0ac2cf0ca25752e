#include "ui/Keyboard.h"

#include "ui/ScreenChanges.h"

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <algorithm>

#include "controls/FocusOrder.h"
#include "ui/AlertPanel.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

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

// The alert or sheet on top in the key window: while it is up the keys are its, not the input's.
// One going away no longer takes them (the user types on as it goes), and one that a screen
// presented after it covers, which the user cannot see, does not either.
AlertPanel* panelTakingKeys() {
    const Window* window = Window::keyWindow();
    if (!window) return nullptr;
    const auto& views = window->subviews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        View* view = it->get();
        if (view->isHidden()) continue;
        if (auto* panel = dynamic_cast<AlertPanel*>(view)) {
            if (!panel->isGoingAway()) return panel;
            continue;
        }
        if (const ViewController* c = view->owningViewController(); c && c->presentingViewController()) return nullptr;
    }
    return nullptr;
}

// Where typed text and the editing keys go.
TextInput* keyTarget() { return panelTakingKeys() ? nullptr : active(); }

// Where the input method's text goes: with the keys, or to the input whose composition it goes on
// with or ends, begun before an alert came up (what the user composed is theirs all the same).
TextInput* compositionTarget() {
    if (TextInput* input = keyTarget()) return input;
    return active() && active()->hasMarkedText() ? active() : nullptr;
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
    TextInput* input = compositionTarget();
    if (!input) return false;
    input->insertText(utf8);
    return true;
}

bool Keyboard::deleteBackward() {
    TextInput* input = keyTarget();
    if (!input) return false;
    input->deleteBackward();
    return true;
}

bool Keyboard::deleteForward() {
    TextInput* input = keyTarget();
    if (!input) return false;
    input->deleteForward();
    return true;
}

bool Keyboard::pressReturn() {
    if (AlertPanel* panel = panelTakingKeys()) return panel->chooseDefaultButton();
    if (!active()) return false;
    active()->insertReturn();
    return true;
}

bool Keyboard::moveFocus(FocusMove move) {
    if (panelTakingKeys()) return false;
    auto* focused = dynamic_cast<View*>(active());
    Window* window = Window::keyWindow();
    if (!focused && !window) return false;
    const std::vector<View*> order = focused ? tabOrder(*focused) : reachableTextInputs(*window);
    if (order.empty()) return false;
    // Round from where the focus stands (before the first when none has it), skipping refusals.
    const size_t n = order.size();
    const size_t at = size_t(std::find(order.begin(), order.end(), focused) - order.begin());
    const size_t step = move == FocusMove::Next ? 1 : n - 1;
    size_t next = at == n ? (move == FocusMove::Next ? 0 : n - 1) : (at + step) % n;
    for (size_t tries = 0; tries < n && order[next] != focused; ++tries, next = (next + step) % n)
        if (order[next]->becomeFirstResponder()) return true;
    return false;
}

bool Keyboard::moveCaret(CaretMove move, bool extendSelection) {
    TextInput* input = keyTarget();
    if (!input) return false;
    input->moveCaret(move, extendSelection);
    return true;
}

bool Keyboard::perform(EditCommand command) {
    TextInput* input = keyTarget();
    if (!input) return false;
    input->perform(command);
    return true;
}

bool Keyboard::setMarkedText(const std::string& utf8, size_t caretInText) {
    TextInput* input = compositionTarget();
    if (!input) return false;
    input->setMarkedText(utf8, caretInText);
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
