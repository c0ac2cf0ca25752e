// The download cache: file names from the URL, the two stores, writing and
// reading entries, and the policy rules.
#include "net/request/DownloadCache.h"

#include <foundation/AppFolders.h>
#include <foundation/Files.h>
#include <foundation/Log.h>

#include <algorithm>
#include <cctype>

#include "net/codec/Hashes.h"
#include "net/json/JSONCoder.h"
#include "net/request/HTTPRequest.h"
#include "net/request/RequestHelpers.h"

namespace net {

namespace {

using foundation::Files;
namespace fs = std::filesystem;

// Policy 0 maps to the session store and any other policy to the permanent store (see
// storeFolder). Each store holds KEY.cachedheaders files next to the body files.
constexpr char kSessionStore[] = "SessionStore";
constexpr char kPermanentStore[] = "PermanentStore";
constexpr char kHeaderExtension[] = ".cachedheaders";
// These two keys are stored inside the header dictionary next to the real headers, holding the
// expiry in seconds since 1970 and the status code.
constexpr char kExpiresKey[] = "X-HTTPRequest-Expires";
constexpr char kStatusKey[] = "X-HTTPRequest-Response-Status-Code";

std::string lowered(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Errors carry the cache domain, the kind as the code, and the path that failed.
Error cacheError(DownloadCacheErrorKind kind, std::string description, const fs::path& path) {
    Error e;
    e.domain = kDownloadCacheErrorDomain;
    e.code = static_cast<int>(kind);
    e.description = std::move(description);
    e.filePath = path.string();
    return e;
}

// Makes one folder of the cache (its parent must be there).
std::optional<Error> ensureFolder(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) {
        if (fs::is_directory(path, ec)) return std::nullopt;
        return cacheError(DownloadCacheErrorKind::FileExistsAtCachePath,
                          "Cannot create a directory for the cache at '" + path.string() + "', because a file already exists",
                          path);
    }
    // Creation errors are ignored and the result is checked afterwards, so a folder made elsewhere
    // in the meantime still counts.
    fs::create_directory(path, ec);
    if (fs::is_directory(path, ec)) return std::nullopt;
    return cacheError(DownloadCacheErrorKind::FailedToCreateCacheDirectory,
                      "Failed to create a directory for the cache at '" + path.string() + "'", path);
}

// A missing or unreadable header file, or one that is not a dictionary, counts as no entry at all.
std::optional<foundation::Value> readHeaderFile(const fs::path& file) {
    auto text = Files::readFile(file);
    if (!text) return std::nullopt;
    auto value = JSONValue(*text);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

HeaderMap headersOf(const foundation::Value& stored) {
    HeaderMap headers;
    // Non-string values, such as the stored expiry and status, come back as their description
    // text, so callers get those keys among the headers.
    for (const auto& [name, value] : stored.members()) headers[name] = value.isString() ? value.string() : value.description();
    return headers;
}

std::optional<std::string> headerValue(const HeaderMap& headers, const char* name) {
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// One entry found on disk: its two file paths, taken from the same store, and the parsed header
// dictionary.
struct DownloadCache::Entry {
    fs::path headerFile;
    fs::path bodyFile;
    foundation::Value stored;   // the header file's dictionary
};

std::shared_ptr<DownloadCache> DownloadCache::sharedCache() {
    static std::shared_ptr<DownloadCache> shared = [] {
        auto cache = std::make_shared<DownloadCache>();
        const fs::path folder = foundation::AppFolders::shared().caches() / "HTTPRequestCache";
        // A failure is only logged; the cache then has no storage path, so every store or lookup
        // does nothing or finds nothing.
        if (auto failure = cache->setStoragePath(folder.string()))
            foundation::log::warning("download cache: ", failure->description);
        return cache;
    }();
    return shared;
}

DownloadCache::DownloadCache() = default;

std::string DownloadCache::storagePath() const {
    std::lock_guard lock(accessLock_);
    return storagePath_ ? storagePath_->string() : std::string();
}

std::optional<Error> DownloadCache::setStoragePath(const std::string& path) {
    std::lock_guard lock(accessLock_);
    // Before moving, the session store at the old path, if any, is emptied. accessLock_ is taken
    // again inside that call while it is held here, so it must let the same thread lock twice.
    if (auto failure = clearCachedResponsesForStoragePolicy(0))
        foundation::log::warning("download cache: ", failure->description);
    // Until all three folders exist the cache has no path, so a failed move leaves it unusable
    // rather than half set up.
    storagePath_.reset();
    const fs::path root(path);
    for (const fs::path& folder : {root, root / kSessionStore, root / kPermanentStore})
        if (auto failure = ensureFolder(folder)) return failure;
    storagePath_ = root;
    // The session store at the new path is emptied too, so it starts empty unless a removal fails.
    return clearCachedResponsesForStoragePolicy(0);
}

int DownloadCache::defaultCachePolicy() const {
    std::lock_guard lock(accessLock_);
    return defaultCachePolicy_;
}

void DownloadCache::setDefaultCachePolicy(int policy) {
    std::lock_guard lock(accessLock_);
    // 0 stands for the default and maps to kCachePolicyAskServerIfModifiedWhenStale.
    defaultCachePolicy_ = policy == 0 ? kCachePolicyAskServerIfModifiedWhenStale : policy;
}

bool DownloadCache::shouldRespectCacheControlHeaders() const {
    std::lock_guard lock(accessLock_);
    return shouldRespectCacheControlHeaders_;
}

void DownloadCache::setShouldRespectCacheControlHeaders(bool on) {
    std::lock_guard lock(accessLock_);
    shouldRespectCacheControlHeaders_ = on;
}

// ---- names and places ---------------------------------------------------------------

std::optional<std::string> DownloadCache::keyForURL(const foundation::Url& url) {
    std::string text = url.text();
    if (!text.empty() && text.back() == '/') text.pop_back();
    if (text.empty()) return std::nullopt;
    std::string key = md5(text);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return key;
}

const std::vector<std::string>& DownloadCache::fileExtensionsToHandleAsHTML() {
    // Responses with these script extensions are stored under an .html extension.
    static const std::vector<std::string> extensions = {"asp", "aspx", "jsp", "php", "rb", "py", "pl", "cgi"};
    return extensions;
}

std::optional<std::string> DownloadCache::bodyFileNameForURL(const foundation::Url& url) {
    auto key = keyForURL(url);
    if (!key) return std::nullopt;
    std::string extension = url.pathExtension();
    const auto& html = fileExtensionsToHandleAsHTML();
    // The extension comes from outside: one that is not a plain name is no extension.
    const bool plain = !extension.empty() && extension.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
    if (!plain || std::find(html.begin(), html.end(), lowered(extension)) != html.end()) extension = "html";
    return *key + "." + extension;
}

// storagePath_ must be set here; every caller checks it first.
fs::path DownloadCache::storeFolder(int storagePolicy) const {
    return *storagePath_ / (storagePolicy == 0 ? kSessionStore : kPermanentStore);
}

// The entry is the store whose header file exists; its body must be in the same store.
std::optional<DownloadCache::Entry> DownloadCache::findEntry(const foundation::Url& url) const {
    std::lock_guard lock(accessLock_);
    auto key = keyForURL(url);
    auto bodyName = bodyFileNameForURL(url);
    if (!storagePath_ || !key || !bodyName) return std::nullopt;
    // The session store is searched first. If its header file exists but the body is gone, the
    // lookup fails without trying the permanent store.
    for (int policy : {0, 1}) {
        const fs::path folder = storeFolder(policy);
        const fs::path headerFile = folder / (*key + kHeaderExtension);
        auto stored = readHeaderFile(headerFile);
        if (!stored) continue;
        const fs::path bodyFile = folder / *bodyName;
        if (!Files::exists(bodyFile)) return std::nullopt;
        return Entry{headerFile, bodyFile, std::move(*stored)};
    }
    return std::nullopt;
}

std::string DownloadCache::pathToCachedResponseHeadersForURL(const foundation::Url& url) {
    auto entry = findEntry(url);
    // Both path getters return an empty string when no entry is found.
    return entry ? entry->headerFile.string() : std::string();
}

std::string DownloadCache::pathToCachedResponseDataForURL(const foundation::Url& url) {
    auto entry = findEntry(url);
    return entry ? entry->bodyFile.string() : std::string();
}

std::string DownloadCache::pathToStoreCachedResponseHeadersForRequest(HTTPRequest& request) {
    std::lock_guard lock(accessLock_);
    auto url = request.url();
    auto key = url ? keyForURL(*url) : std::nullopt;
    if (!storagePath_ || !key) return {};
    // The target path follows the request's storage policy whether or not an entry exists yet.
    return (storeFolder(request.cacheStoragePolicy()) / (*key + kHeaderExtension)).string();
}

std::string DownloadCache::pathToStoreCachedResponseDataForRequest(HTTPRequest& request) {
    std::lock_guard lock(accessLock_);
    auto url = request.url();
    auto name = url ? bodyFileNameForURL(*url) : std::nullopt;
    if (!storagePath_ || !name) return {};
    return (storeFolder(request.cacheStoragePolicy()) / *name).string();
}

bool DownloadCache::cachedResponseHeadersForURL(const foundation::Url& url, HeaderMap& headers) {
    auto entry = findEntry(url);
    if (!entry) return false;
    // The headers include the stored expiry and status keys as text.
    headers = headersOf(entry->stored);
    return true;
}

std::optional<Bytes> DownloadCache::cachedResponseDataForURL(const foundation::Url& url) {
    auto entry = findEntry(url);
    if (!entry) return std::nullopt;
    // The body file is read into memory whole.
    auto text = Files::readFile(entry->bodyFile);
    if (!text) return std::nullopt;
    return Bytes(text->begin(), text->end());
}

// ---- storing ------------------------------------------------------------------------

std::optional<foundation::Date> DownloadCache::expiryDateForRequest(HTTPRequest& request, double maxAge) {
    // expiryDateFromHeaders works the expiry out from the response headers and maxAge, at the
    // HTTPRequest clock's current time.
    return expiryDateFromHeaders(request.responseHeaders(), maxAge, foundation::Date::now(HTTPRequest::clock()));
}

bool DownloadCache::serverAllowsResponseCachingForRequest(HTTPRequest& request) {
    const HeaderMap& headers = request.responseHeaders();
    const auto cacheControl = headerValue(headers, "Cache-Control");
    const auto pragma = headerValue(headers, "Pragma");
    // Only whole-value matches count, ignoring case: "no-store" blocks storing, but "private,
    // no-store" does not.
    if (cacheControl && (lowered(*cacheControl) == "no-cache" || lowered(*cacheControl) == "no-store")) return false;
    return !(pragma && lowered(*pragma) == "no-cache");
}

void DownloadCache::storeResponseForRequest(HTTPRequest& request, double maxAge) {
    std::lock_guard lock(accessLock_);
    const int status = request.responseStatusCode();
    // Only these statuses are stored. A request with an error, without response headers, with
    // kCachePolicyDoNotWriteToCache set or without a URL is skipped.
    const bool storable = status == 200 || status == 301 || status == 302 || status == 303 || status == 307;
    if (request.error() || !request.haveResponseHeaders() || (request.cachePolicy() & kCachePolicyDoNotWriteToCache) ||
        !storable || !request.url())
        return;
    // With cache-control respected, a server's no-cache or no-store also stops storing.
    if (shouldRespectCacheControlHeaders_ && !serverAllowsResponseCachingForRequest(request)) return;
    ResponseToStore response{*request.url(), status, request.responseHeaders(), std::nullopt, {},
                             expiryDateForRequest(request, maxAge), request.cacheStoragePolicy()};
    // The body is kept as the caller got it: inflated.
    if (request.isResponseCompressed()) response.headers.erase("Content-Encoding");
    // A request that downloaded to a file is stored from that file; any other is stored from its
    // data in memory.
    if (request.downloadDestinationPath().empty()) response.body = request.responseData();
    else response.bodyFile = request.downloadDestinationPath();
    storeResponse(response);
}

void DownloadCache::storeResponse(const ResponseToStore& response) {
    std::lock_guard lock(accessLock_);
    auto key = keyForURL(response.url);
    auto bodyName = bodyFileNameForURL(response.url);
    // Nothing is stored without a storage path, a key, a body name, and either body bytes or a
    // body file.
    if (!storagePath_ || !key || !bodyName || (!response.body && response.bodyFile.empty())) return;
    const fs::path folder = storeFolder(response.storagePolicy);
    const fs::path headerFile = folder / (*key + kHeaderExtension);
    const fs::path bodyFile = folder / *bodyName;
    // The headers make the entry: they go first and come back last, so an
    // entry is never seen with a body it was not written with.
    if (Files::remove(headerFile)) return;
    std::error_code failed;
    if (response.body) {
        failed = Files::writeFileAtomically(bodyFile, std::string_view(reinterpret_cast<const char*>(response.body->data()),
                                                                       response.body->size()));
    } else if (!response.bodyFile.empty() && fs::path(response.bodyFile) != bodyFile) {
        failed = Files::copy(response.bodyFile, bodyFile);   // whole or not at all
    }
    // Headers are written only once the body file is in place; if writing them fails, the body
    // stays without an entry and lookups find nothing.
    if (failed || !Files::exists(bodyFile)) return;
    writeHeaders(headerFile, response.headers, response.statusCode, response.expires);
}

// Returns true only when the dictionary could be made into JSON and written atomically; the expiry
// and status keys overwrite any header of the same name.
bool DownloadCache::writeHeaders(const fs::path& file, HeaderMap headers, int statusCode,
                                 std::optional<foundation::Date> expires) const {
    foundation::Value stored = foundation::Value::dictionary();
    for (auto& [name, value] : headers) stored.set(name, std::move(value));
    if (expires) stored.set(kExpiresKey, expires->secondsSince1970());
    stored.set(kStatusKey, statusCode);
    auto text = JSONRepresentation(stored);   // none when a header is not UTF-8 text: not kept
    return text && !Files::writeFileAtomically(file, *text);
}

void DownloadCache::updateExpiryForRequest(HTTPRequest& request, double maxAge) {
    const fs::path file = pathToStoreCachedResponseHeadersForRequest(request);
    // The path is computed before locking and comes from the request's storage policy, not from a
    // lookup.
    std::lock_guard lock(accessLock_);
    if (file.empty()) return;
    auto stored = readHeaderFile(file);
    auto expires = expiryDateForRequest(request, maxAge);
    // Nothing is rewritten unless the stored headers can be read and a new expiry can be worked
    // out; the body is not touched.
    if (!stored || !expires) return;
    HeaderMap headers = headersOf(*stored);
    // The stored keys came back as text from headersOf and are removed so writeHeaders sets them
    // afresh; the status is read back as a number from the dictionary.
    headers.erase(kExpiresKey);
    headers.erase(kStatusKey);
    writeHeaders(file, std::move(headers), static_cast<int>((*stored)[kStatusKey].integerValue()), expires);
}

// ---- removing -------------------------------------------------------------------------

void DownloadCache::removeCachedDataForRequest(HTTPRequest& request) {
    if (auto url = request.url()) removeCachedDataForURL(*url);
}

void DownloadCache::removeCachedDataForURL(const foundation::Url& url) {
    std::lock_guard lock(accessLock_);
    auto entry = findEntry(url);
    // Removal errors are ignored, and only the store that findEntry picked is touched.
    if (!entry) return;
    (void)Files::remove(entry->headerFile);
    (void)Files::remove(entry->bodyFile);
}

std::optional<Error> DownloadCache::clearCachedResponsesForStoragePolicy(int storagePolicy) {
    std::lock_guard lock(accessLock_);
    // With no storage path or no store folder there is nothing to clear, and no error.
    if (!storagePath_) return std::nullopt;
    const fs::path folder = storeFolder(storagePolicy);
    if (!Files::isDirectory(folder)) return std::nullopt;
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec)
        return cacheError(DownloadCacheErrorKind::FailedToTraverseCacheDirectory,
                          "Listing cache directory failed at path '" + folder.string() + "'", folder);
    for (const auto& entry : entries) {
        // The first file that cannot be removed stops the clearing and is reported; the files
        // after it stay.
        if (Files::remove(entry.path()))
            return cacheError(DownloadCacheErrorKind::FailedToRemoveCacheFile,
                              "Failed to remove cached data at path '" + entry.path().string() + "'", entry.path());
    }
    return std::nullopt;
}

// ---- policy ---------------------------------------------------------------------------

bool DownloadCache::canUseCachedDataForRequest(HTTPRequest& request) {
    // The flag checks run in order. kCachePolicyDoNotReadFromCache beats all, kCachePolicyDontLoad
    // allows the cache even with no entry, and every later answer needs an entry. Example: with
    // kCachePolicyOnlyLoadIfNotCached and kCachePolicyAskServerIfModified both set, any existing
    // entry is used without asking.
    const int policy = request.cachePolicy();
    if (policy & kCachePolicyDoNotReadFromCache) return false;
    if (policy & kCachePolicyDontLoad) return true;
    auto url = request.url();
    if (!url || !findEntry(*url)) return false;
    if (policy & kCachePolicyOnlyLoadIfNotCached) return true;
    // Falling back to the cache happens only once the request has completed.
    if (request.isComplete() && (policy & kCachePolicyFallbackToCacheIfLoadFails)) return true;
    if (policy & kCachePolicyAskServerIfModifiedWhenStale) return isCachedDataCurrentForRequest(request);
    if (policy & kCachePolicyAskServerIfModified)
        return request.haveResponseHeaders() && isCachedDataCurrentForRequest(request);
    return false;
}

bool DownloadCache::isCachedDataCurrentForRequest(HTTPRequest& request) {
    std::lock_guard lock(accessLock_);
    auto url = request.url();
    auto entry = url ? findEntry(*url) : std::nullopt;
    if (!entry) return false;
    // A 304 response makes the entry current at once, skipping the checks below.
    if (request.responseStatusCode() == 304) return true;
    if (request.haveResponseHeaders() && request.isComplete()) {
        const HeaderMap stored = headersOf(entry->stored);
        // With a complete response, both Etag and Last-Modified must be present in the new and the
        // stored headers and be equal; one missing on either side makes the entry stale.
        for (const char* validator : {"Etag", "Last-Modified"}) {
            const auto fresh = headerValue(request.responseHeaders(), validator);
            const auto kept = headerValue(stored, validator);
            if (!fresh || !kept || *fresh != *kept) return false;
        }
    }
    // With cache-control respected, the entry also needs a stored expiry that is not yet past.
    if (shouldRespectCacheControlHeaders_) {
        const foundation::Value& expires = entry->stored[kExpiresKey];
        if (!expires.isNumber()) return false;
        if (expires.doubleValue() < foundation::Date::now(HTTPRequest::clock()).secondsSince1970()) return false;
    }
    return true;
}

}  // namespace net
