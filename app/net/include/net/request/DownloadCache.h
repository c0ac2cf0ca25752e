// The on-disk response cache of the request library: headers and bodies of
// answers under names made from the MD5 of their URL, in a session store and a
// permanent store, and the rules by which a request may answer from it.
#pragma once

#include <foundation/Date.h>
#include <foundation/Url.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/Error.h"
#include "net/codec/Bytes.h"
#include "net/request/HTTPRequestDelegate.h"

namespace net {

inline constexpr char kDownloadCacheErrorDomain[] = "DownloadCacheErrorDomain";

enum class DownloadCacheErrorKind : int {
    FileExistsAtCachePath = 1,
    FailedToCreateCacheDirectory = 2,
    FailedToTraverseCacheDirectory = 3,
    FailedToRemoveCacheFile = 4,
};

// Cache policy bits of a request (0: the cache's default).
enum CachePolicy : int {
    kCachePolicyDoNotReadFromCache = 1,
    kCachePolicyDoNotWriteToCache = 2,
    kCachePolicyAskServerIfModifiedWhenStale = 4,
    kCachePolicyAskServerIfModified = 8,
    kCachePolicyOnlyLoadIfNotCached = 16,
    kCachePolicyDontLoad = 32,
    kCachePolicyFallbackToCacheIfLoadFails = 64,
};

// An answer as the cache keeps it.
struct ResponseToStore {
    foundation::Url url;
    int statusCode = 0;
    HeaderMap headers;                     // as they should be stored
    std::optional<Bytes> body;             // the body in memory, or
    std::string bodyFile;                  // the file it was downloaded to
    std::optional<foundation::Date> expires;
    int storagePolicy = 0;                 // 0 session store, else permanent
};

// Safe from any thread: every operation holds the cache's lock. Without a
// storage path nothing is stored and nothing is found. Every file is replaced
// atomically and an entry's headers are written last, so an entry that a
// crash cut short is missing, never half old and half new. Failures of
// single entries are not reported (such an entry is simply absent).
class DownloadCache : public CacheDelegate {
public:
    // Made once: "HTTPRequestCache" in the application's Caches folder.
    static std::shared_ptr<DownloadCache> sharedCache();

    DownloadCache();

    std::string storagePath() const;
    // Clears the session store of the old folder, then makes the folder (its
    // parent must exist) with its "SessionStore" and "PermanentStore" and clears
    // the new session store. A file where a folder belongs, or a folder that
    // cannot be made, is an error and leaves the cache without a folder.
    [[nodiscard]] std::optional<Error> setStoragePath(const std::string& path);

    int defaultCachePolicy() const override;
    // 0 stands for the usual default, 4.
    void setDefaultCachePolicy(int policy);
    bool shouldRespectCacheControlHeaders() const;
    void setShouldRespectCacheControlHeaders(bool on);

    // ---- what a request asks ----------------------------------------------------
    bool canUseCachedDataForRequest(HTTPRequest& request) override;
    bool isCachedDataCurrentForRequest(HTTPRequest& request);
    void storeResponseForRequest(HTTPRequest& request, double maxAge) override;
    void updateExpiryForRequest(HTTPRequest& request, double maxAge) override;
    void removeCachedDataForRequest(HTTPRequest& request);
    static std::optional<foundation::Date> expiryDateForRequest(HTTPRequest& request, double maxAge);
    // No when "Cache-Control" is exactly no-cache or no-store, or "Pragma" is no-cache.
    static bool serverAllowsResponseCachingForRequest(HTTPRequest& request);

    // ---- entries by URL ---------------------------------------------------------
    void storeResponse(const ResponseToStore& response);
    void removeCachedDataForURL(const foundation::Url& url);
    bool cachedResponseHeadersForURL(const foundation::Url& url, HeaderMap& headers) override;
    std::optional<Bytes> cachedResponseDataForURL(const foundation::Url& url);
    // Files of the URL's entry (the store that holds its headers); empty when there is none.
    std::string pathToCachedResponseHeadersForURL(const foundation::Url& url);
    std::string pathToCachedResponseDataForURL(const foundation::Url& url) override;
    // Where a request's answer would be written; empty without a storage path.
    std::string pathToStoreCachedResponseHeadersForRequest(HTTPRequest& request);
    std::string pathToStoreCachedResponseDataForRequest(HTTPRequest& request);
    [[nodiscard]] std::optional<Error> clearCachedResponsesForStoragePolicy(int storagePolicy) override;

    // 32 upper-case hexadecimal digits of the MD5 of the URL without one trailing "/".
    static std::optional<std::string> keyForURL(const foundation::Url& url);
    static const std::vector<std::string>& fileExtensionsToHandleAsHTML();
    // Key + "." + the path's extension, "html" for none or a page script's.
    static std::optional<std::string> bodyFileNameForURL(const foundation::Url& url);

private:
    struct Entry;
    std::optional<Entry> findEntry(const foundation::Url& url) const;
    std::filesystem::path storeFolder(int storagePolicy) const;
    bool writeHeaders(const std::filesystem::path& file, HeaderMap headers, int statusCode,
                      std::optional<foundation::Date> expires) const;

    mutable std::recursive_mutex accessLock_;
    int defaultCachePolicy_ = kCachePolicyAskServerIfModifiedWhenStale;
    std::optional<std::filesystem::path> storagePath_;
    bool shouldRespectCacheControlHeaders_ = true;
};

}  // namespace net
