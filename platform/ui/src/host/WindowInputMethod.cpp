#include "host/WindowInputMethod.h"

#include <foundation/Log.h>

#include <utility>

#include "host/IBusInputContext.h"
#include "ui/AlertView.h"

namespace ui {

std::unique_ptr<WindowInputMethod> WindowInputMethod::find(const char* display, Host host) {
    if (IBusInputContext::findAddress(display).empty()) return nullptr;
    auto found = std::unique_ptr<WindowInputMethod>(new WindowInputMethod(display, std::move(host)));
    found->connect();
    return found;
}

WindowInputMethod::WindowInputMethod(const char* display, Host host) : display_(display ? display : ""), host_(std::move(host)) {}

WindowInputMethod::~WindowInputMethod() = default;

bool WindowInputMethod::isConnected() const { return context_ && context_->isReady(); }

void WindowInputMethod::connect() {
    if (context_) return;
    const std::string address = IBusInputContext::findAddress(display_.c_str());
    if (address.empty() || address == givenUpAddress_) return;
    context_ = IBusInputContext::open(address, {
        .commit = [this](const std::string& text) { host_.commit(text); },
        .compose = [this](const std::string& text, int caret) { host_.compose(text, caret); },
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
    // A key it was asked about did not reach it whole: typed as it is, with those after it.
    if (asking_) answered(question_, false);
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

void WindowInputMethod::next() {
    while (!asking_ && !held_.empty()) {
        const HeldKey& first = held_.front();
        if (first.key && focused_ && isConnected()) {
            asking_ = true;
            const uint64_t question = ++question_;
            context_->processKey(*first.key, [this, question](bool taken) { answered(question, taken); });
            patience_ = foundation::RunLoop::current().addTimer(kAnswerPatienceSeconds, [this] { giveUp(); });
            return;
        }
        const HeldKey key = first;
        held_.pop_front();
        handle(key);
    }
}

void WindowInputMethod::answered(uint64_t question, bool taken) {
    if (!asking_ || question != question_) return;
    asking_ = false;
    patience_.invalidate();
    const HeldKey key = held_.front();
    held_.pop_front();
    if (!taken) handle(key);
    next();
}

void WindowInputMethod::giveUp() {
    foundation::log::warning("ui: the input method did not answer within ", kAnswerPatienceSeconds,
                             " s; keys type as they are until another one starts");
    givenUpAddress_ = address_;
    // Its connection ends with it: nothing it composed or still sends reaches the window.
    context_.reset();
    host_.compose({}, 0);
    asking_ = false;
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

void WindowInputMethod::reset() {
    if (context_) context_->reset();
}

void WindowInputMethod::placeCaret(int x, int y, int width, int height) {
    caret_ = Caret{x, y, width, height};
    if (context_) context_->setCaret(x, y, width, height);
}

}  // namespace ui
