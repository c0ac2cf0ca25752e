// A queue for a batch of requests: filled while suspended, then run, with the
// progress of all its requests summed for two progress receivers, their events
// passed to one delegate through chosen methods, their credential questions
// answered by that delegate, and the rest of the batch cancelled when one fails.
#pragma once

#include <foundation/OperationQueue.h>
#include <foundation/Value.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "net/Error.h"
#include "net/request/HTTPRequestDelegate.h"

namespace net {

class NetworkQueue;

inline constexpr char kNetworkQueueErrorDomain[] = "NetworkQueueErrorDomain";
enum class NetworkQueueErrorKind : int { AttemptToAddInvalidRequest = 1 };

// The delegate of a queue hears of its requests through the methods chosen
// with the queue's selectors, and of the end of the batch through a method of
// its own.
class NetworkQueueDelegate : public HTTPRequestDelegate {};

using HeadersSelector = void (HTTPRequestDelegate::*)(HTTPRequest&, const HeaderMap&);
using RedirectSelector = void (HTTPRequestDelegate::*)(HTTPRequest&, const foundation::Url&);
using QueueSelector = void (NetworkQueueDelegate::*)(NetworkQueue&);

// Made with std::make_shared (its requests hold it). Requests report to it on
// the main thread; configure and fill it there too. Runs 4 requests at once.
class NetworkQueue : public RequestQueueDelegate, public std::enable_shared_from_this<NetworkQueue> {
public:
    // A new queue: suspended, cancelling the batch on a failure.
    static std::shared_ptr<NetworkQueue> queue();
    NetworkQueue();
    ~NetworkQueue() override;
    NetworkQueue(const NetworkQueue&) = delete;
    NetworkQueue& operator=(const NetworkQueue&) = delete;
    // A new queue with this one's delegate, selectors, progress receivers, flags and user info.
    std::shared_ptr<NetworkQueue> copy() const;

    // Adds a request: counted, sized for progress and (with accurate progress,
    // while the queue is still suspended) preceded by a HEAD request that
    // learns its size. Anything but an HTTPRequest is refused with an error.
    [[nodiscard]] std::optional<Error> addOperation(const std::shared_ptr<foundation::Operation>& operation);
    // A HEAD request run ahead of its main request; not counted.
    void addHEADOperation(const std::shared_ptr<HTTPRequest>& request);
    void go() { setSuspended(false); }
    bool isSuspended() const { return operations_.isSuspended(); }
    void setSuspended(bool suspended) { operations_.setSuspended(suspended); }
    // Zeroes the byte counters, then cancels every request.
    void cancelAllOperations();
    // Cancels everything, forgets the delegate, the progress receivers and all
    // selectors but the redirect one, and suspends the queue.
    void reset();
    size_t operationCount() const { return operations_.operationCount(); }

    std::shared_ptr<NetworkQueueDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NetworkQueueDelegate> delegate) { delegate_ = std::move(delegate); }
    void setRequestDidStartSelector(RequestSelector s) { requestDidStartSelector_ = s; }
    void setRequestDidReceiveResponseHeadersSelector(HeadersSelector s) { requestDidReceiveResponseHeadersSelector_ = s; }
    RedirectSelector requestWillRedirectSelector() const { return requestWillRedirectSelector_; }
    void setRequestWillRedirectSelector(RedirectSelector s) { requestWillRedirectSelector_ = s; }
    void setRequestDidFinishSelector(RequestSelector s) { requestDidFinishSelector_ = s; }
    void setRequestDidFailSelector(RequestSelector s) { requestDidFailSelector_ = s; }
    void setQueueDidFinishSelector(QueueSelector s) { queueDidFinishSelector_ = s; }

