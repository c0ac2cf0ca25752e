// The answer: its head (status, headers, encoding, cookies, length, whether
// the connection may be kept), redirects, the body as the caller asks for it,
// and answers from the download cache.
#include <foundation/Files.h>
#include <foundation/Log.h>
#include <http/ReadStream.h>

#include <cctype>
#include <utility>

#include "LibraryState.h"
#include "RequestStep.h"
#include "net/codec/DataDecompressor.h"
#include "net/request/HTTPRequest.h"
#include "net/request/RequestHelpers.h"

namespace net {

namespace {

constexpr int kMaxRedirects = 5;

std::string lowered(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Decimal digits only: a length written "010" or "0x10" is not a length.
std::optional<uint64_t> parseContentLength(const std::string& text) {
    size_t a = text.find_first_not_of(" \t");
    size_t b = text.find_last_not_of(" \t");
    if (a == std::string::npos) return std::nullopt;
    const std::string digits = text.substr(a, b - a + 1);
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoull(digits);
}

// Reads an integer after `key` in a Keep-Alive value; 0 when missing.
int keepAliveNumber(const std::string& value, const char* key) {
    size_t at = value.find(key);
    if (at == std::string::npos) return 0;
    at += std::char_traits<char>::length(key);
    int n = 0;
    while (at < value.size() && std::isdigit(static_cast<unsigned char>(value[at]))) n = n * 10 + (value[at++] - '0');
    return n;
}

bool sameOrigin(const foundation::Url& a, const foundation::Url& b) {
    return lowered(a.scheme()) == lowered(b.scheme()) && lowered(a.host()) == lowered(b.host()) && a.port() == b.port();
}

// A body that came compressed and waited, inflated in one piece. One that inflates beyond the
// memory bound (a decompression bomb) is refused as it grows past it, before it is all in memory.
template <class Buffer>
std::optional<Buffer> inflatedWhole(ByteView compressed, uint64_t mostBytes) {
    DataDecompressor inflater;
    inflater.setMostOutputBytes(mostBytes);
    Buffer inflated;
    if (inflater.uncompressOnto(compressed, inflated)) return std::nullopt;
    return inflated;
}

}  // namespace

bool HTTPRequest::isResponseCompressed() const {
    auto it = responseHeaders_.find("Content-Encoding");
    return it != responseHeaders_.end() && it->second.find("gzip") != std::string::npos;
}

std::optional<Bytes> HTTPRequest::responseData() const {
    if (!rawResponseData_) return std::nullopt;
    if (!waitedToInflate()) return Bytes(rawResponseData_->begin(), rawResponseData_->end());
    return inflatedWhole<Bytes>(bytesOf(*rawResponseData_), maxResponseBytesInMemory_);
}

std::optional<std::string> HTTPRequest::takeResponseBody() {
    std::optional<std::string> body = std::exchange(rawResponseData_, std::nullopt);
    if (!body || !waitedToInflate()) return body;
    return inflatedWhole<std::string>(bytesOf(*body), maxResponseBytesInMemory_);
}

bool HTTPRequest::waitedToInflate() const { return isResponseCompressed() && shouldWaitToInflateCompressedResponses_; }

std::optional<std::string> HTTPRequest::responseString() const {
    auto data = responseData();
    if (!data) return std::nullopt;
    return decodeText(*data, responseEncoding_);
}

void HTTPRequest::readResponseHeaders() {
    authenticationNeeded_ = 0;
    const http::ResponseHead* head = readStream_ ? readStream_->responseHead() : nullptr;
    if (!head) return;
    responseHeaders_.clear();
    for (const auto& [name, value] : head->headers.fields()) {
        auto [it, added] = responseHeaders_.emplace(name, value);
        if (!added) it->second += ", " + value;   // repeated fields fold into one, as the platform does
    }
    haveResponseHeaders_ = true;
    responseStatusCode_ = head->statusCode;
    responseStatusMessage_ = head->statusLine;

    if (downloadCache_ && downloadCache_->canUseCachedDataForRequest(*this)) {
        downloadCache_->updateExpiryForRequest(*this, secondsToCache_);
        // The answer's body is not wanted: its stream ends here, on this thread, not whenever the
        // request object happens to be let go.
        releaseConnection();
        destroyReadStream();
        useDataFromCache();
        return;
    }
    if (responseStatusCode_ == 401) authenticationNeeded_ = 1;
    else if (responseStatusCode_ == 407) authenticationNeeded_ = 2;
    // A Basic header sent before any challenge and not refused has proved good.
    if (authenticationNeeded_ == 0 && !serverAuthentication_.authentication && sentBasicBeforeChallenge_ &&
        useSessionPersistence_) {
        storeAuthenticationCredentialsInSessionStore(
            {nullptr, std::make_shared<const Credentials>(Credentials{*username_, *password_, std::nullopt}), *url_,
             kAuthenticationSchemeBasic, std::nullopt});
    }

    parseStringEncodingFromHeaders();

    const foundation::Date wallNow = foundation::Date::now(clock());
    responseCookies_ = cookiesFromSetCookieValues(head->headers.getAll("Set-Cookie"), *url_, wallNow);
    if (useCookiePersistence_) {
        CookieStorage::shared().setCookies(responseCookies_, wallNow);
        for (const auto& c : responseCookies_) addSessionCookie(c);
    }

    // The page of a refused resume is not the length of the download.
    if (!willRedirect() && !isRefusedResume()) {
        HTTPRequest& target = mainRequest_ ? *mainRequest_ : *this;
        auto lengthHeader = responseHeaders_.find("Content-Length");
        std::optional<uint64_t> length;
        if (lengthHeader != responseHeaders_.end()) length = parseContentLength(lengthHeader->second);
        if (length) {
            if (mainRequest_ && allowCompressedResponse_ && *length == 20 && showAccurateProgress_ && shouldResetDownloadProgress_) {
                mainRequest_->showAccurateProgress_ = false;
                mainRequest_->incrementDownloadSizeBy(1);
            } else {
                target.contentLength_ = *length;
                if (showAccurateProgress_ && shouldResetDownloadProgress_)
                    target.incrementDownloadSizeBy(static_cast<int64_t>(target.contentLength_ + target.partialDownloadSize_));
            }
        } else if (showAccurateProgress_ && shouldResetDownloadProgress_) {
            target.showAccurateProgress_ = false;
            target.incrementDownloadSizeBy(1);
        }
    }

    if (shouldAttemptPersistentConnection_) {
        auto connection = responseHeaders_.find("Connection");
        const std::string connectionHeader = connection == responseHeaders_.end() ? "" : lowered(connection->second);
        if ((!head->isHttpVersionOne() || connectionHeader == "keep-alive") && connectionHeader != "close") {
            auto keepAlive = responseHeaders_.find("Keep-Alive");
            if (keepAlive != responseHeaders_.end()) {
                const int timeout = keepAliveNumber(keepAlive->second, "timeout=");
                const int max = keepAliveNumber(keepAlive->second, "max=");
                if (max > 5) {
                    connectionCanBeReused_ = true;
                    persistentConnectionTimeoutSeconds_ = timeout;
                }
            } else {
                connectionCanBeReused_ = true;
            }
        }
    }
    requestReceivedResponseHeaders(responseHeaders_);
}

void HTTPRequest::parseStringEncodingFromHeaders() {
    std::optional<std::string> mimeType;
    std::string encoding;
    auto contentType = responseHeaders_.find("Content-Type");
    parseMimeTypeAndResponseEncoding(mimeType, encoding,
                                     contentType == responseHeaders_.end() ? std::nullopt : std::optional(contentType->second));
    responseEncoding_ = encoding.empty() ? defaultResponseEncoding_ : encoding;
}

bool HTTPRequest::willRedirect() {
    if (!shouldRedirect_) return false;
    auto location = responseHeaders_.find("Location");
    if (location == responseHeaders_.end()) return false;
    const int s = responseStatusCode_;
    // 308 is the permanent form of 307 and is followed the same way.
    if (s != 301 && s != 302 && s != 303 && s != 307 && s != 308) return false;
    const auto resolved = foundation::Url::resolve(url_->text(), location->second);
    // Only http and https are followed: a Location may not send the request
    // (or the file it downloads to) to another kind of resource, nor nowhere.
    if (!resolved) return false;
    const std::string scheme = lowered(resolved->scheme());
    if (scheme != "http" && scheme != "https") return false;
    requestRedirectedReport();
    const bool crossOrigin = !sameOrigin(*resolved, *url_);
    const bool keepsMethod = s == 307 || s == 308;
    if (!keepsMethod && (!shouldUseRFC2616RedirectBehaviour_ || s == 303)) {
        replaceRequestMethod("GET");
        postBody_.reset();
        postLength_ = 0;
        // A body kept in a file is not sent with the GET either.
        shouldStreamPostDataFromDisk_ = false;
        HeaderMap kept;
        for (const char* name : {"User-Agent", "Accept"})
            if (auto it = requestHeaders_.find(name); it != requestHeaders_.end()) kept.emplace(it->first, it->second);
        requestHeaders_ = std::move(kept);
        haveBuiltRequestHeaders_ = false;
    } else {
        // Credentials meant for one server are not handed to another; the
        // cookies are chosen again once the new address is in place.
        if (crossOrigin) requestHeaders_.erase("Authorization");
        requestHeaders_.erase("Cookie");
    }
    redirectURL_ = resolved;
    needsRedirect_ = true;
    requestCookies_.clear();
    return true;
}

bool HTTPRequest::willAskDelegateToConfirmRedirect() {
    const Step step(*this);
    const auto d = delegate();
    const auto q = queue();
    const bool asks = (d && d->confirmsRedirects()) || (q && q->confirmsRedirects());
    if (!asks) return false;
    std::optional<foundation::Url> copy = redirectURL_;
    redirectURL_.reset();
    if (copy) requestWillRedirectToURL(*copy);
    return true;
}

void HTTPRequest::performRedirect() {
    const Step step(*this);
    if (cancelled_) return;
    const auto target = redirectURL_;
    const auto previous = url_;
    setURL(target);
    if (target && previous && !sameOrigin(*target, *previous)) {
        // Pre-emptive credentials belong to the server they were given for.
        shouldPresentCredentialsBeforeChallenge_ = false;
    }
    // Headers kept across the redirect carry the cookies of the new address,
    // not those of the old one (which may belong to another server).
    if (haveBuiltRequestHeaders_) applyCookieHeader();
    complete_ = true;
    needsRedirect_ = false;
    ++redirectCount_;
    if (redirectCount_ > kMaxRedirects) {
        failWithError(tooMuchRedirectionError());
        complete_ = true;
        return;
    }
    mainLocked();
}

void HTTPRequest::useDataFromCache() {
    HTTPRequest& target = mainRequest_ ? *mainRequest_ : *this;
    HeaderMap headers;
    const bool cached = downloadCache_ && url_ && downloadCache_->cachedResponseHeadersForURL(*url_, headers);
    const std::string bodyPath = cached ? downloadCache_->pathToCachedResponseDataForURL(*url_) : std::string();
    if (!bodyPath.empty()) {
        if (auto it = headers.find("X-HTTPRequest-Response-Status-Code"); it != headers.end())
            responseStatusCode_ = target.responseStatusCode_ = std::atoi(it->second.c_str());
        didUseCachedResponse_ = target.didUseCachedResponse_ = true;
        target.responseHeaders_ = headers;
        target.haveResponseHeaders_ = true;
        if (!target.downloadDestinationPath_.empty()) {
            target.downloadDestinationPath_ = bodyPath;
        } else {
            auto body = foundation::Files::readFile(bodyPath);
            target.rawResponseData_ = body ? std::move(*body) : std::string();
        }
        auto length = headers.find("Content-Length");
        target.contentLength_ = length == headers.end() ? 0 : parseContentLength(length->second).value_or(0);
        target.totalBytesRead_ = target.contentLength_;
        target.parseStringEncodingFromHeaders();
        auto cookie = headers.find("Set-Cookie");
        target.responseCookies_ = cookie == headers.end()
                                      ? std::vector<Cookie>()
                                      : cookiesFromSetCookieValues({cookie->second}, *url_, foundation::Date::now(clock()));
        // A kept redirect is followed as if it had just come.
        if (!mainRequest_ && willRedirect()) {
            if (!willAskDelegateToConfirmRedirect()) performRedirect();
            return;
        }
    }
    target.complete_ = true;
    target.downloadComplete_ = true;
    if (redirectCount_ == 0) target.originalURL_ = target.url_;
    target.updateProgressIndicators();
    target.requestFinished();
    if (mainRequest_) markAsFinished();
}

}  // namespace net
