// One HTTP exchange as an operation: configured by its caller, run on the
// library's request thread (or the caller's own loop when synchronous), and
// reported to its delegate, blocks and queue on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <foundation/Date.h>
#include <foundation/Operation.h>
#include <foundation/RunLoop.h>
#include <foundation/Url.h>
#include <foundation/Value.h>

#include "net/Error.h"
#include "net/codec/Bytes.h"
#include "net/request/Cookie.h"
#include "net/request/HTTPAuthentication.h"
#include "net/request/HTTPRequestDelegate.h"
#include "net/request/HTTPRequestErrors.h"
#include "net/request/SessionCredentials.h"

namespace foundation {
class OperationQueue;
class Clock;
}
namespace store {
class SecretStore;
}
namespace http {
class ReadStream;
class RequestMessage;
struct ResponseHead;
}

namespace net {

class AuthenticationDialogPresenter;
class DataDecompressor;
class NetworkQueue;
class InputStream;
class OutputFile;
struct ConnectionRecord;

struct TransferFloor {
    double bytesPerSecond = 0;   // 0: none
    double seconds = 0;
};
// What a request a screen waits on, or one holding a place of the shared queue, keeps to: a reply
// must bring 256 bytes a second over every 30 seconds. Any working link brings far more; a host that sends a byte now and then ends within
// the stretch instead of holding the screen's "loading" for ever; and the whole reply is bounded
// by its size (30 s and a second for each 256 bytes), so the largest reply still comes over a
// slow link. The stretch is longer than any time-out the services set, so silence alone ends a
// request by its time-out first.
inline constexpr TransferFloor kAwaitedReplyFloor{256, 30};

// Lives as a shared_ptr (the queue and the request thread hold it while it
// runs). Configure it before starting; results are read on the main thread
// once it has reported. A request is one operation: start it once.
class HTTPRequest : public foundation::Operation {
public:
    using Block = std::function<void()>;
    using HeadersBlock = std::function<void(const HeaderMap&)>;
    using ProgressBlock = std::function<void(uint64_t amount, uint64_t total)>;
    using SizeBlock = std::function<void(int64_t amount)>;
    using DataBlock = std::function<void(ByteView)>;

    static constexpr const char* kSynchronousRunLoopMode = "HTTPRequestRunLoopMode";

    // ---- construction -------------------------------------------------------
    static std::shared_ptr<HTTPRequest> requestWithURL(std::optional<foundation::Url> url);
    static std::shared_ptr<HTTPRequest> requestWithURL(std::optional<foundation::Url> url,
                                                       std::shared_ptr<CacheDelegate> cache, int cachePolicy = 0);
    explicit HTTPRequest(std::optional<foundation::Url> url);
    ~HTTPRequest() override;
    // A request for the same URL that runs ahead of this one with the same
    // headers, credentials and settings and method HEAD.
    std::shared_ptr<HTTPRequest> HEADRequest();
    // A fresh request with this one's configuration (no state of a run);
    // kinds of request add their own settings.
    virtual std::shared_ptr<HTTPRequest> copy() const;

    // ---- starting and stopping ----------------------------------------------
    void startAsynchronous();
    void startSynchronous();
    void start() override;
    void cancel() override;
    void clearDelegatesAndCancel();
    bool isConcurrent() const override { return true; }
    bool isCancelledRequest() const;
    bool isInProgress() const { return inProgress_.load(); }
    bool isComplete() const { return complete_.load(); }
    bool isFinishedRequest() const { return finished_.load(); }

    // ---- configuration ------------------------------------------------------
    std::optional<foundation::Url> url() const;
    void setURL(std::optional<foundation::Url> url);
    std::optional<foundation::Url> originalURL() const { return originalURL_; }
    std::string requestMethod() const;
    void setRequestMethod(std::string method);
    std::shared_ptr<HTTPRequestDelegate> delegate() const;
    void setDelegate(std::weak_ptr<HTTPRequestDelegate> delegate);
    std::shared_ptr<RequestQueueDelegate> queue() const;
    void setQueue(std::shared_ptr<RequestQueueDelegate> queue);
    std::shared_ptr<ProgressDelegate> uploadProgressDelegate() const;
    void setUploadProgressDelegate(std::weak_ptr<ProgressDelegate> delegate);
    std::shared_ptr<ProgressDelegate> downloadProgressDelegate() const;
    void setDownloadProgressDelegate(std::weak_ptr<ProgressDelegate> delegate);

