/*
 * Passes each touch event up the nextResponder chain unless a subclass handles it, and keeps one
 * shared first-responder pointer. A responder becomes first only if it allows it and the current
 * one agrees to resign.
 */
#include "ui/Responder.h"

namespace ui {
namespace {
Responder*& focus() {
    static Responder* r = nullptr;
    return r;
}
}  // namespace

Responder::~Responder() {
    // A destroyed first responder clears the shared pointer so it cannot dangle.
    if (focus() == this) focus() = nullptr;
}

void Responder::touchesBegan(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

Responder* Responder::firstResponder() { return focus(); }

bool Responder::becomeFirstResponder() {
    if (focus() == this) return true;
    if (!canBecomeFirstResponder()) return false;
    // If the current first responder refuses to resign, it keeps the focus and this call fails.
    if (focus() && !focus()->resignFirstResponder()) return false;
    focus() = this;
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder() {
    // Resigning when not first is a no-op that reports success.
    if (focus() != this) return true;
    if (!canResignFirstResponder()) return false;
    focus() = nullptr;
    didResignFirstResponder();
    return true;
}

}  // namespace ui
