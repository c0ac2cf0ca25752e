// The request object: construction, starting and cancelling, the body of
// main, reporting on the main thread, and the end of the operation.
#include "net/request/HTTPRequest.h"

#include <foundation/Log.h>
#include <foundation/OperationQueue.h>
#include <foundation/Value.h>
#include <http/Message.h>
#include <http/ReadStream.h>

#include <exception>
#include <typeinfo>
#include <utility>

#include "LibraryState.h"
#include "OutputFile.h"
#include "RequestBlocks.h"
#include "RequestStep.h"
#include "net/codec/DataDecompressor.h"
#include "net/request/InputStream.h"

namespace net {

namespace {
// Bodies kept in memory are bounded; bigger answers belong in a file.
constexpr uint64_t kDefaultMaxResponseBytesInMemory = 64ull * 1024 * 1024;
}  // namespace

// self() relies on shared_from_this, so a request that no shared_ptr owns would throw
// std::bad_weak_ptr the first time it starts, cancels or reports. Both factories use make_shared
// for this reason.
std::shared_ptr<HTTPRequest> HTTPRequest::requestWithURL(std::optional<foundation::Url> url) {
    return std::make_shared<HTTPRequest>(std::move(url));
}

std::shared_ptr<HTTPRequest> HTTPRequest::requestWithURL(std::optional<foundation::Url> url,
                                                         std::shared_ptr<CacheDelegate> cache, int cachePolicy) {
    auto request = requestWithURL(std::move(url));
    request->downloadCache_ = std::move(cache);
    // A cachePolicy of 0 is replaced by the cache's own default when the request runs (see
    // mainLocked).
    request->cachePolicy_ = cachePolicy;
    return request;
}

HTTPRequest::HTTPRequest(std::optional<foundation::Url> url)
    : url_(std::move(url)),
      timeOutSeconds_(defaultTimeOutSeconds()),
      maxResponseBytesInMemory_(kDefaultMaxResponseBytesInMemory),
      blocks_(std::make_unique<Blocks>()) {
    // Each request starts with the library's default cache. The overload that takes a cache
    // replaces it afterwards.
    downloadCache_ = defaultCache();
}

HTTPRequest::~HTTPRequest() {
    authenticationNeeded_ = 0;   // lets cancelLoad remove temporary body files
    // request_ is dropped before cancelLoad runs. The blocks are handed to the main thread so that
    // their captures are released there, not on whichever thread destroys the request.
    request_.reset();
    cancelLoad();
    statusTimer_.invalidate();
    releaseBlocksOnMainThread();
}

std::shared_ptr<HTTPRequest> HTTPRequest::self() { return std::static_pointer_cast<HTTPRequest>(shared_from_this()); }

// Only the settings that shape the connection, the headers and authentication are copied. The
// body, delegates, blocks, cache and download paths are not. mainRequest_ is a raw pointer, so
// this request must outlive its HEAD request. While it is set, the HEAD request sends no start,
// header, redirect or finish reports of its own, and its failures are recorded and reported on
// this request.
std::shared_ptr<HTTPRequest> HTTPRequest::HEADRequest() {
    auto head = std::make_shared<HTTPRequest>(url_);
    head->requestHeaders_ = requestHeaders_;
    head->requestCookies_ = requestCookies_;
    head->useCookiePersistence_ = useCookiePersistence_;
    head->useKeychainPersistence_ = useKeychainPersistence_;
    head->useSessionPersistence_ = useSessionPersistence_;
    head->allowCompressedResponse_ = allowCompressedResponse_;
    head->username_ = username_;
    head->password_ = password_;
    head->domain_ = domain_;
    head->proxyUsername_ = proxyUsername_;
    head->proxyPassword_ = proxyPassword_;
    head->proxyDomain_ = proxyDomain_;
    head->proxyHost_ = proxyHost_;
    head->proxyPort_ = proxyPort_;
    head->proxyType_ = proxyType_;
    head->shouldPresentAuthenticationDialog_ = shouldPresentAuthenticationDialog_;
    head->shouldPresentProxyAuthenticationDialog_ = shouldPresentProxyAuthenticationDialog_;
    head->allowBasicAuthenticationOverPlainHTTP_ = allowBasicAuthenticationOverPlainHTTP_;
    head->PACurl_ = PACurl_;
    head->timeOutSeconds_ = timeOutSeconds_;
    head->transferFloor_ = transferFloor_;
    head->useHTTPVersionOne_ = useHTTPVersionOne_;
    head->validatesSecureCertificate_ = validatesSecureCertificate_;
    head->shouldPresentCredentialsBeforeChallenge_ = shouldPresentCredentialsBeforeChallenge_;
    head->numberOfTimesToRetryOnTimeout_ = numberOfTimesToRetryOnTimeout_;
    head->shouldUseRFC2616RedirectBehaviour_ = shouldUseRFC2616RedirectBehaviour_;
    head->shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
    head->persistentConnectionTimeoutSeconds_ = persistentConnectionTimeoutSeconds_;
    head->mainRequest_ = this;
    head->requestMethod_ = "HEAD";
    return head;
}

// Only settings are carried over. The response, error, cancellation and completion state of this
// request are left behind.
std::shared_ptr<HTTPRequest> HTTPRequest::copy() const {
    auto c = std::make_shared<HTTPRequest>(url_);
    copySettingsTo(*c);
    return c;
}

void HTTPRequest::copySettingsTo(HTTPRequest& other) const {
    HTTPRequest* c = &other;
    c->delegate_ = delegate_;
    c->requestMethod_ = requestMethod_;
    c->postBody_ = postBody_;
    c->shouldStreamPostDataFromDisk_ = shouldStreamPostDataFromDisk_;
    c->postBodyFilePath_ = postBodyFilePath_;
    c->postBodyReadError_ = postBodyReadError_;
    c->requestHeaders_ = requestHeaders_;
    c->requestCookies_ = requestCookies_;
    c->useCookiePersistence_ = useCookiePersistence_;
    c->useKeychainPersistence_ = useKeychainPersistence_;
    c->useSessionPersistence_ = useSessionPersistence_;
    c->allowCompressedResponse_ = allowCompressedResponse_;
    c->downloadDestinationPath_ = downloadDestinationPath_;
    c->temporaryFileDownloadPath_ = temporaryFileDownloadPath_;
    c->username_ = username_;
    c->password_ = password_;
    c->domain_ = domain_;
    c->proxyUsername_ = proxyUsername_;
    c->proxyPassword_ = proxyPassword_;
    c->proxyDomain_ = proxyDomain_;
    c->proxyHost_ = proxyHost_;
    c->proxyPort_ = proxyPort_;
    c->proxyType_ = proxyType_;
    c->shouldPresentAuthenticationDialog_ = shouldPresentAuthenticationDialog_;
    c->shouldPresentProxyAuthenticationDialog_ = shouldPresentProxyAuthenticationDialog_;
    c->allowBasicAuthenticationOverPlainHTTP_ = allowBasicAuthenticationOverPlainHTTP_;
    c->uploadProgressDelegate_ = uploadProgressDelegate_;
    c->downloadProgressDelegate_ = downloadProgressDelegate_;
    c->postLength_ = postLength_;
    c->haveBuiltPostBody_ = haveBuiltPostBody_;
    c->didStartSelector_ = didStartSelector_;
    c->didFinishSelector_ = didFinishSelector_;
    c->didFailSelector_ = didFailSelector_;
    c->timeOutSeconds_ = timeOutSeconds_;
    c->transferFloor_ = transferFloor_;
    c->shouldResetDownloadProgress_ = shouldResetDownloadProgress_;
    c->shouldResetUploadProgress_ = shouldResetUploadProgress_;
    c->showAccurateProgress_ = showAccurateProgress_;
    c->defaultResponseEncoding_ = defaultResponseEncoding_;
    c->allowResumeForFileDownloads_ = allowResumeForFileDownloads_;
    // userInfo is deep-copied, so the two requests never share one Value.
    if (userInfo_) c->userInfo_ = std::make_unique<foundation::Value>(*userInfo_);
    c->tag_ = tag_;
    c->useHTTPVersionOne_ = useHTTPVersionOne_;
    c->shouldRedirect_ = shouldRedirect_;
    c->validatesSecureCertificate_ = validatesSecureCertificate_;
    c->PACurl_ = PACurl_;
    c->shouldPresentCredentialsBeforeChallenge_ = shouldPresentCredentialsBeforeChallenge_;
    c->numberOfTimesToRetryOnTimeout_ = numberOfTimesToRetryOnTimeout_;
    c->shouldUseRFC2616RedirectBehaviour_ = shouldUseRFC2616RedirectBehaviour_;
    c->shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
    c->persistentConnectionTimeoutSeconds_ = persistentConnectionTimeoutSeconds_;
    // Only the server scheme is copied, so the copy can present credentials for it. Any challenge
    // this request has received stays here.
    c->serverAuthentication_.scheme = serverAuthentication_.scheme;
    c->maxResponseBytesInMemory_ = maxResponseBytesInMemory_;
}

// ---- accessors ----------------------------------------------------------------------
// They take only accessorLock_, so the main thread's reports never wait for the request
// thread's work. What a receiver held is let go after the lock is (its end may call back).

std::optional<foundation::Url> HTTPRequest::url() const {
    std::lock_guard lock(accessorLock_);
    return url_;
}

void HTTPRequest::setURL(std::optional<foundation::Url> url) {
    {
        std::lock_guard lock(accessorLock_);
        // Setting an equal URL returns here and keeps the built request and any challenges. The
        // swap leaves the old URL in the parameter, which is destroyed after the lock is released.
        if (url == url_) return;
        std::swap(url_, url);
    }
    request_.reset();
    // A challenge belongs to the address that made it.
    serverAuthentication_.setAuthentication(nullptr);
    proxyAuthentication_.setAuthentication(nullptr);
    redirectURL_.reset();
}

std::string HTTPRequest::requestMethod() const {
    std::lock_guard lock(accessorLock_);
    return requestMethod_;
}

void HTTPRequest::setRequestMethod(std::string method) {
    {
        std::lock_guard lock(accessorLock_);
        if (method == requestMethod_) return;
        requestMethod_ = method;
    }
    // Persistent connections are switched off for POST, PUT or any body, and nothing here switches
    // them back on. Setting the method it already has returns before this check.
    if (method == "POST" || method == "PUT" || (postBody_ && !postBody_->empty()) || !postBodyFilePath_.empty())
        shouldAttemptPersistentConnection_ = false;
}

// Unlike setRequestMethod, this neither compares the methods nor touches the persistent-connection
// flag.
void HTTPRequest::replaceRequestMethod(std::string method) {
    std::lock_guard lock(accessorLock_);
    requestMethod_ = std::move(method);
}

std::shared_ptr<HTTPRequestDelegate> HTTPRequest::delegate() const {
    std::lock_guard lock(accessorLock_);
    // The delegate is held only weakly. Locking gives the caller a strong reference for the length
    // of a report, or null if the delegate has gone.
    return delegate_.lock();
}
void HTTPRequest::setDelegate(std::weak_ptr<HTTPRequestDelegate> delegate) {
    std::lock_guard lock(accessorLock_);
    delegate_ = std::move(delegate);
}
std::shared_ptr<RequestQueueDelegate> HTTPRequest::queue() const {
    std::lock_guard lock(accessorLock_);
    return queue_;
}
void HTTPRequest::setQueue(std::shared_ptr<RequestQueueDelegate> queue) {
    std::lock_guard lock(accessorLock_);
    // The swap leaves the previous queue in the parameter, which is released after the lock.
    std::swap(queue_, queue);
}
std::shared_ptr<ProgressDelegate> HTTPRequest::uploadProgressDelegate() const {
    std::lock_guard lock(accessorLock_);
    return uploadProgressDelegate_.lock();
}
void HTTPRequest::setUploadProgressDelegate(std::weak_ptr<ProgressDelegate> delegate) {
    std::lock_guard lock(accessorLock_);
    uploadProgressDelegate_ = std::move(delegate);
}
std::shared_ptr<ProgressDelegate> HTTPRequest::downloadProgressDelegate() const {
    std::lock_guard lock(accessorLock_);
    return downloadProgressDelegate_.lock();
}
void HTTPRequest::setDownloadProgressDelegate(std::weak_ptr<ProgressDelegate> delegate) {
    std::lock_guard lock(accessorLock_);
    downloadProgressDelegate_ = std::move(delegate);
}

bool HTTPRequest::isCancelledRequest() const { return cancelled_.load(); }

void HTTPRequest::setStartedBlock(Block b) { setBlock(&Blocks::started, std::move(b)); }
void HTTPRequest::setHeadersReceivedBlock(HeadersBlock b) { setBlock(&Blocks::headersReceived, std::move(b)); }
void HTTPRequest::setCompletionBlock(Block b) { setBlock(&Blocks::completion, std::move(b)); }
void HTTPRequest::setFailedBlock(Block b) { setBlock(&Blocks::failure, std::move(b)); }
void HTTPRequest::setBytesReceivedBlock(ProgressBlock b) { setBlock(&Blocks::bytesReceived, std::move(b)); }
void HTTPRequest::setBytesSentBlock(ProgressBlock b) { setBlock(&Blocks::bytesSent, std::move(b)); }
void HTTPRequest::setDownloadSizeIncrementedBlock(SizeBlock b) { setBlock(&Blocks::downloadSizeIncremented, std::move(b)); }
void HTTPRequest::setUploadSizeIncrementedBlock(SizeBlock b) { setBlock(&Blocks::uploadSizeIncremented, std::move(b)); }
void HTTPRequest::setDataReceivedBlock(DataBlock b) { setBlock(&Blocks::dataReceived, std::move(b)); }
void HTTPRequest::setRequestRedirectedBlock(Block b) { setBlock(&Blocks::redirected, std::move(b)); }
void HTTPRequest::setAuthenticationNeededBlock(Block b) { setBlock(&Blocks::authenticationNeeded, std::move(b)); }
void HTTPRequest::setProxyAuthenticationNeededBlock(Block b) { setBlock(&Blocks::proxyAuthenticationNeeded, std::move(b)); }

void HTTPRequest::setUserInfo(foundation::Value info) { userInfo_ = std::make_unique<foundation::Value>(std::move(info)); }

// Without info this returns one shared, static, empty Value. A returned reference lasts only until
// setUserInfo replaces the value.
const foundation::Value& HTTPRequest::userInfo() const {
    static const foundation::Value none;
    return userInfo_ ? *userInfo_ : none;
}

void HTTPRequest::setProxy(std::string host, int port, std::string type) {
    proxyHost_ = std::move(host);
    proxyPort_ = port;
    proxyType_ = std::move(type);
}

// ---- starting and stopping ------------------------------------------------------

void HTTPRequest::startAsynchronous() { sharedQueue().addOperation(self()); }

void HTTPRequest::start() {
    inProgress_ = true;
    markExecuting();
    // The queue calls this. The lambda holds a strong reference, so the request lives until main
    // has run on the request thread.
    performOnRequestThread([self = self()] { self->main(); });
}

void HTTPRequest::startSynchronous() {
    isSynchronous_ = true;
    runLoopMode_ = kSynchronousRunLoopMode;
    inProgress_ = true;
    // The request runs on the caller's thread, which then spins its own run loop in the
    // synchronous mode until the request is complete and no redirect is pending. A request that is
    // already cancelled or complete does not run again.
    if (!isCancelledRequest() && !complete_) {
        main();
        foundation::RunLoop::current().runUntil([this] { return complete_.load() && !needsRedirect_; }, runLoopMode_);
    }
    inProgress_ = false;
}

void HTTPRequest::main() {
    // Any reports scheduled while stepDepth_ is above zero wait in stepReports_ rather than going
    // straight to the main thread.
    const Step step(*this);
    try {
        mainLocked();
    } catch (const std::exception& e) {
        // Nothing below throws on purpose; an allocation failure or a bug
        // in a helper still ends as an error, not as a dead thread.
        Error underlying = requestError(HTTPRequestErrorKind::Unhandled, e.what());
        // The outer message is the exception's type name, as typeid gives it, and the inner error
        // carries what().
        failWithError(requestError(HTTPRequestErrorKind::Unhandled, typeid(e).name(), std::make_shared<const Error>(underlying)));
    }
}

void HTTPRequest::mainLocked() {
    runLoop_ = &foundation::RunLoop::current();
    // A request that already holds an error ends here without running again. It schedules no new
    // failure report.
    if (error_) {
        complete_ = true;
        markAsFinished();
        return;
    }
    complete_ = false;
    didUseCachedResponse_ = false;
    // Only http and https can be spoken here; anything else cannot become a request.
    const bool speakable = url_ && (url_->scheme() == "http" || url_->scheme() == "https");
    if (!speakable || url_->host().empty()) {
        failWithError(unableToCreateRequestError());
        return;
    }
    // A HEAD request, which has mainRequest_, sends no body and so builds none.
    if (!mainRequest_) buildPostBody();
    if (error_) return;
    // Only GET uses the cache. For any other method the cache is dropped from this request for
    // good, not just for this run.
    if (requestMethod_ != "GET") downloadCache_.reset();

    const std::string scheme = url_->scheme();
    http::Target target;
    target.scheme = scheme;
    target.host = url_->host();
    target.port = url_->port().value_or(0);
    // A URL with an empty path and query "a=1" gives "/?a=1". A URL with no port gives port 0.
    target.pathAndQuery = (url_->path().empty() ? "/" : url_->path()) + (url_->hasQuery() ? "?" + url_->query() : "");
    request_ = std::make_unique<http::RequestMessage>(requestMethod_, target, useHTTPVersionOne_);

    if (mainRequest_) mainRequest_->buildRequestHeaders();
    buildRequestHeaders();
    if (error_) return;

    if (downloadCache_) {
        // A policy of 0 is resolved once, to the cache's default, and kept from then on.
        if (cachePolicy_ == 0) cachePolicy_ = downloadCache_->defaultCachePolicy();
        if (downloadCache_->canUseCachedDataForRequest(*this)) {
            useDataFromCache();
            return;
        }
        HeaderMap cached;
        // When either of these two policy bits is set, the validators stored with the cached
        // response become conditional request headers.
        if ((cachePolicy_ & 0xC) && downloadCache_->cachedResponseHeadersForURL(*url_, cached)) {
            if (auto it = cached.find("Etag"); it != cached.end()) addRequestHeader("If-None-Match", it->second);
            if (auto it = cached.find("Last-Modified"); it != cached.end()) addRequestHeader("If-Modified-Since", it->second);
        }
    }
    applyAuthorizationHeader();
    // The headers the caller set are written after the authorization header.
    for (const auto& [name, value] : requestHeaders_) request_->headers().set(name, value);
    // The request starts only if configureProxies returns true.
    if (configureProxies()) startRequest();
}

void HTTPRequest::cancel() {
    auto request = self();
    // A synchronous request's loop runs only in runLoopMode_. The cancel therefore arrives as a
    // zero-delay timer in that mode, on that loop, instead of going to the request thread.
    if (isSynchronous_ && runLoop_) {
        // A synchronous request runs in its own mode on its caller's loop.
        auto timer = std::make_shared<foundation::Timer>();
        *timer = runLoop_->addTimer(0.0, [request, timer] { request->cancelOnRequestThread(); }, {runLoopMode_});
        return;
    }
    performOnRequestThread([request] { request->cancelOnRequestThread(); });
}

void HTTPRequest::cancelOnRequestThread() {
    const Step step(*this);
    // An answer that is in but asks to be redirected ends only by its redirect: cancelling it
    // there is how a delegate that confirms redirects refuses one.
    if (cancelled_ || (complete_ && !needsRedirect_)) return;
    // This comes before cancelled_ is set because failWithError returns early once cancelled_ is
    // true. Without this order the cancellation error would be neither recorded nor reported.
    failWithError(requestCancelledError());
    complete_ = true;
    cancelLoad();
    cancelled_ = true;
    markCancelled();
}

// The delegates, queue and blocks are cleared before cancel runs, so the failure report that
// cancel schedules finds no one to tell. The old queue leaves through the swap and is released
// after the lock.
void HTTPRequest::clearDelegatesAndCancel() {
    std::shared_ptr<RequestQueueDelegate> queue;
    {
        std::lock_guard lock(accessorLock_);
        delegate_.reset();
        std::swap(queue_, queue);
        uploadProgressDelegate_.reset();
        downloadProgressDelegate_.reset();
    }
    releaseBlocksOnMainThread();
    cancel();
}

void HTTPRequest::releaseBlocksOnMainThread() {
    if (!blocks_) return;
    // The live set is swapped with an empty one under the lock. If there is no main loop, the old
    // blocks are destroyed here when the function returns.
    auto old = std::make_shared<Blocks>();
    {
        std::lock_guard lock(accessorLock_);
        std::swap(*blocks_, *old);
    }
    // The captures of the blocks are released on the main thread.
    if (foundation::RunLoop::hasMain()) foundation::runOnMainThread([old]() mutable { old.reset(); });
}

// ---- reporting ----------------------------------------------------------------------

void HTTPRequest::performOnMainThread(std::function<void(HTTPRequest&)> step) {
    // The captured self keeps the request alive until the report has run on the main thread.
    scheduleReport([self = self(), step = std::move(step)] { step(*self); });
}

void HTTPRequest::scheduleReport(foundation::Task report) {
    // Outside any step (a body built before the request starts) nothing is held up.
    if (stepDepth_ > 0) stepReports_.push_back(std::move(report));
    else foundation::runOnMainThread(std::move(report));
}

void HTTPRequest::requestStarted() {
    // A request that has failed, or a HEAD request working for a main request, reports nothing.
    if (error_ || mainRequest_) return;
    performOnMainThread([](HTTPRequest& r) {
        // The delegate gets the start through a member-function pointer, and only if one was set.
        // The block and then the queue are told after it.
        if (auto d = r.delegate(); d && r.didStartSelector_) (d.get()->*r.didStartSelector_)(r);
        if (r.blocks_->started) r.blocks_->started();
        if (auto q = r.queue()) q->requestStarted(r);
    });
}

void HTTPRequest::requestReceivedResponseHeaders(HeaderMap headers) {
    if (error_ || mainRequest_) return;
    performOnMainThread([headers = std::move(headers)](HTTPRequest& r) {
        if (auto d = r.delegate()) d->didReceiveResponseHeaders(r, headers);
        if (r.blocks_->headersReceived) r.blocks_->headersReceived(headers);
        if (auto q = r.queue()) q->didReceiveResponseHeaders(r, headers);
    });
}

void HTTPRequest::requestRedirectedReport() {
    if (error_ || mainRequest_) return;
    performOnMainThread([](HTTPRequest& r) {
        if (auto d = r.delegate()) d->requestRedirected(r);
        if (r.blocks_->redirected) r.blocks_->redirected();
    });
}

void HTTPRequest::requestWillRedirectToURL(foundation::Url url) {
    if (error_ || mainRequest_) return;
    performOnMainThread([url = std::move(url)](HTTPRequest& r) {
        // Only a delegate or queue that says it confirms redirects is asked. Either one may then
        // cancel the request or call redirectToURL.
        if (auto d = r.delegate(); d && d->confirmsRedirects()) d->willRedirectToURL(r, url);
        if (auto q = r.queue(); q && q->confirmsRedirects()) q->willRedirectToURL(r, url);
    });
}

void HTTPRequest::reportFinished() {
    // This runs on the main thread and tells the delegate, then the block, then the queue.
    if (auto d = delegate(); d && didFinishSelector_) (d.get()->*didFinishSelector_)(*this);
    if (blocks_->completion) blocks_->completion();
    if (auto q = queue()) q->requestFinished(*this);
}

void HTTPRequest::reportFailure() {
    if (auto d = delegate(); d && didFailSelector_) (d.get()->*didFailSelector_)(*this);
    if (blocks_->failure) blocks_->failure();
    if (auto q = queue()) q->requestFailed(*this);
}

void HTTPRequest::passOnReceivedData(Bytes bytes) {
    // Unlike the other reports, this one has no error_ or mainRequest_ check.
    performOnMainThread([bytes = std::move(bytes)](HTTPRequest& r) {
        if (auto d = r.delegate(); d && d->receivesDataPieces()) d->didReceiveData(r, bytes);
        if (r.blocks_->dataReceived) r.blocks_->dataReceived(bytes);
    });
}

void HTTPRequest::requestFinished() {
    // A request that has failed, or a HEAD request, only ends here and reports no success.
    if (error_ || mainRequest_) return markAsFinished();
    // It leaves its queue once its report is on the main loop, as a failed one does.
    const auto readReportAndEnd = [](HTTPRequest& r) {
        r.responseDidComplete();
        // The report is scheduled and markAsFinished runs while a step is open. The request
        // therefore leaves its queue only once the report has reached the main loop, as
        // markAsFinished describes.
        const Step step(r);
        r.performOnMainThread([](HTTPRequest& request) { request.reportFinished(); });
        r.markAsFinished();
    };
    if (isSynchronous_) return readReportAndEnd(*this);
    // The body is read after the step that ended the stream, whose reports (the last progress) go
    // out as it ends: a large body takes a while to read, and they need not wait for it.
    foundation::RunLoop::current().post([self = self(), readReportAndEnd] { readReportAndEnd(*self); });
}

void HTTPRequest::failWithError(const Error& error) {
    complete_ = true;
    // Authentication and too-much-redirection errors keep the connection and the read stream for a
    // retry. Any other error takes the connection out of the shared pool and destroys the stream.
    if (error.code != static_cast<int>(HTTPRequestErrorKind::Authentication) &&
        error.code != static_cast<int>(HTTPRequestErrorKind::TooMuchRedirection)) {
        {
            std::lock_guard lock(library().connectionLock);
            if (connectionInfo_) {
                connectionInfo_->request.reset();
                auto& pool = library().pool;
                pool.erase(std::remove(pool.begin(), pool.end(), connectionInfo_), pool.end());
            }
        }
        destroyReadStream();
    }
    if (connectionCanBeReused_ && connectionInfo_) {
        std::lock_guard lock(library().connectionLock);
        // A reusable connection has its expiry moved to now plus the persistent-connection
        // timeout.
        connectionInfo_->expires = now() + persistentConnectionTimeoutSeconds_;
    }
    // The first error is kept. Once the request is cancelled or already failed, it gets no second
    // error and no second report.
    if (cancelled_ || error_) return;
    // With this policy bit set and usable cached data, the failure is replaced by the cached
    // response, and no error is recorded.
    if (downloadCache_ && (cachePolicy_ & 64) && downloadCache_->canUseCachedDataForRequest(*this)) {
        useDataFromCache();
        return;
    }
    error_ = error;
    HTTPRequest* reporting = this;
    if (mainRequest_) {
        mainRequest_->error_ = error;
        reporting = mainRequest_;
    }
    // A strong reference holds the reporting request, this one or its main request, alive until
    // reportFailure runs.
    auto keep = std::static_pointer_cast<HTTPRequest>(reporting->shared_from_this());
    scheduleReport([keep] { keep->reportFailure(); });
    if (inProgress_) markAsFinished();
}

void HTTPRequest::markAsFinished() {
    // keep holds this request alive until the call ends.
    auto keep = self();
    request_.reset();
    const bool wasInProgress = inProgress_.exchange(false);
    // The exchanges make sure the queue is told at most once, and only for a request that was in
    // progress. A synchronous request never leaves a queue.
    const bool wasFinished = finished_.exchange(true);
    if (wasFinished || !wasInProgress || isSynchronous_) return;
    // Inside a step it leaves the queue once the step's reports are on the main loop.
    if (stepDepth_ > 0) leavesQueueAtStepEnd_ = true;
    else markFinished();
}

std::optional<uint32_t> HTTPRequest::connectionID() const {
    // connectionInfo_ is shared with the pool, so it is read under connectionLock.
    std::lock_guard lock(library().connectionLock);
    if (!connectionInfo_) return std::nullopt;
    return connectionInfo_->id;
}

void HTTPRequest::redirectToURL(std::optional<foundation::Url> url) {
    // The address goes to the request thread with the step that follows it: the caller (the
    // delegate, on the main thread) does not wait for the request's lock.
    performOnRequestThread([request = self(), url = std::move(url)]() mutable {
        const Step step(*request);
        request->redirectURL_ = std::move(url);
        // The URL is stored and the redirect performed inside one step on the request thread, so
        // the reports the redirect raises are collected by that step.
        request->performRedirect();
    });
}

}  // namespace net