    void setDidStartSelector(RequestSelector s) { didStartSelector_ = s; }
    void setDidFinishSelector(RequestSelector s) { didFinishSelector_ = s; }
    void setDidFailSelector(RequestSelector s) { didFailSelector_ = s; }

    void setStartedBlock(Block b);
    void setHeadersReceivedBlock(HeadersBlock b);
    void setCompletionBlock(Block b);
    void setFailedBlock(Block b);
    void setBytesReceivedBlock(ProgressBlock b);
    void setBytesSentBlock(ProgressBlock b);
    void setDownloadSizeIncrementedBlock(SizeBlock b);
    void setUploadSizeIncrementedBlock(SizeBlock b);
    void setDataReceivedBlock(DataBlock b);
    void setRequestRedirectedBlock(Block b);
    void setAuthenticationNeededBlock(Block b);
    void setProxyAuthenticationNeededBlock(Block b);

    // Headers and body (building happens when the request runs).
    void addRequestHeader(const std::string& name, const std::string& value);
    const HeaderMap& requestHeaders() const { return requestHeaders_; }
    void setRequestHeaders(HeaderMap headers) { requestHeaders_ = std::move(headers); }
    void appendPostData(ByteView bytes);
    void appendPostDataFromFile(const std::filesystem::path& path);
    void setPostBody(Bytes body);
    const std::optional<Bytes>& postBody() const { return postBody_; }
    void setPostBodyFilePath(std::string path) { postBodyFilePath_ = std::move(path); }
    const std::string& postBodyFilePath() const { return postBodyFilePath_; }
    void setShouldStreamPostDataFromDisk(bool on) { shouldStreamPostDataFromDisk_ = on; }
    void setShouldCompressRequestBody(bool on) { shouldCompressRequestBody_ = on; }
    uint64_t postLength() const { return postLength_; }
    std::vector<Cookie>& requestCookies() { return requestCookies_; }
    void setUseCookiePersistence(bool on) { useCookiePersistence_ = on; }
    void setUseSessionPersistence(bool on) { useSessionPersistence_ = on; }
    void setAllowCompressedResponse(bool on) { allowCompressedResponse_ = on; }
    void setShouldWaitToInflateCompressedResponses(bool on) { shouldWaitToInflateCompressedResponses_ = on; }
    void setUserAgentString(std::string ua) { userAgentString_ = std::move(ua); }
    void setShouldPresentCredentialsBeforeChallenge(bool on) { shouldPresentCredentialsBeforeChallenge_ = on; }
    void setDownloadDestinationPath(std::string path) { downloadDestinationPath_ = std::move(path); }
    const std::string& downloadDestinationPath() const { return downloadDestinationPath_; }
    void setTemporaryFileDownloadPath(std::string path) { temporaryFileDownloadPath_ = std::move(path); }
    const std::string& temporaryFileDownloadPath() const { return temporaryFileDownloadPath_; }
    void setAllowResumeForFileDownloads(bool on) { allowResumeForFileDownloads_ = on; }
    double timeOutSeconds() const { return timeOutSeconds_; }
    void setTimeOutSeconds(double seconds) { timeOutSeconds_ = seconds; }
    void setNumberOfTimesToRetryOnTimeout(int n) { numberOfTimesToRetryOnTimeout_ = n; }
    // A floor under the transfer rate, both ways together: a request that moves fewer than
    // `bytesPerSecond` x `seconds` bytes over a stretch of `seconds` fails as timed out, however
    // steadily it trickles (the time-out above counts silence only). The server's silence before
    // the first byte of its answer is the time-out's alone: the floor counts the answer from that
    // byte. None unless set.
    void setTransferFloor(TransferFloor floor) { transferFloor_ = floor; }
    TransferFloor transferFloor() const { return transferFloor_; }
    int retryCount() const { return retryCount_; }
    void setShouldAttemptPersistentConnection(bool on) { shouldAttemptPersistentConnection_ = on; }
    bool shouldAttemptPersistentConnection() const { return shouldAttemptPersistentConnection_; }
    void setPersistentConnectionTimeoutSeconds(double s) { persistentConnectionTimeoutSeconds_ = s; }
    double persistentConnectionTimeoutSeconds() const { return persistentConnectionTimeoutSeconds_; }
    bool connectionCanBeReused() const { return connectionCanBeReused_; }
    void setShouldRedirect(bool on) { shouldRedirect_ = on; }
    void setShouldUseRFC2616RedirectBehaviour(bool on) { shouldUseRFC2616RedirectBehaviour_ = on; }
    int redirectCount() const { return redirectCount_; }
    void setValidatesSecureCertificate(bool on) { validatesSecureCertificate_ = on; }
    void setUseHTTPVersionOne(bool on) { useHTTPVersionOne_ = on; }
    void setShowAccurateProgress(bool on) { showAccurateProgress_ = on; }
    bool showAccurateProgress() const { return showAccurateProgress_; }
    bool shouldResetUploadProgress() const { return shouldResetUploadProgress_; }
    void setShouldResetUploadProgress(bool on) { shouldResetUploadProgress_ = on; }
    bool shouldResetDownloadProgress() const { return shouldResetDownloadProgress_; }
    void setShouldResetDownloadProgress(bool on) { shouldResetDownloadProgress_ = on; }
    void setDefaultResponseEncoding(std::string encoding) { defaultResponseEncoding_ = std::move(encoding); }
    void setUserInfo(foundation::Value info);
    void setTag(int64_t tag) { tag_ = tag; }
    int64_t tag() const { return tag_; }
    void setDownloadCache(std::shared_ptr<CacheDelegate> cache) { downloadCache_ = std::move(cache); }
    int cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(int policy) { cachePolicy_ = policy; }
    // 0 keeps the answer for the session, anything else for good.
    int cacheStoragePolicy() const { return cacheStoragePolicy_; }
    void setCacheStoragePolicy(int policy) { cacheStoragePolicy_ = policy; }
    double secondsToCache() const { return secondsToCache_; }
    void setSecondsToCache(double s) { secondsToCache_ = s; }
    // Bounds on what is kept in memory (a body to memory, an inflated body).
    void setMaxResponseBytesInMemory(uint64_t bytes) { maxResponseBytesInMemory_ = bytes; }