    // The receivers are set to 0 when given.
    std::shared_ptr<ProgressDelegate> uploadProgressDelegate() const { return uploadProgressDelegate_.lock(); }
    void setUploadProgressDelegate(std::weak_ptr<ProgressDelegate> delegate);
    std::shared_ptr<ProgressDelegate> downloadProgressDelegate() const { return downloadProgressDelegate_.lock(); }
    void setDownloadProgressDelegate(std::weak_ptr<ProgressDelegate> delegate);

    uint64_t bytesUploadedSoFar() const { return bytesUploadedSoFar_; }
    uint64_t totalBytesToUpload() const { return totalBytesToUpload_; }
    uint64_t bytesDownloadedSoFar() const { return bytesDownloadedSoFar_; }
    uint64_t totalBytesToDownload() const { return totalBytesToDownload_; }
    bool shouldCancelAllRequestsOnFailure() const { return shouldCancelAllRequestsOnFailure_; }
    void setShouldCancelAllRequestsOnFailure(bool on) { shouldCancelAllRequestsOnFailure_ = on; }
    // Requests added and not yet finished or failed.
    int requestsCount() const { return requestsCount_; }
    // Progress in bytes (with HEAD requests) instead of one unit per request.
    bool showAccurateProgress() const { return showAccurateProgress_; }
    void setShowAccurateProgress(bool on) { showAccurateProgress_ = on; }
    const foundation::Value& userInfo() const { return userInfo_; }
    void setUserInfo(foundation::Value info) { userInfo_ = std::move(info); }

    // ---- what the requests tell the queue (main thread) ---------------------------
    void requestStarted(HTTPRequest& request) override;
    void didReceiveResponseHeaders(HTTPRequest& request, const HeaderMap& headers) override;
    void willRedirectToURL(HTTPRequest& request, const foundation::Url& url) override;
    void requestFinished(HTTPRequest& request) override;
    void requestFailed(HTTPRequest& request) override;
    void didReceiveBytes(HTTPRequest& request, int64_t amount) override;
    void didSendBytes(HTTPRequest& request, int64_t amount) override;
    void incrementDownloadSizeBy(HTTPRequest& request, int64_t amount) override;
    void incrementUploadSizeBy(HTTPRequest& request, int64_t amount) override;
    void authenticationNeededForRequest(HTTPRequest& request) override;
    void proxyAuthenticationNeededForRequest(HTTPRequest& request) override;
    // A request waits for an answer only when the delegate gives one.
    bool answersAuthentication() const override;
    bool answersProxyAuthentication() const override;
    bool confirmsRedirects() const override;
    bool showsProgress() const override { return false; }

private:
    void requestEnded(HTTPRequest& request, RequestSelector selector);
    static void resetProgressDelegate(const std::weak_ptr<ProgressDelegate>& delegate);
    static void updateProgress(const std::weak_ptr<ProgressDelegate>& delegate, uint64_t soFar, uint64_t total);

    std::weak_ptr<NetworkQueueDelegate> delegate_;
    RequestSelector requestDidStartSelector_ = nullptr;
    HeadersSelector requestDidReceiveResponseHeadersSelector_ = nullptr;
    RedirectSelector requestWillRedirectSelector_ = nullptr;
    RequestSelector requestDidFinishSelector_ = nullptr;
    RequestSelector requestDidFailSelector_ = nullptr;
    QueueSelector queueDidFinishSelector_ = nullptr;
    std::weak_ptr<ProgressDelegate> uploadProgressDelegate_;
    uint64_t bytesUploadedSoFar_ = 0;
    uint64_t totalBytesToUpload_ = 0;
    std::weak_ptr<ProgressDelegate> downloadProgressDelegate_;
    uint64_t bytesDownloadedSoFar_ = 0;
    uint64_t totalBytesToDownload_ = 0;
    bool shouldCancelAllRequestsOnFailure_ = true;
    int requestsCount_ = 0;
    bool showAccurateProgress_ = false;
    foundation::Value userInfo_;
    foundation::OperationQueue operations_{4};
};

}  // namespace net
