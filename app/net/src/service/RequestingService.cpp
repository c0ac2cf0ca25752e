// The reply and failure paths shared by the JSON and XML services.
#include "net/service/RequestingService.h"

namespace net {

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
    failCall();
}

void RequestingService::failCall() {
    const std::shared_ptr<ServiceDelegate> delegate = finishDelegate_.lock();
    const std::shared_ptr<HTTPRequest> failed = request_;   // alive until this path is done
    cancelRequest();
    finishDelegate_.reset();
    owner_ = nullptr;
    // Told last, so a caller that tries again from here keeps its new request.
    if (delegate) delegate->requestFail();
}

}  // namespace net