    // ---- results ------------------------------------------------------------
    int responseStatusCode() const { return responseStatusCode_; }
    const std::string& responseStatusMessage() const { return responseStatusMessage_; }
    const HeaderMap& responseHeaders() const { return responseHeaders_; }
    bool haveResponseHeaders() const { return haveResponseHeaders_; }
    const std::vector<Cookie>& responseCookies() const { return responseCookies_; }
    // A copy of the body; inflated in one piece when it came compressed and waited.
    std::optional<Bytes> responseData() const;
    // The body handed over, not copied: the request keeps none of it afterwards. One that came
    // compressed and waited is inflated here, on the calling thread, within the memory bound; a
    // large body waits for no one on the main thread only when it was inflated as it came
    // (setShouldWaitToInflateCompressedResponses(false)). None without a body in memory, or when
    // it does not inflate.
    std::optional<std::string> takeResponseBody();
    std::optional<std::string> responseString() const;
    const std::string& responseEncoding() const { return responseEncoding_; }
    bool isResponseCompressed() const;
    const std::optional<Error>& error() const { return error_; }
    uint64_t contentLength() const { return contentLength_; }
    uint64_t partialDownloadSize() const { return partialDownloadSize_; }
    // The body bytes read so far; may be read on any thread while the request runs.
    uint64_t totalBytesRead() const { return totalBytesRead_; }
    uint64_t totalBytesSent() const { return totalBytesSent_; }
    std::optional<uint32_t> requestID() const { return requestID_; }
    // Number of the kept connection the request used; none without one.
    std::optional<uint32_t> connectionID() const;
    bool didUseCachedResponse() const { return didUseCachedResponse_; }
    const foundation::Value& userInfo() const;
    bool isSynchronous() const { return isSynchronous_.load(); }

    // Continues a redirect the delegate was asked to confirm (any thread).
    void redirectToURL(std::optional<foundation::Url> url);

