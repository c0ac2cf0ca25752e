// What every content-server service shares: the one request it holds, the caller it answers
// and the caller's finish method, and the reply and failure paths.
#pragma once

#include <memory>
#include <optional>

#include <foundation/Value.h>

#include "net/request/HTTPRequest.h"
#include "net/request/HTTPRequestDelegate.h"
#include "net/service/ServiceDelegate.h"

namespace net {

// Main thread only: requests are started there and report there. A new call cancels the one
// in flight silently (its delegates cleared first), so the later caller wins. The caller is
// held weakly: one that is gone before its reply hears nothing.
class RequestingService : public HTTPRequestDelegate, public std::enable_shared_from_this<RequestingService> {
public:
    RequestingService(const RequestingService&) = delete;
    RequestingService& operator=(const RequestingService&) = delete;

    const FinishMethod& finishMethod() const { return finishMethod_; }
    // Never assigned: failures go to the caller's requestFail().
    FinishMethod errorMethod() const { return {}; }
    std::shared_ptr<ServiceDelegate> finishDelegate() const { return finishDelegate_.lock(); }

    // Cancels the request in flight when `caller` made it; another caller's request runs on.
    // Callers call it as they go away (a destructor may pass `this`).
    void cancelRequest(const ServiceDelegate* caller);

    // The reply path and the failure path of the held request.
    void requestFinish(HTTPRequest& request);
    void requestDidFail(HTTPRequest& request);

protected:
    RequestingService() = default;
    ~RequestingService() override = default;

    // What the finish method receives; none sends the call down the failure path.
    virtual std::optional<foundation::Value> replyOf(HTTPRequest& request) = 0;

    const std::shared_ptr<HTTPRequest>& heldRequest() const { return request_; }
    // Drops the held request, cancelled and with its delegates cleared so it reports nothing.
    void cancelRequest();
    // Holds the request, remembers the caller and starts it without a persistent connection.
    void startAsynchronousRequest(std::shared_ptr<HTTPRequest> request, std::weak_ptr<ServiceDelegate> delegate,
                                  FinishMethod finish);

private:
    // Tells the caller that the call failed, or that its reply was too large to keep.
    void failCall(bool replyTooLarge = false);

    std::shared_ptr<HTTPRequest> request_;
    FinishMethod finishMethod_;
    std::weak_ptr<ServiceDelegate> finishDelegate_;
    // Who made the held request, compared only (a caller may pass itself while being destroyed).
    const ServiceDelegate* owner_ = nullptr;
};

// The one instance of a service class, made on first use (a function-local static, so its
// making is locked) and kept until the process ends: requests may still report at exit.
// A service class makes its constructor private and befriends this base.
template <class Service, class Base>
class SharedService : public Base {
protected:
    SharedService() = default;
    static Service& sharedInstance() {
        static std::shared_ptr<Service>* const holder = new std::shared_ptr<Service>(new Service);
        return **holder;
    }
};

}  // namespace net
