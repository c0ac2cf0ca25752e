// The objects a request reports to: its delegate, its queue and progress
// receivers. Every call arrives on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "net/Error.h"
#include "net/codec/Bytes.h"

namespace foundation {
class Url;
}

namespace net {

class HTTPRequest;

// Header names compare without regard to letter case, as HTTP wants.
struct HeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using HeaderMap = std::map<std::string, std::string, HeaderNameLess>;

// Every method is optional (the defaults do nothing). A request holds its
// delegate weakly: a delegate that is gone is simply not called.
class HTTPRequestDelegate {
public:
    virtual ~HTTPRequestDelegate() = default;
    virtual void requestStarted(HTTPRequest&) {}
    virtual void didReceiveResponseHeaders(HTTPRequest&, const HeaderMap&) {}
    virtual void requestFinished(HTTPRequest&) {}
    virtual void requestFailed(HTTPRequest&) {}
    virtual void requestRedirected(HTTPRequest&) {}
    virtual void didReceiveData(HTTPRequest&, ByteView) {}
    virtual void willRedirectToURL(HTTPRequest&, const foundation::Url&) {}
    virtual void authenticationNeededForRequest(HTTPRequest&) {}
    virtual void proxyAuthenticationNeededForRequest(HTTPRequest&) {}

    // Answering true takes the body piece by piece through didReceiveData
    // instead of letting the request store it.
    virtual bool receivesDataPieces() const { return false; }
    // Answering true takes over redirects: willRedirectToURL must be
    // followed by a call of the request's redirectToURL to go on.
    virtual bool confirmsRedirects() const { return false; }
    // Answering true makes a challenged request without credentials ask
    // (authenticationNeededForRequest, proxyAuthenticationNeededForRequest) and
    // wait for the request's retryUsingSuppliedCredentials or cancelAuthentication.
    virtual bool answersAuthentication() const { return false; }
    virtual bool answersProxyAuthentication() const { return false; }
};

// A method of a delegate that a request calls in place of a default one, as
// the content services name their own finish and failure handlers.
using RequestSelector = void (HTTPRequestDelegate::*)(HTTPRequest&);

// Receivers of progress: bars (setProgress) and byte counters.
class ProgressDelegate {
public:
    virtual ~ProgressDelegate() = default;
    virtual void setProgress(float) {}
    virtual void didReceiveBytes(HTTPRequest&, int64_t) {}
    virtual void didSendBytes(HTTPRequest&, int64_t) {}
    virtual void incrementDownloadSizeBy(HTTPRequest&, int64_t) {}
    virtual void incrementUploadSizeBy(HTTPRequest&, int64_t) {}
    // False for a receiver that has no use for setProgress (no call is made).
    virtual bool showsProgress() const { return true; }
};

// A network queue that watches its requests: told of every event, on the
// main thread, with fixed methods.
class RequestQueueDelegate : public HTTPRequestDelegate, public ProgressDelegate {};

// The download cache as a request uses it (DownloadCache is the one kind).
// Called on the request thread and the main thread alike.
class CacheDelegate {
public:
    virtual ~CacheDelegate() = default;
    // The policy of requests whose own is 0.
    virtual int defaultCachePolicy() const = 0;
    virtual bool canUseCachedDataForRequest(HTTPRequest&) = 0;
    virtual void storeResponseForRequest(HTTPRequest&, double maxAge) = 0;
    virtual void updateExpiryForRequest(HTTPRequest&, double maxAge) = 0;
    // The stored headers of the URL's entry; false when there is none.
    virtual bool cachedResponseHeadersForURL(const foundation::Url&, HeaderMap& headers) = 0;
    // The file of the entry's body; empty when there is none.
    virtual std::string pathToCachedResponseDataForURL(const foundation::Url&) = 0;
    // Empties the session store (0) or the permanent store; a failure is reported, not thrown.
    [[nodiscard]] virtual std::optional<Error> clearCachedResponsesForStoragePolicy(int storagePolicy) = 0;
};

}  // namespace net
