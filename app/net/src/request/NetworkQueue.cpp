// The network queue: adding requests (and their HEAD requests), the summed
// progress, and the events passed on to its delegate.
#include "net/request/NetworkQueue.h"

#include <foundation/RunLoop.h>

#include "net/request/HTTPRequest.h"

namespace net {

// Each call makes a new, separate queue, not a shared one.
std::shared_ptr<NetworkQueue> NetworkQueue::queue() { return std::make_shared<NetworkQueue>(); }

// A new queue starts suspended, so added requests wait until it is resumed. This is also what lets
// addOperation put HEAD requests ahead of their GETs.
NetworkQueue::NetworkQueue() { operations_.setSuspended(true); }

NetworkQueue::~NetworkQueue() {
    // Requests still queued no longer call back.
    for (const auto& operation : operations_.operations())
        if (auto request = std::dynamic_pointer_cast<HTTPRequest>(operation)) request->setQueue(nullptr);
}

// Copies settings only: delegates, selectors, progress options and user info. Operations, counts
// and byte totals are not copied, and the copy starts suspended like any new queue.
std::shared_ptr<NetworkQueue> NetworkQueue::copy() const {
    auto other = std::make_shared<NetworkQueue>();
    other->delegate_ = delegate_;
    other->requestDidStartSelector_ = requestDidStartSelector_;
    other->requestWillRedirectSelector_ = requestWillRedirectSelector_;
    other->requestDidReceiveResponseHeadersSelector_ = requestDidReceiveResponseHeadersSelector_;
    other->requestDidFinishSelector_ = requestDidFinishSelector_;
    other->requestDidFailSelector_ = requestDidFailSelector_;
    other->queueDidFinishSelector_ = queueDidFinishSelector_;
    other->uploadProgressDelegate_ = uploadProgressDelegate_;
    other->downloadProgressDelegate_ = downloadProgressDelegate_;
    other->shouldCancelAllRequestsOnFailure_ = shouldCancelAllRequestsOnFailure_;
    other->showAccurateProgress_ = showAccurateProgress_;
    other->userInfo_ = userInfo_;
    return other;
}

// Anything that is not an HTTPRequest is refused with an error, not added. With accurate progress
// the body is built now so that its length can join the upload total. Otherwise each request
// counts as one unit up and one down, so progress becomes requests done over requests added.
std::optional<Error> NetworkQueue::addOperation(const std::shared_ptr<foundation::Operation>& operation) {
    auto request = std::dynamic_pointer_cast<HTTPRequest>(operation);
    if (!request) {
        Error refused;
        refused.domain = kNetworkQueueErrorDomain;
        refused.code = static_cast<int>(NetworkQueueErrorKind::AttemptToAddInvalidRequest);
        refused.description = "Attempted to add an object that was not an HTTPRequest to an NetworkQueue";
        return refused;
    }
    // Counted here; requestEnded lowers the count and reports the queue finished when it reaches
    // 0.
    ++requestsCount_;
    if (showAccurateProgress_) {
        request->buildPostBody();
        // Only a batch that has not started yet learns its sizes first.
        if (request->requestMethod() == "GET" && isSuspended()) {
            // addDependency makes the GET wait until its HEAD request has finished.
            auto head = request->HEADRequest();
            addHEADOperation(head);
            request->addDependency(head);
            if (request->shouldResetDownloadProgress()) {
                resetProgressDelegate(downloadProgressDelegate_);
                request->setShouldResetDownloadProgress(false);
            }
        }
        // postLength is known only once buildPostBody above has run.
        totalBytesToUpload_ += request->postLength();
    } else {
        // For example, three requests without accurate progress give totals of 3 and 3, and each
        // request reports an amount of 1 as it progresses.
        ++totalBytesToDownload_;
        ++totalBytesToUpload_;
    }
    if (request->shouldResetUploadProgress()) {
        resetProgressDelegate(uploadProgressDelegate_);
        request->setShouldResetUploadProgress(false);
    }
    request->setShowAccurateProgress(showAccurateProgress_);
    request->setQueue(shared_from_this());
    operations_.addOperation(request);
    return std::nullopt;
}

void NetworkQueue::addHEADOperation(const std::shared_ptr<HTTPRequest>& request) {
    // The request passed in is changed in place (method, priority, accurate progress) and is not
    // counted in requestsCount_ here.
    request->setRequestMethod("HEAD");
    request->setQueuePriority(foundation::QueuePriority::VeryHigh);
    request->setShowAccurateProgress(true);
    request->setQueue(shared_from_this());
    operations_.addOperation(request);
}

void NetworkQueue::cancelAllOperations() {
    // With the totals zeroed, stray updates from cancelled requests divide by 0 and are dropped by
    // updateProgress. requestsCount_ is left as it is.
    bytesUploadedSoFar_ = totalBytesToUpload_ = bytesDownloadedSoFar_ = totalBytesToDownload_ = 0;
    operations_.cancelAllOperations();
}

void NetworkQueue::reset() {
    cancelAllOperations();
    delegate_.reset();
    uploadProgressDelegate_.reset();
    downloadProgressDelegate_.reset();
    requestDidStartSelector_ = nullptr;
    requestDidReceiveResponseHeadersSelector_ = nullptr;
    requestDidFailSelector_ = nullptr;
    requestDidFinishSelector_ = nullptr;
    queueDidFinishSelector_ = nullptr;
    setSuspended(true);
}

// ---- progress -------------------------------------------------------------------------

void NetworkQueue::setUploadProgressDelegate(std::weak_ptr<ProgressDelegate> delegate) {
    uploadProgressDelegate_ = std::move(delegate);
    // Setting a progress delegate also resets it to 0 on the main thread.
    resetProgressDelegate(uploadProgressDelegate_);
}

void NetworkQueue::setDownloadProgressDelegate(std::weak_ptr<ProgressDelegate> delegate) {
    downloadProgressDelegate_ = std::move(delegate);
    resetProgressDelegate(downloadProgressDelegate_);
}

void NetworkQueue::resetProgressDelegate(const std::weak_ptr<ProgressDelegate>& delegate) {
    // The delegate is locked only when the block runs, so one released in the meantime is skipped.
    foundation::runOnMainThread([delegate] {
        if (auto d = delegate.lock(); d && d->showsProgress()) d->setProgress(0);
    });
}

void NetworkQueue::updateProgress(const std::weak_ptr<ProgressDelegate>& delegate, uint64_t soFar, uint64_t total) {
    auto d = delegate.lock();
    // No total yet gives no fraction.
    if (!d || !d->showsProgress() || total == 0) return;
    // For example, 300 of 1200 bytes sets the progress to 0.25.
    d->setProgress(static_cast<float>(static_cast<double>(soFar) / static_cast<double>(total)));
}

void NetworkQueue::didReceiveBytes(HTTPRequest&, int64_t amount) {
    bytesDownloadedSoFar_ += static_cast<uint64_t>(amount);
    updateProgress(downloadProgressDelegate_, bytesDownloadedSoFar_, totalBytesToDownload_);
}

void NetworkQueue::didSendBytes(HTTPRequest&, int64_t amount) {
    bytesUploadedSoFar_ += static_cast<uint64_t>(amount);
    updateProgress(uploadProgressDelegate_, bytesUploadedSoFar_, totalBytesToUpload_);
}

void NetworkQueue::incrementDownloadSizeBy(HTTPRequest&, int64_t amount) { totalBytesToDownload_ += static_cast<uint64_t>(amount); }

void NetworkQueue::incrementUploadSizeBy(HTTPRequest&, int64_t amount) { totalBytesToUpload_ += static_cast<uint64_t>(amount); }

// ---- events ---------------------------------------------------------------------------

void NetworkQueue::requestStarted(HTTPRequest& request) {
    // Selectors are member pointers called on the delegate. An event is dropped when the delegate
    // is gone or its selector is unset.
    if (auto d = delegate(); d && requestDidStartSelector_) (d.get()->*requestDidStartSelector_)(request);
}

void NetworkQueue::didReceiveResponseHeaders(HTTPRequest& request, const HeaderMap& headers) {
    if (auto d = delegate(); d && requestDidReceiveResponseHeadersSelector_)
        (d.get()->*requestDidReceiveResponseHeadersSelector_)(request, headers);
}

void NetworkQueue::willRedirectToURL(HTTPRequest& request, const foundation::Url& url) {
    if (auto d = delegate(); d && requestWillRedirectSelector_) (d.get()->*requestWillRedirectSelector_)(request, url);
}

// Redirects need confirmation only while a redirect selector is set and the delegate is still
// alive.
bool NetworkQueue::confirmsRedirects() const { return requestWillRedirectSelector_ && delegate(); }

// The per-request selector runs before the queue-finished one. The finished call fires each time
// the count returns to 0, so a queue refilled after finishing reports again.
void NetworkQueue::requestEnded(HTTPRequest& request, RequestSelector selector) {
    --requestsCount_;
    auto d = delegate();
    if (d && selector) (d.get()->*selector)(request);
    if (requestsCount_ == 0 && d && queueDidFinishSelector_) (d.get()->*queueDidFinishSelector_)(*this);
}

void NetworkQueue::requestFinished(HTTPRequest& request) { requestEnded(request, requestDidFinishSelector_); }

void NetworkQueue::requestFailed(HTTPRequest& request) {
    requestEnded(request, requestDidFailSelector_);
    // Runs after requestEnded has lowered the count, so nothing is cancelled when the failed
    // request was the last one.
    if (shouldCancelAllRequestsOnFailure_ && requestsCount_ > 0) cancelAllOperations();
}

void NetworkQueue::authenticationNeededForRequest(HTTPRequest& request) {
    // Forwarded only when the delegate says it answers; otherwise the event is dropped.
    if (auto d = delegate(); d && d->answersAuthentication()) d->authenticationNeededForRequest(request);
}

void NetworkQueue::proxyAuthenticationNeededForRequest(HTTPRequest& request) {
    if (auto d = delegate(); d && d->answersProxyAuthentication()) d->proxyAuthenticationNeededForRequest(request);
}

bool NetworkQueue::answersAuthentication() const {
    auto d = delegate();
    return d && d->answersAuthentication();
}

bool NetworkQueue::answersProxyAuthentication() const {
    auto d = delegate();
    return d && d->answersProxyAuthentication();
}

}  // namespace net
