// The reply and failure paths shared by the JSON and XML services.
#include "net/service/RequestingService.h"

#include <http/StreamError.h>

namespace net {
namespace {

// The whole reply arrived, or was arriving, but passed the bound on a body kept in memory.
bool passedTheMemoryBound(const HTTPRequest& request) {
    const std::optional<Error>& error = request.error();
    const Error* cause = error ? error->underlying.get() : nullptr;
    return cause && cause->domain == http::domainName(http::ErrorDomain::Network) &&
           cause->code == http::network::kResponseTooLarge;
}

}  // namespace

void RequestingService::startAsynchronousRequest(std::shared_ptr<HTTPRequest> request,
                                                 std::weak_ptr<ServiceDelegate> delegate, FinishMethod finish) {
    request_ = std::move(request);
    finishMethod_ = std::move(finish);
    finishDelegate_ = std::move(delegate);
    owner_ = finishDelegate_.lock().get();
    request_->setDelegate(weak_from_this());
    request_->setDidFinishSelector(static_cast<RequestSelector>(&RequestingService::requestFinish));
    request_->setDidFailSelector(static_cast<RequestSelector>(&RequestingService::requestDidFail));
    request_->setShouldAttemptPersistentConnection(false);
    // A screen waits on the reply: one that trickles must end too, not only one that goes silent.
    request_->setTransferFloor(kAwaitedReplyFloor);
    request_->startAsynchronous();
}

void RequestingService::cancelRequest() {
    if (!request_) return;
    request_->clearDelegatesAndCancel();
    request_.reset();
}

void RequestingService::cancelRequest(const ServiceDelegate* caller) {
    if (!request_ || caller != owner_) return;
    cancelRequest();
    finishDelegate_.reset();
    owner_ = nullptr;
}

void RequestingService::requestFinish(HTTPRequest& request) {
    if (&request != request_.get()) return;   // one this service has already let go of
    const std::shared_ptr<ServiceDelegate> delegate = finishDelegate_.lock();
    if (!delegate || !finishMethod_.isAnsweredBy(*delegate)) return;
    std::optional<foundation::Value> reply = replyOf(request);
    if (!reply) {
        failCall();
        return;
    }
    // A copy: the caller may start its next call from inside, replacing the held method.
    const FinishMethod finish = finishMethod_;
    finish.perform(*delegate, std::move(*reply));
}

void RequestingService::requestDidFail(HTTPRequest& request) {
    if (&request != request_.get()) return;
    failCall(passedTheMemoryBound(request));
}

void RequestingService::failCall(bool replyTooLarge) {
    const std::shared_ptr<ServiceDelegate> delegate = finishDelegate_.lock();
    const std::shared_ptr<HTTPRequest> failed = request_;   // alive until this path is done
    cancelRequest();
    finishDelegate_.reset();
    owner_ = nullptr;
    // Told last, so a caller that tries again from here keeps its new request.
    if (!delegate) return;
    if (replyTooLarge) delegate->replyTooLarge();
    else delegate->requestFail();
}

}  // namespace net
