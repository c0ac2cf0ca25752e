#include "host/WindowInputMethod.h"

#include <foundation/Log.h>
#include <X11/keysym.h>

#include <utility>

#include "host/IBusInputContext.h"
#include "ui/AlertView.h"

namespace ui {
namespace {

constexpr uint32_t kControlAlt = 1u << 2 | 1u << 3;   // X's Control and Mod1

// A press that may move the focus or the screen: asked about alone, the keys after it only once
// it is handled.
bool movesOn(const std::optional<InputMethodKey>& key) {
    if (!key || key->release) return false;
    if (key->state & kControlAlt) return true;   // a shortcut
    switch (key->keysym) {
        case XK_Tab:
        case XK_ISO_Left_Tab:
        case XK_Return:
        case XK_KP_Enter:
        case XK_Escape: return true;
        default: return false;
    }
}

}  // namespace

std::unique_ptr<WindowInputMethod> WindowInputMethod::find(const char* display, Host host) {
    if (IBusInputContext::findAddress(display).empty()) return nullptr;
    auto found = std::unique_ptr<WindowInputMethod>(new WindowInputMethod(display, std::move(host)));
    found->connect();
    return found;
}

WindowInputMethod::WindowInputMethod(const char* display, Host host) : display_(display ? display : ""), host_(std::move(host)) {}

WindowInputMethod::~WindowInputMethod() = default;

void WindowInputMethod::connect() {
    if (context_) return;
    const std::string address = IBusInputContext::findAddress(display_.c_str());
    if (address.empty()) return;
    // What it sends for keys it was given up on is dropped: those were typed as they are.
    context_ = IBusInputContext::open(address, {
        .commit = [this](const std::string& text) { if (!isLate()) host_.commit(text); },
        .compose = [this](const std::string& text, int caret) { if (!isLate()) host_.compose(text, caret); },
        .ready =
            [this] {
                if (givenUp_ && !isLate()) useAgain();
                next();
            },
        .forwardKey =
            [this](const InputMethodKey& key) {
                if (!isLate()) host_.handleKey(sdlEventOfKey(key), textOfKey(key));
            },
        .lost = [this] { lost(); },
    });
    if (!context_) return;
    context_->setFocused(focused_);
    if (caret_) context_->setCaret(caret_->x, caret_->y, caret_->width, caret_->height);
}

void WindowInputMethod::lost() {
    foundation::log::info("ui: the input method ended its connection; keys type as they are until it is found again");
    // Posted: the context's connection is on the stack that tells of its end.
    foundation::RunLoop::current().post([context = std::shared_ptr<IBusInputContext>(std::move(context_))] {});
    givenUp_ = false;
    lateAnswersOwed_ = 0;
    host_.compose({}, 0);
    takeBackAsked();
    next();
}

void WindowInputMethod::keyMessage(const SDL_SysWMmsg& message) {
    if (const std::optional<InputMethodKey> key = keyOfWindowMessage(message)) lastKey_ = key;
}

void WindowInputMethod::key(const SDL_KeyboardEvent& event) {
    // SDL makes key events of its own too (the modifiers it finds held when the window gets the
    // focus): those have no X key behind them and are asked about nothing.
    std::optional<InputMethodKey> key = std::exchange(lastKey_, std::nullopt);
    if (key && key->release != (event.type == SDL_KEYUP)) key.reset();
    // A daemon started again since its connection ended serves this key already.
    if (key && focused_ && !context_) connect();
    held_.push_back({.event = event, .key = key});
    next();
}

void WindowInputMethod::inTurn(std::function<void()> handle) {
    held_.push_back({.other = std::move(handle)});
    next();
}

WindowInputMethod::Turn WindowInputMethod::turnOf(const HeldInput& input) const {
    if (!input.key || !focused_ || !context_ || givenUp_) return Turn::TypeAsItIs;
    return context_->isReady() ? Turn::Ask : Turn::Wait;
}

void WindowInputMethod::next() {
    handOnDecided();
    askWhatMayBeAsked();
    // The first key held has the patience: from when it was asked, or began to wait for the
    // input method to be ready.
    std::optional<uint64_t> first;
    if (!held_.empty()) first = held_.front().state == HeldInput::State::Asked ? held_.front().question : ~uint64_t(0);
    if (first == patienceFor_) return;
    patienceFor_ = first;
    patience_ = first ? foundation::RunLoop::current().addTimer(kAnswerPatienceSeconds, [this] { giveUp(); })
                      : foundation::Timer();
}

void WindowInputMethod::handOnDecided() {
    while (!held_.empty()) {
        const HeldInput& first = held_.front();
        if (first.state == HeldInput::State::Asked) return;
        if (first.state == HeldInput::State::Waiting && turnOf(first) != Turn::TypeAsItIs) return;
        const HeldInput input = std::move(held_.front());
        held_.pop_front();
        if (!input.taken) handle(input);
    }
}

void WindowInputMethod::askWhatMayBeAsked() {
    bool anyAsked = false;
    for (HeldInput& key : held_) {
        if (key.state == HeldInput::State::Answered) continue;
        if (key.state == HeldInput::State::Asked) {
            if (movesOn(key.key)) return;
            anyAsked = true;
            continue;
        }
        // A key typed as it is, and other input, waits until it is first; one that moves on is
        // asked alone.
        if (turnOf(key) != Turn::Ask || (movesOn(key.key) && anyAsked)) return;
        key.state = HeldInput::State::Asked;
        key.question = ++question_;
        context_->processKey(*key.key, [this, question = key.question](bool taken) { answered(question, taken); });
        if (movesOn(key.key)) return;
        anyAsked = true;
    }
}

void WindowInputMethod::answered(uint64_t question, bool taken) {
    for (HeldInput& key : held_) {
        if (key.state != HeldInput::State::Asked || key.question != question) continue;
        key.state = HeldInput::State::Answered;
        key.taken = taken;
        next();
        return;
    }
    // The answer to a key it was given up on: once the last came, it answers again.
    if (lateAnswersOwed_ > 0 && --lateAnswersOwed_ == 0 && givenUp_) useAgain();
}

int WindowInputMethod::takeBackAsked() {
    int asked = 0;
    for (HeldInput& key : held_) {
        if (key.state != HeldInput::State::Asked) continue;
        key.state = HeldInput::State::Answered;
        key.taken = false;
        ++asked;
    }
    return asked;
}

void WindowInputMethod::giveUp() {
    foundation::log::warning("ui: the input method did not answer within ", kAnswerPatienceSeconds,
                             " s; keys type as they are until it answers again or a text input gets the focus");
    // Its connection stays, to hear it answer again; what it composed goes, and what it still
    // sends of the keys it was asked about (typed as they are now) is dropped.
    givenUp_ = true;
    host_.compose({}, 0);
    lateAnswersOwed_ += takeBackAsked();
    next();
    // After the keys held: while it is up, the alert takes the keys.
    std::make_shared<AlertView>(kGivenUpTitle, kGivenUpMessage, std::weak_ptr<AlertViewDelegate>(), "确定")->show();
}

void WindowInputMethod::tryAgain() {
    if (!context_) return connect();
    if (givenUp_) useAgain();
}

void WindowInputMethod::useAgain() {
    foundation::log::info("ui: the input method is asked about keys again");
    givenUp_ = false;
    context_->reset();
}

void WindowInputMethod::handle(const HeldInput& input) {
    if (input.other) return input.other();
    host_.handleKey(input.event, input.key ? textOfKey(*input.key) : std::string());
}

void WindowInputMethod::setFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    if (focused) tryAgain();
    if (context_) context_->setFocused(focused);
}

void WindowInputMethod::windowFocused() {
    if (context_) context_->claimFocus();
}

void WindowInputMethod::reset() {
    // One asked again is reset as it is.
    if (!context_ || givenUp_) return tryAgain();
    context_->reset();
}

void WindowInputMethod::placeCaret(int x, int y, int width, int height) {
    caret_ = Caret{x, y, width, height};
    if (context_) context_->setCaret(x, y, width, height);
}

}  // namespace ui