    // ---- authentication and proxies (Authentication.cpp) -------------------------
    // Server credentials, given by the caller, the delegate or the dialog.
    const std::optional<std::string>& username() const { return username_; }
    void setUsername(std::optional<std::string> v) { username_ = std::move(v); }
    const std::optional<std::string>& password() const { return password_; }
    void setPassword(std::optional<std::string> v) { password_ = std::move(v); }
    // Account domain for schemes that want one (NTLM).
    const std::optional<std::string>& domain() const { return domain_; }
    void setDomain(std::optional<std::string> v) { domain_ = std::move(v); }
    const std::optional<std::string>& proxyUsername() const { return proxyUsername_; }
    void setProxyUsername(std::optional<std::string> v) { proxyUsername_ = std::move(v); }
    const std::optional<std::string>& proxyPassword() const { return proxyPassword_; }
    void setProxyPassword(std::optional<std::string> v) { proxyPassword_ = std::move(v); }
    const std::optional<std::string>& proxyDomain() const { return proxyDomain_; }
    void setProxyDomain(std::optional<std::string> v) { proxyDomain_ = std::move(v); }
    // Look credentials up in, and save them to, the credential store installed
    // with setCredentialStore (off by default).
    bool useKeychainPersistence() const { return useKeychainPersistence_; }
    void setUseKeychainPersistence(bool on) { useKeychainPersistence_ = on; }
    bool useSessionPersistence() const { return useSessionPersistence_; }
    bool shouldPresentAuthenticationDialog() const { return shouldPresentAuthenticationDialog_; }
    void setShouldPresentAuthenticationDialog(bool on) { shouldPresentAuthenticationDialog_ = on; }
    bool shouldPresentProxyAuthenticationDialog() const { return shouldPresentProxyAuthenticationDialog_; }
    void setShouldPresentProxyAuthenticationDialog(bool on) { shouldPresentProxyAuthenticationDialog_ = on; }
    // A server password goes out as Basic only over https unless this is on:
    // over plain HTTP anyone on the way could read it.
    bool allowBasicAuthenticationOverPlainHTTP() const { return allowBasicAuthenticationOverPlainHTTP_; }
    void setAllowBasicAuthenticationOverPlainHTTP(bool on) { allowBasicAuthenticationOverPlainHTTP_ = on; }
    // 0 none, 1 the server answered 401, 2 the proxy answered 407.
    int authenticationNeeded() const { return authenticationNeeded_; }
    const std::string& authenticationScheme() const { return serverAuthentication_.scheme; }
    void setAuthenticationScheme(std::string v) { serverAuthentication_.scheme = std::move(v); }
    const std::optional<std::string>& authenticationRealm() const { return serverAuthentication_.realm; }
    const std::string& proxyAuthenticationScheme() const { return proxyAuthentication_.scheme; }
    void setProxyAuthenticationScheme(std::string v) { proxyAuthentication_.scheme = std::move(v); }
    const std::optional<std::string>& proxyAuthenticationRealm() const { return proxyAuthentication_.realm; }
    int authenticationRetryCount() const { return serverAuthentication_.retryCount; }
    int proxyAuthenticationRetryCount() const { return proxyAuthentication_.retryCount; }
    // The credentials last applied with success.
    CredentialsRef requestCredentials() const { return serverAuthentication_.credentials; }
    CredentialsRef proxyCredentials() const { return proxyAuthentication_.credentials; }

    // The first complete pair of: the URL's user and password, the main
    // request's, this request's own, the credential store's (server); the main
    // request's, this one's, the server pair for NTLM, the store's (proxy).
    CredentialsRef findCredentials() const;
    CredentialsRef findProxyCredentials() const;
    std::optional<SessionCredentialEntry> findSessionAuthenticationCredentials() const;
    std::optional<SessionProxyCredentialEntry> findSessionProxyAuthenticationCredentials() const;
    // The answers to the delegate's or the dialog's question (any thread).
    void retryUsingSuppliedCredentials();
    void cancelAuthentication();

    // Proxy: set by the caller, else taken from the environment when the request runs.
    const std::string& proxyHost() const { return proxyHost_; }
    int proxyPort() const { return proxyPort_; }
    const std::string& proxyType() const { return proxyType_; }
    void setProxy(std::string host, int port, std::string type = "HTTP");
    // A proxy auto-configuration script is not run (it is code from outside);
    // a request given one goes on without a proxy.
    void setPACurl(std::optional<foundation::Url> url) { PACurl_ = std::move(url); }

