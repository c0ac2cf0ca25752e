// Building the request: body in memory or in a file (optionally gzip),
// Content-Length and the switch to POST, and the automatic headers.
#include <foundation/Files.h>
#include <foundation/Log.h>
#include <http/Proxy.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "FileErrors.h"
#include "LibraryState.h"
#include "OutputFile.h"
#include "net/codec/DataCompressor.h"
#include "net/request/HTTPRequest.h"
#include "net/request/RequestHelpers.h"

namespace net {

namespace {

// Size of each read when a file is appended to the body; one buffer is reused for all reads.
constexpr size_t kFileReadPiece = 262144;

// A new unique name in the system temporary directory, used for both the streamed body file and
// its compressed copy.
std::string newTemporaryPath() {
    return (std::filesystem::temp_directory_path() / foundation::Files::temporaryName()).string();
}

Error fileAttributesError(const std::string& path, const std::error_code& ec) {
    return requestError(HTTPRequestErrorKind::FileManagement, "Failed to get attributes for file at path '" + path + "'",
                        errorFromFileSystem(ec, path));
}

}  // namespace

void HTTPRequest::addRequestHeader(const std::string& name, const std::string& value) { requestHeaders_[name] = value; }

void HTTPRequest::setPostBody(Bytes body) { postBody_ = std::move(body); }

// In streaming mode a temporary file is made only when no path was set, and
// didCreateTemporaryPostDataFile_ records that this request made it. The file is opened once with
// truncation, and later calls reuse the open stream. Otherwise an empty in-memory body is made on
// first use.
void HTTPRequest::setupPostBody() {
    if (shouldStreamPostDataFromDisk_) {
        if (postBodyFilePath_.empty()) {
            postBodyFilePath_ = newTemporaryPath();
            didCreateTemporaryPostDataFile_ = true;
        }
        if (!postBodyWriteStream_) postBodyWriteStream_ = std::make_unique<OutputFile>(postBodyFilePath_, false);
        return;
    }
    if (!postBody_) postBody_.emplace();
}

void HTTPRequest::appendPostData(ByteView bytes) {
    setupPostBody();
    // Called even for empty input so that the body or its file exists; then nothing is written.
    if (bytes.empty()) return;
    if (shouldStreamPostDataFromDisk_) {
        // A failed write stays with the file: the body is not built from it (buildPostBody).
        (void)postBodyWriteStream_->write(bytes.data(), bytes.size());
        return;
    }
    postBody_->insert(postBody_->end(), bytes.begin(), bytes.end());
}

void HTTPRequest::appendPostDataFromFile(const std::filesystem::path& path) {
    setupPostBody();
    const auto readFailed = [&] {
        // Only the first read error is kept. errno is read at once, before a later call can
        // overwrite it.
        if (!postBodyReadError_) postBodyReadError_ = fileReadError(path.string(), std::error_code(errno, std::generic_category()));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened records an error and adds nothing; buildPostBody later fails
    // the request with that error.
    if (fd < 0) return readFailed();
    Bytes piece(kFileReadPiece);
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        // An interrupted read is retried. A real error is recorded and ends the loop, as end of
        // file (0) does.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readFailed();
        if (n <= 0) break;
        // Each piece goes through appendPostData, so it lands in memory or in the body file
        // depending on the mode.
        appendPostData(ByteView(piece.data(), size_t(n)));
    }
    ::close(fd);
}

void HTTPRequest::buildPostBody() {
    // Later calls return at once. A failure returns before the flag is set, so a later call tries
    // the whole build again.
    if (haveBuiltPostBody_) return;
    // A body that lost part of a file it was given, or that its own file did not take whole, is
    // not sent cut short.
    if (postBodyReadError_) {
        failWithError(*postBodyReadError_);
        return;
    }
    if (!postBodyFilePath_.empty()) {
        if (postBodyWriteStream_) {
            // finish flushes and closes the file and returns its first write error, so a body file
            // that missed bytes stops the request here.
            const std::error_code failed = postBodyWriteStream_->finish();
            postBodyWriteStream_.reset();
            if (failed) {
                failWithError(fileWriteError(postBodyFilePath_, failed));
                return;
            }
        }
        std::string measured = postBodyFilePath_;
        if (shouldCompressRequestBody_) {
            // The compressed file is made once and then reused. Its size, not the original's,
            // becomes the body length.
            if (compressedPostBodyFilePath_.empty()) {
                compressedPostBodyFilePath_ = newTemporaryPath();
                if (auto failure = DataCompressor::compressDataFromFile(postBodyFilePath_, compressedPostBodyFilePath_)) {
                    failWithError(*failure);
                    return;
                }
            }
            measured = compressedPostBodyFilePath_;
        }
        std::error_code ec;
        const auto size = std::filesystem::file_size(measured, ec);
        if (ec) {
            failWithError(fileAttributesError(measured, ec));
            return;
        }
        postLength_ = size;
    } else if (shouldCompressRequestBody_) {
        // An absent body is compressed as empty input.
        auto compressed = DataCompressor::compressData(postBody_ ? ByteView(*postBody_) : ByteView());
        if (!compressed) {
            failWithError(compressed.error());
            return;
        }
        compressedPostBody_ = std::move(compressed).value();
        postLength_ = compressedPostBody_->size();
    } else {
        // For example, 512 bytes in memory with no compression give a postLength of 512.
        postLength_ = postBody_ ? postBody_->size() : 0;
    }
    if (postLength_ > 0) {
        // A non-empty body turns GET, DELETE and HEAD into POST; other methods keep their own. For
        // example, a GET with 512 bytes goes out as POST with Content-Length 512.
        if (requestMethod_ == "GET" || requestMethod_ == "DELETE" || requestMethod_ == "HEAD") replaceRequestMethod("POST");
        addRequestHeader("Content-Length", std::to_string(postLength_));
    }
    haveBuiltPostBody_ = true;
}

void HTTPRequest::buildRequestHeaders() {
    if (haveBuiltRequestHeaders_) return;
    // The flag is set before the work, so later calls do nothing even if something inside fails.
    haveBuiltRequestHeaders_ = true;
    // A HEAD request made for a main request copies the headers that request has so far and adds
    // none of its own.
    if (mainRequest_ && requestMethod_ == "HEAD") {
        for (const auto& [name, value] : mainRequest_->requestHeaders_) addRequestHeader(name, value);
        return;
    }
    applyCookieHeader();
    // A caller's User-Agent is kept. With no string set on the request the default is used, and no
    // header is added when there is no default either.
    if (!requestHeaders_.count("User-Agent")) {
        std::optional<std::string> agent = userAgentString_.empty() ? defaultUserAgentString() : userAgentString_;
        if (agent) addRequestHeader("User-Agent", *agent);
    }
    if (allowCompressedResponse_) addRequestHeader("Accept-Encoding", "gzip");
    if (shouldCompressRequestBody_) addRequestHeader("Content-Encoding", "gzip");
    // Must come before the Range header, because the resume offset is the size of the partial file
    // on disk now. For example, 40000 bytes already on disk give "Range: bytes=40000-".
    updatePartialDownloadSize();
    sentRangeHeader_ = partialDownloadSize_ > 0;
    if (partialDownloadSize_ > 0) addRequestHeader("Range", "bytes=" + std::to_string(partialDownloadSize_) + "-");
}

void HTTPRequest::applyCookieHeader() {
    if (useCookiePersistence_ && url_) {
        // Stored cookies for the URL, valid at the library clock's current time, are added after
        // the request's own cookies.
        auto stored = CookieStorage::shared().cookiesForURL(*url_, foundation::Date::now(clock()));
        requestCookies_.insert(requestCookies_.end(), stored.begin(), stored.end());
    }
    // A request with a main request sends that request's cookie list instead of its own, so the
    // stored-cookie lookup above is not used for it.
    const auto& cookies = mainRequest_ ? mainRequest_->requestCookies_ : requestCookies_;
    if (cookies.empty()) return;
    std::string value;
    // For example, cookies a=1 and b=2 give "a=1; b=2".
    for (const auto& c : cookies) value += (value.empty() ? "" : "; ") + c.name + "=" + c.value;
    addRequestHeader("Cookie", value);
}

void HTTPRequest::applyAuthorizationHeader() {
    // Reset on every call, so the flag reflects only this build of the headers.
    sentBasicBeforeChallenge_ = false;
    if (!shouldPresentCredentialsBeforeChallenge_) return;
    // A caller's own Authorization header is kept. A server password goes out
    // before a challenge only where it may go at all (https, unless allowed).
    if (!requestHeaders_.count("Authorization") && mayCarryBasicServerCredentials()) {
        // The request's own username and password go out ahead of a challenge only once the server
        // scheme is known to be Basic. Otherwise a matching session-store entry is used.
        if (username_ && password_ && serverAuthentication_.scheme == kAuthenticationSchemeBasic) {
            addBasicAuthenticationHeader(*username_, *password_);
            sentBasicBeforeChallenge_ = true;
        } else if (auto entry = useSessionPersistence_ ? findSessionAuthenticationCredentials() : std::nullopt) {
            // An entry with no authentication object is sent as Basic. An entry whose object fails
            // to apply is removed from the session store, so it is not offered again.
            if (!entry->authentication) {
                addBasicAuthenticationHeader(entry->credentials->username, entry->credentials->password);
            } else if (entry->authentication->apply(*entry->credentials, *request_)) {
                serverAuthentication_.scheme = entry->scheme;
            } else {
                removeAuthenticationCredentialsFromSessionStore(entry->credentials);
            }
        }
    }
    // Through a proxy an https request travels in a tunnel: its headers reach
    // the server, so proxy credentials never go on it.
    if (!useSessionPersistence_ || url_->scheme() == "https") return;
    if (auto entry = findSessionProxyAuthenticationCredentials()) {
        if (!entry->authentication->apply(*entry->credentials, *request_))
            removeProxyAuthenticationCredentialsFromSessionStore(entry->credentials);
    }
}

void HTTPRequest::updatePartialDownloadSize() {
    // Resume applies only to file downloads with both a destination and a temporary path. A
    // missing temporary file leaves partialDownloadSize_ as it was.
    if (!allowResumeForFileDownloads_ || downloadDestinationPath_.empty() || temporaryFileDownloadPath_.empty()) return;
    std::error_code ec;
    if (!std::filesystem::exists(temporaryFileDownloadPath_, ec)) return;
    const auto size = std::filesystem::file_size(temporaryFileDownloadPath_, ec);
    if (ec) {
        failWithError(fileAttributesError(temporaryFileDownloadPath_, ec));
        return;
    }
    partialDownloadSize_ = size;
}

bool HTTPRequest::configureProxies() {
    // A proxy set by the caller wins; otherwise the environment's.
    if (!proxyHost_.empty() || proxyPort_ != 0) return true;
    if (PACurl_) {
        // A proxy auto-configuration script is a program from outside; it is
        // not fetched or run, and the request goes without a proxy as it would
        // when the script could not be read.
        foundation::log::warning("proxy auto-configuration scripts are not run; ", PACurl_->host(), " is not asked for a proxy");
        return true;
    }
    http::Target target;
    target.scheme = url_->scheme();
    target.host = url_->host();
    target.port = url_->port().value_or(0);
    // Only the environment's proxy for this scheme, host and port is taken; with none the request
    // goes direct. Any kind other than SOCKS is recorded as HTTP.
    if (auto proxy = http::proxyForTarget(target)) {
        proxyHost_ = proxy->host;
        proxyPort_ = proxy->port;
        proxyType_ = proxy->kind == http::ProxyKind::Socks ? "SOCKS" : "HTTP";
    }
    // Returns true on every path.
    return true;
}

}  // namespace net
