// The responder chain: touches travel from a view to its controller and up
// through the superviews; one responder at a time holds the keyboard focus.
#pragma once

#include "ui/Touch.h"

namespace ui {

// Main thread only. A responder that is destroyed while first responder
// simply leaves the focus empty.
class Responder {
public:
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }

    // The defaults pass the touches on to the next responder.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // False when this responder cannot take the focus or the holder refuses to give it up.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    virtual bool isFirstResponder() const { return firstResponder() == this; }
    static Responder* firstResponder();

protected:
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

}  // namespace ui