    // Session stores of credentials that worked (process-wide).
    static std::vector<SessionCredentialEntry> sessionCredentialsStore();
    static std::vector<SessionProxyCredentialEntry> sessionProxyCredentialsStore();
    static void storeAuthenticationCredentialsInSessionStore(SessionCredentialEntry entry);
    static void storeProxyAuthenticationCredentialsInSessionStore(SessionProxyCredentialEntry entry);
    static void removeAuthenticationCredentialsFromSessionStore(const CredentialsRef& credentials);
    static void removeProxyAuthenticationCredentialsFromSessionStore(const CredentialsRef& credentials);

    // The credential store that keeps passwords across runs; none (the
    // default) turns it off whatever requests ask.
    static void setCredentialStore(std::shared_ptr<store::SecretStore> secrets);
    static void saveCredentials(const Credentials& credentials, const std::string& host, int port,
                                const std::string& protocol, const std::optional<std::string>& realm);
    static void saveCredentialsForProxy(const Credentials& credentials, const std::string& host, int port,
                                        const std::optional<std::string>& realm);
    static CredentialsRef savedCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                                                  const std::optional<std::string>& realm);
    static CredentialsRef savedCredentialsForProxy(const std::string& host, int port,
                                                   const std::optional<std::string>& realm);
    static void removeCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                                         const std::optional<std::string>& realm);
    static void removeCredentialsForProxy(const std::string& host, int port, const std::optional<std::string>& realm);

    // The login form; none (the default) means no request shows one.
    static void setAuthenticationDialogPresenter(std::shared_ptr<AuthenticationDialogPresenter> presenter);

    // ---- library-wide services ------------------------------------------------
    static foundation::OperationQueue& sharedQueue();
    // Runs a task on the request thread, made on first use. False when the task was dropped: the
    // thread has stopped for good, as it does when the program ends (before its statics are freed).
    static bool performOnRequestThread(foundation::Task task,
                                       foundation::RunLoop::Wait wait = foundation::RunLoop::Wait::No);
    // The clock of the request thread and the meters; call before the first
    // request (tests give a virtual clock).
    static void setClock(foundation::Clock& clock);
    static foundation::Clock& clock();
    static void expirePersistentConnections();
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);
    static std::vector<Cookie> sessionCookies();
    static void setSessionCookies(std::optional<std::vector<Cookie>> cookies);
    static void addSessionCookie(const Cookie& cookie);
    static void clearSession();
    static std::optional<std::string> defaultUserAgentString();
    static void setDefaultUserAgentString(std::optional<std::string> agent);
    static void setDefaultCache(std::shared_ptr<CacheDelegate> cache);
    static std::shared_ptr<CacheDelegate> defaultCache();
    static bool isNetworkInUse();
    static void setShouldUpdateNetworkActivityIndicator(bool on);
    static bool isNetworkActivityIndicatorVisible();
    // Told, on the main thread, the indicator's visibility each time it changes: the status bar
    // follows it without looking. Main thread only; an empty function stops the telling.
    static void setNetworkActivityIndicatorObserver(std::function<void(bool visible)> observer);
    static bool isMultitaskingSupported() { return false; }
    static std::string base64forData(ByteView data);
    // Process-wide persistent-connection records (for inspection in tests).
    static size_t persistentConnectionCount();

    // Throttle and meter; see BandwidthMeter.
    void performThrottling();

protected:
    friend class NetworkQueue;   // builds the body of a request it adds, as the request would
    // Gives `other` this request's configuration: what copy() carries over.
    void copySettingsTo(HTTPRequest& other) const;
    // Builds the body when the request runs; a form request writes its fields first.
    virtual void buildPostBody();
    // The whole response is in and the request finished well: called on the thread the request ran
    // on (the request thread, unless it was synchronous), outside the request's lock, before its
    // finish is reported on the main thread. A kind of request reads its body here, so that a large
    // one is not read on the main thread.
    virtual void responseDidComplete() {}
    void failWithError(const Error& error);
    bool haveBuiltPostBody() const { return haveBuiltPostBody_; }

