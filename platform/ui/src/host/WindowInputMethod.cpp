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
    if (address.empty() || address == givenUpAddress_) return;
    context_ = IBusInputContext::open(address, {
        .commit = [this](const std::string& text) { host_.commit(text); },
        .compose = [this](const std::string& text, int caret) { host_.compose(text, caret); },
        .ready = [this] { next(); },
        .forwardKey = [this](const InputMethodKey& key) { host_.handleKey(sdlEventOfKey(key), textOfKey(key)); },
        .lost = [this] { lost(); },
    });
    if (!context_) return;
    address_ = address;
    context_->setFocused(focused_);
    if (caret_) context_->setCaret(caret_->x, caret_->y, caret_->width, caret_->height);
}

void WindowInputMethod::lost() {
    foundation::log::info("ui: the input method ended its connection; keys type as they are");
    // Posted: the context's connection is on the stack that tells of its end.
    foundation::RunLoop::current().post([context = std::shared_ptr<IBusInputContext>(std::move(context_))] {});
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
    held_.push_back({event, key});
    next();
}

WindowInputMethod::Turn WindowInputMethod::turnOf(const HeldKey& key) const {
    if (!key.key || !focused_ || !context_) return Turn::TypeAsItIs;
    return context_->isReady() ? Turn::Ask : Turn::Wait;
}

void WindowInputMethod::next() {
    handOnDecided();
    askWhatMayBeAsked();
    // The first key held has the patience: from when it was asked, or began to wait for the
    // input method to be ready.
    std::optional<uint64_t> first;
    if (!held_.empty()) first = held_.front().state == HeldKey::State::Asked ? held_.front().question : ~uint64_t(0);
    if (first == patienceFor_) return;
    patienceFor_ = first;
    patience_ = first ? foundation::RunLoop::current().addTimer(kAnswerPatienceSeconds, [this] { giveUp(); })
                      : foundation::Timer();
}

void WindowInputMethod::handOnDecided() {
    while (!held_.empty()) {
        const HeldKey& first = held_.front();
        if (first.state == HeldKey::State::Asked) return;
        if (first.state == HeldKey::State::Waiting && turnOf(first) != Turn::TypeAsItIs) return;
        const HeldKey key = first;
        held_.pop_front();
        if (!key.taken) handle(key);
    }
}

void WindowInputMethod::askWhatMayBeAsked() {
    bool anyAsked = false;
    for (HeldKey& key : held_) {
        if (key.state == HeldKey::State::Answered) continue;
        if (key.state == HeldKey::State::Asked) {
            if (movesOn(key.key)) return;
            anyAsked = true;
            continue;
        }
        // A key typed as it is waits until it is first; one that moves on is asked alone.
        if (turnOf(key) != Turn::Ask || (movesOn(key.key) && anyAsked)) return;
        key.state = HeldKey::State::Asked;
        key.question = ++question_;
        context_->processKey(*key.key, [this, question = key.question](bool taken) { answered(question, taken); });
        if (movesOn(key.key)) return;
        anyAsked = true;
    }
}

void WindowInputMethod::answered(uint64_t question, bool taken) {
    for (HeldKey& key : held_) {
        if (key.state != HeldKey::State::Asked || key.question != question) continue;
        key.state = HeldKey::State::Answered;
        key.taken = taken;
        next();
        return;
    }
}

void WindowInputMethod::takeBackAsked() {
    for (HeldKey& key : held_) {
        if (key.state != HeldKey::State::Asked) continue;
        key.state = HeldKey::State::Answered;
        key.taken = false;
    }
}

void WindowInputMethod::giveUp() {
    foundation::log::warning("ui: the input method did not answer within ", kAnswerPatienceSeconds,
                             " s; keys type as they are until another one starts");
    givenUpAddress_ = address_;
    // Its connection ends with it: nothing it composed or still sends reaches the window, and
    // the keys it was asked about did not reach it.
    context_.reset();
    host_.compose({}, 0);
    takeBackAsked();
    next();
    // After the keys held: while it is up, the alert takes the keys.
    std::make_shared<AlertView>(kGivenUpTitle, kGivenUpMessage, std::weak_ptr<AlertViewDelegate>(), "确定")->show();
}

void WindowInputMethod::handle(const HeldKey& key) {
    host_.handleKey(key.event, key.key ? textOfKey(*key.key) : std::string());
}

void WindowInputMethod::setFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    if (focused && !context_) connect();
    if (context_) context_->setFocused(focused);
}

void WindowInputMethod::windowFocused() {
    if (context_) context_->claimFocus();
}

void WindowInputMethod::reset() {
    if (context_) context_->reset();
}

void WindowInputMethod::placeCaret(int x, int y, int width, int height) {
    caret_ = Caret{x, y, width, height};
    if (context_) context_->setCaret(x, y, width, height);
}

}  // namespace ui
