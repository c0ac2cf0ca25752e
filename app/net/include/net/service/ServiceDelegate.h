// What a screen gives a content-server service: itself as the delegate (held weakly) and the
// method that takes the reply.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include <foundation/Value.h>

namespace net {

// The caller of a service. A service holds it weakly: a caller that is gone hears nothing.
class ServiceDelegate {
public:
    virtual ~ServiceDelegate() = default;
    // The call failed: no connection, a time-out, or a reply that is not a status object.
    // Optional; the default hears nothing.
    virtual void requestFail() {}
    // The reply came but was larger than a call keeps in memory: no network failure. By
    // default the caller hears it as a failed call.
    virtual void replyTooLarge() { requestFail(); }
};

// The finish selector: a method of the caller's class that takes the reply (a dictionary or
// array for JSON calls, the text for XML documents, a null value when unreadable). A caller
// of another class does not answer to it and is not called. A method that takes the reply by
// value takes it over, nothing copied (a reply of thousands of places it keeps).
class FinishMethod {
public:
    FinishMethod() = default;   // the empty selector: nobody answers to it

    template <class Caller>
    FinishMethod(void (Caller::*method)(const foundation::Value&)) {
        answer<Caller>(method, [method](Caller& caller, foundation::Value& reply) { (caller.*method)(reply); });
    }
    template <class Caller>
    FinishMethod(void (Caller::*method)(foundation::Value)) {
        answer<Caller>(method, [method](Caller& caller, foundation::Value& reply) { (caller.*method)(std::move(reply)); });
    }

    explicit operator bool() const { return static_cast<bool>(call_); }
    bool isAnsweredBy(ServiceDelegate& delegate) const { return answers_ && answers_(delegate); }
    // False when the delegate does not answer to the method (nothing is called then).
    bool perform(ServiceDelegate& delegate, foundation::Value&& reply) const {
        return call_ && call_(delegate, reply);
    }

private:
    template <class Caller, class Method, class Call>
    void answer(Method method, Call call) {
        static_assert(std::is_base_of_v<ServiceDelegate, Caller>, "a finish method belongs to a ServiceDelegate");
        if (!method) return;
        call_ = [call](ServiceDelegate& delegate, foundation::Value& reply) {
            auto* caller = dynamic_cast<Caller*>(&delegate);
            if (!caller) return false;
            call(*caller, reply);
            return true;
        };
        answers_ = [](ServiceDelegate& delegate) { return dynamic_cast<Caller*>(&delegate) != nullptr; };
    }

    std::function<bool(ServiceDelegate&, foundation::Value&)> call_;
    std::function<bool(ServiceDelegate&)> answers_;
};

}  // namespace net