private:
    struct Blocks;
    class Step;

    // One side of authentication: the challenge of the server or of the proxy,
    // and what answered it.
    struct AuthenticationState {
        std::shared_ptr<const HTTPAuthentication> authentication;
        bool applied = false;   // credentials went out through this challenge
        CredentialsRef credentials;
        int retryCount = 0;
        std::string scheme;
        std::optional<std::string> realm;

        void setAuthentication(std::shared_ptr<const HTTPAuthentication> a) {
            authentication = std::move(a);
            applied = false;
        }
    };

    // Life cycle (HTTPRequest.cpp)
    void main() override;
    void mainLocked();
    void markAsFinished();
    // The request ended well: its body is read (responseDidComplete), its finish reported, and then
    // it is marked finished.
    void requestFinished();
    void cancelOnRequestThread();
    void releaseBlocksOnMainThread();
    void performOnMainThread(std::function<void(HTTPRequest&)> step);
    // A report for the main thread: inside a step it goes out as the step ends (see Step).
    void scheduleReport(foundation::Task report);
    void requestStarted();
    void requestReceivedResponseHeaders(HeaderMap headers);
    void requestRedirectedReport();
    void requestWillRedirectToURL(foundation::Url url);
    void reportFinished();
    void reportFailure();
    void passOnReceivedData(Bytes bytes);
    std::shared_ptr<HTTPRequest> self();

    // Building (RequestBuilding.cpp)
    void setupPostBody();
    void buildRequestHeaders();
    void applyCookieHeader();
    void applyAuthorizationHeader();
    void updatePartialDownloadSize();
    bool configureProxies();

    // Connection and stream (RequestConnection.cpp)
    void startRequest();
    void handleNetworkEvent(unsigned event);
    void handleBytesAvailable();
    void handleStreamComplete();
    void handleStreamError();
    void updateStatus();
    void checkRequestStatus();
    bool shouldTimeOut() const;
    // A silence past the time-out or a stretch below the floor, judged again once the thread has
    // looked at the connection (judgeTransfer).
    void judgeAfterLooking();
    void judgeTransfer();
    // Retries on a new connection when retries are left, else fails as timed out.
    void timeOut();
    // Weighs what moved since the last check against the transfer floor: true once a whole
    // stretch moved less.
    bool fellBelowTransferFloor();
    // What moved since the oldest weighing of a whole stretch ago is below the floor.
    bool isBelowTransferFloor() const;
    bool retryUsingNewConnection();
    // The connection is useless now: its record leaves the pool, and a retry opens another.
    void dropConnectionRecord();
    void cancelLoad();
    // Hands the connection back to the pool (a reusable one stays open for the next request).
    void releaseConnection();
    void destroyReadStream();
    void scheduleReadStream();
    void unscheduleReadStream();
    bool removeTemporaryDownloadFile();
    bool removeTemporaryUncompressedDownloadFile();
    bool removeTemporaryUploadFile();
    bool removeTemporaryCompressedUploadFile();
    bool removeTemporaryFile(std::string& path);
    void attachToPersistentConnection();
    // Bytes that go neither onto the body in memory as they are read nor inflated onto it: to the
    // delegate's or the block's pieces, else to the download file.
    void deliverBody(ByteView bytes, const Bytes* inflated);
    // Body bytes go to the delegate's or the block's pieces, else to the download file, else
    // to rawResponseData.
    bool passesOnBodyPieces() const;
    bool collectsBodyInMemory() const;
    // Body bytes go to rawResponseData as they are read: kept in memory, not inflated on the way,
    // not skipped.
    bool readsBodyIntoMemory() const;
    void readIntoResponseData(size_t maxLength);
    void reserveResponseData();
    void failResponseTooLarge();
    void openDownloadFiles();
    // Flushes and closes the download's files: the error of the first write that failed, none when
    // they hold every byte of the body.
    std::optional<Error> finishDownloadFiles();
    std::optional<Error> moveDownloadedFile();
    std::optional<Error> movePlainDownload();
    bool isRefusedResume() const;
    std::optional<Error> finishRefusedResume();
    void setStatusTimerRunning(bool running);
    double now() const;

    // Response (ResponseHandling.cpp)
    void readResponseHeaders();
    void parseStringEncodingFromHeaders();
    // The body came compressed and is kept so, to be inflated when read.
    bool waitedToInflate() const;
    bool willRedirect();
    bool willAskDelegateToConfirmRedirect();
    void performRedirect();
    void useDataFromCache();

    // Authentication (Authentication.cpp, AuthenticationQuestions.cpp)
    void attemptToApplyCredentialsAndResume();
    void attemptToApplyCredentialsAndResume(AuthenticationTarget target);
    AuthenticationState& authenticationState(AuthenticationTarget target);
    bool applyCredentials(AuthenticationTarget target, const CredentialsRef& credentials);
    void storeInSessionStore(AuthenticationTarget target, const CredentialsRef& credentials);
    void saveCredentialsToKeychain(AuthenticationTarget target, const Credentials& credentials);
    bool restartWithSessionCredentials(AuthenticationTarget target);
    bool willAskDelegateForCredentials(AuthenticationTarget target);
    bool showAuthenticationDialog(AuthenticationTarget target);
    void failAuthentication();
    bool mayCarryBasicServerCredentials() const;
    void addBasicAuthenticationHeader(const std::string& username, const std::string& password);

    // Progress (Progress.cpp)
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    void incrementUploadSizeBy(int64_t amount);
    void incrementDownloadSizeBy(int64_t amount);
    void removeUploadProgressSoFar();
    void reportSentBytes(int64_t amount);
    void updateIndicator(bool upload, uint64_t progress, uint64_t total);

    // Blocks are read by the request thread too (whether there is one to call): they are set and
    // dropped under accessorLock_.
    template <class B>
    void setBlock(B Blocks::*which, B block);
    template <class B>
    bool hasBlock(B Blocks::*which) const;
    // The method changed by the request itself (a body makes a GET a POST, a redirect a POST a GET).
    void replaceRequestMethod(std::string method);

    // ---- fields ---------------------------------------------------------------
    // Held by the request thread through each of its steps (main, a stream event, a status check,
    // a cancel), which may read the socket, write a file, inflate or copy a body: only threads
    // that may wait for such work take it, never the main thread.
    mutable std::recursive_mutex cancelledLock_;
    // Under cancelledLock_: how deep the steps now running are, and the reports they scheduled.
    int stepDepth_ = 0;
    std::vector<foundation::Task> stepReports_;
    bool leavesQueueAtStepEnd_ = false;   // the request ended in the step (see Step)
    // Guards what other threads read or change while the request runs: its URL and method, its
    // receivers (delegate, queue, progress delegates) and its blocks. Held only while one of them
    // is read or written, never across a call out or any work.
    mutable std::mutex accessorLock_;

    std::optional<foundation::Url> url_;
    std::optional<foundation::Url> originalURL_;
    std::optional<foundation::Url> redirectURL_;
    std::weak_ptr<HTTPRequestDelegate> delegate_;
    std::shared_ptr<RequestQueueDelegate> queue_;
    std::weak_ptr<ProgressDelegate> uploadProgressDelegate_;
    std::weak_ptr<ProgressDelegate> downloadProgressDelegate_;
    std::string requestMethod_ = "GET";

    std::optional<Bytes> postBody_;
    std::optional<Bytes> compressedPostBody_;
    bool shouldStreamPostDataFromDisk_ = false;
    std::string postBodyFilePath_;
    std::string compressedPostBodyFilePath_;
    bool didCreateTemporaryPostDataFile_ = false;
    std::unique_ptr<OutputFile> postBodyWriteStream_;
    // The first file appendPostDataFromFile could not read whole: the body fails to build.
    std::optional<Error> postBodyReadError_;
    std::shared_ptr<InputStream> postBodyReadStream_;
    HeaderMap requestHeaders_;
    bool haveBuiltRequestHeaders_ = false;
    HeaderMap responseHeaders_;
    bool haveResponseHeaders_ = false;
    std::vector<Cookie> requestCookies_;
    std::vector<Cookie> responseCookies_;
    bool useCookiePersistence_ = true;
    bool useKeychainPersistence_ = false;
    bool useSessionPersistence_ = true;
    bool allowCompressedResponse_ = true;
    bool shouldCompressRequestBody_ = false;
    std::string downloadDestinationPath_;
    std::string temporaryFileDownloadPath_;
    std::string temporaryUncompressedDataDownloadPath_;
    std::unique_ptr<OutputFile> fileDownloadOutputStream_;
    std::unique_ptr<OutputFile> inflatedFileDownloadOutputStream_;
    std::atomic<bool> complete_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
    std::optional<Error> error_;
    std::string userAgentString_;
    std::optional<std::string> username_, password_, domain_;
    std::optional<std::string> proxyUsername_, proxyPassword_, proxyDomain_;
    AuthenticationState serverAuthentication_;
    AuthenticationState proxyAuthentication_;
    bool shouldPresentAuthenticationDialog_ = false;
    bool shouldPresentProxyAuthenticationDialog_ = true;
    bool allowBasicAuthenticationOverPlainHTTP_ = false;
    bool sentBasicBeforeChallenge_ = false;
    std::optional<foundation::Url> PACurl_;
    // The body kept in memory, as it came or inflated as it came: a text, so that it is handed
    // over (takeResponseBody) to code that keeps bodies as texts without a copy.
    std::optional<std::string> rawResponseData_;
    std::unique_ptr<http::RequestMessage> request_;
    std::shared_ptr<http::ReadStream> readStream_;
    int authenticationNeeded_ = 0;
    bool shouldPresentCredentialsBeforeChallenge_ = true;
    int responseStatusCode_ = 0;
    std::string responseStatusMessage_;
    uint64_t contentLength_ = 0;
    uint64_t partialDownloadSize_ = 0;
    uint64_t postLength_ = 0;
    std::atomic<uint64_t> totalBytesRead_{0};   // read live by the main thread (totalBytesRead())
    uint64_t totalBytesSent_ = 0;
    uint64_t lastBytesRead_ = 0;
    uint64_t lastBytesSent_ = 0;
    RequestSelector didStartSelector_ = &HTTPRequestDelegate::requestStarted;
    RequestSelector didFinishSelector_ = &HTTPRequestDelegate::requestFinished;
    RequestSelector didFailSelector_ = &HTTPRequestDelegate::requestFailed;
    std::optional<double> lastActivityTime_;
    double timeOutSeconds_;
    TransferFloor transferFloor_;
    // Bytes moved by each status check, back to one a whole stretch of the floor ago.
    std::deque<std::pair<double, uint64_t>> transferWeighings_;
    bool shouldResetUploadProgress_ = true;
    bool shouldResetDownloadProgress_ = true;
    HTTPRequest* mainRequest_ = nullptr;   // a HEAD request runs ahead of it
    bool showAccurateProgress_ = true;
    bool updatedProgress_ = false;
    bool haveBuiltPostBody_ = false;
    uint64_t uploadBufferSize_ = 0;
    std::string defaultResponseEncoding_ = "ISO-8859-1";
    std::string responseEncoding_;
    bool allowResumeForFileDownloads_ = false;
    std::unique_ptr<foundation::Value> userInfo_;
    int64_t tag_ = 0;
    bool useHTTPVersionOne_ = false;
    bool shouldRedirect_ = true;
    bool needsRedirect_ = false;
    int redirectCount_ = 0;
    bool validatesSecureCertificate_ = true;
    std::string proxyHost_, proxyType_;
    int proxyPort_ = 0;
    std::atomic<bool> inProgress_{false};
    bool readStreamIsScheduled_ = false;
    int numberOfTimesToRetryOnTimeout_ = 0;
    int retryCount_ = 0;
    bool willRetryRequest_ = false;
    bool shouldAttemptPersistentConnection_ = true;
    double persistentConnectionTimeoutSeconds_ = 60.0;
    bool connectionCanBeReused_ = false;
    std::shared_ptr<ConnectionRecord> connectionInfo_;
    bool shouldUseRFC2616RedirectBehaviour_ = false;
    bool downloadComplete_ = false;
    std::optional<uint32_t> requestID_;
    std::string runLoopMode_{foundation::kDefaultRunLoopMode};
    foundation::RunLoop* runLoop_ = nullptr;   // the loop the stream and timer are on
    foundation::Timer statusTimer_;
    foundation::Timer judgement_;   // set while a silence or a trickle waits to be judged
    std::shared_ptr<CacheDelegate> downloadCache_;
    int cachePolicy_ = 0;
    int cacheStoragePolicy_ = 0;
    bool didUseCachedResponse_ = false;
    double secondsToCache_ = 0;
    std::unique_ptr<DataDecompressor> dataDecompressor_;
    bool shouldWaitToInflateCompressedResponses_ = true;
    std::atomic<bool> isSynchronous_{false};
    uint64_t maxResponseBytesInMemory_;
    uint64_t inflatedBytes_ = 0;
    bool sentRangeHeader_ = false;
    Bytes readBuffer_;   // reused by every read of the answer
    std::unique_ptr<Blocks> blocks_;
};

}  // namespace net
