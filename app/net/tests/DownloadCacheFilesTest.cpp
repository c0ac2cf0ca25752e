// The download cache's files: names from URLs, the folder and its two stores,
// clearing, and entries that a crash in the middle of a write leaves whole.
#include <gtest/gtest.h>

#include <foundation/Files.h>
#include <foundation/Url.h>

#include <filesystem>
#include <fstream>

#include "KilledChild.h"
#include "TempDir.h"
#include "net/request/DownloadCache.h"

using namespace net;
namespace fs = std::filesystem;

namespace {

foundation::Url url(const std::string& text) { return *foundation::Url::parse(text); }

// The body is also put in the X-Body header, so a reader can check that the headers and the body
// on disk come from the same store call. storagePolicy 0 goes to the session store and 1 to the
// permanent store.
ResponseToStore answer(const std::string& address, const std::string& body, int storagePolicy = 0) {
    HeaderMap headers{{"Content-Type", "text/plain"}, {"X-Body", body}};
    return {url(address), 200, headers, Bytes(body.begin(), body.end()), {}, std::nullopt, storagePolicy};
}

std::string bodyOf(DownloadCache& cache, const std::string& address) {
    auto body = cache.cachedResponseDataForURL(url(address));
    return body ? std::string(body->begin(), body->end()) : "<none>";
}

}  // namespace

TEST(DownloadCacheFiles, NamesComeFromTheMD5OfTheURL) {
    struct Case {
        const char* url;
        const char* name;
    };
    const Case cases[] = {
        {"http://a.test/x", "F1B79363E6830A6FB348DDA9C29534D4.html"},
        {"http://a.test/x/", "F1B79363E6830A6FB348DDA9C29534D4.html"},   // one trailing "/" is dropped
        {"http://a.test/index.php", "1EE0C95A683BF836407EB24362FD8999.html"},
        {"https://h.test/photos/a.JPG", "DF60F639DB7796D65C68006F4A7DD4D5.JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DownloadCache::bodyFileNameForURL(url(c.url)), c.name);
    }
    // Only one trailing slash is dropped, so "x//" and "x" get different keys.
    EXPECT_NE(DownloadCache::keyForURL(url("http://a.test/x//")), DownloadCache::keyForURL(url("http://a.test/x")));
    // An escaped slash in the extension would reach outside the store.
    const auto name = DownloadCache::bodyFileNameForURL(url("http://a.test/a.b%2F..%2Fc"));
    ASSERT_TRUE(name);
    // The name is the 32 hex digits of the digest, and the escaped extension is replaced by
    // ".html", so no slash gets into the file name.
    EXPECT_EQ(name->substr(32), ".html");
}

TEST(DownloadCacheFiles, SettingsAndTheFolder) {
    TempDir dir;
    DownloadCache cache;
    cache.setDefaultCachePolicy(0);
    // A default policy of 0 is not kept, and the cache reports 4 instead.
    EXPECT_EQ(cache.defaultCachePolicy(), 4);

    // setStoragePath returns an error only on failure, so a false result means the folder and both
    // store folders now exist.
    ASSERT_FALSE(cache.setStoragePath((dir / "cache").string()));
    EXPECT_TRUE(fs::is_directory(dir / "cache" / "SessionStore"));
    EXPECT_TRUE(fs::is_directory(dir / "cache" / "PermanentStore"));

    fs::create_directory(dir / "blocked");
    std::ofstream(dir / "blocked" / "SessionStore") << "a file";
    auto failure = cache.setStoragePath((dir / "blocked").string());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, static_cast<int>(DownloadCacheErrorKind::FileExistsAtCachePath));
    EXPECT_EQ(failure->description, "Cannot create a directory for the cache at '" + (dir / "blocked" / "SessionStore").string() +
                                        "', because a file already exists");
    EXPECT_EQ(cache.storagePath(), "");   // a broken folder is not used

    failure = cache.setStoragePath((dir / "missing" / "cache").string());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, static_cast<int>(DownloadCacheErrorKind::FailedToCreateCacheDirectory));
    // After a failed setStoragePath the cache has no folder, so the store call keeps nothing.
    cache.storeResponse(answer("http://a.test/x", "kept?"));
    EXPECT_EQ(bodyOf(cache, "http://a.test/x"), "<none>");
}

TEST(DownloadCacheFiles, EntriesAndTheTwoStores) {
    TempDir dir;
    DownloadCache cache;
    ASSERT_FALSE(cache.setStoragePath((dir / "cache").string()));
    cache.storeResponse(answer("http://a.test/session", "for now"));
    cache.storeResponse(answer("http://a.test/kept", "for good", 1));
    HeaderMap headers;
    ASSERT_TRUE(cache.cachedResponseHeadersForURL(url("http://a.test/kept"), headers));
    EXPECT_EQ(headers["X-Body"], "for good");
    // The cache adds the status code to the stored headers under its own header name.
    EXPECT_EQ(headers["X-HTTPRequest-Response-Status-Code"], "200");
    EXPECT_NE(cache.pathToCachedResponseDataForURL(url("http://a.test/kept")).find("PermanentStore"), std::string::npos);

    // Clearing policy 0 empties only the session store, and the permanent entry survives.
    ASSERT_FALSE(cache.clearCachedResponsesForStoragePolicy(0));
    EXPECT_EQ(bodyOf(cache, "http://a.test/session"), "<none>");
    EXPECT_EQ(bodyOf(cache, "http://a.test/kept"), "for good");

    cache.removeCachedDataForURL(url("http://a.test/kept"));
    EXPECT_EQ(bodyOf(cache, "http://a.test/kept"), "<none>");
    // Removing an entry deletes its files, not just its index record.
    EXPECT_TRUE(foundation::Files::list(dir / "cache" / "PermanentStore").empty());
}

TEST(DownloadCacheFiles, AHeaderWithoutItsBodyIsNoEntry) {
    TempDir dir;
    DownloadCache cache;
    ASSERT_FALSE(cache.setStoragePath((dir / "cache").string()));
    cache.storeResponse(answer("http://a.test/p", "permanent", 1));
    // The same URL is stored twice. The session write is the later one, and the body path now
    // points at it.
    cache.storeResponse(answer("http://a.test/p", "session", 0));
    // The session entry loses its body: the permanent body must not be served with its headers.
    fs::remove(cache.pathToCachedResponseDataForURL(url("http://a.test/p")));
    HeaderMap headers;
    // A missing session body makes the whole entry absent, not served with the permanent body
    // under the session headers.
    EXPECT_FALSE(cache.cachedResponseHeadersForURL(url("http://a.test/p"), headers));
    EXPECT_EQ(bodyOf(cache, "http://a.test/p"), "<none>");
}

// A child stores new versions of a few entries over and over and is killed
// in the middle; every entry found afterwards has the body its headers name.
TEST(DownloadCacheFiles, AKilledWriterLeavesNoEntryHalfWritten) {
    const std::vector<std::string> addresses = {"http://a.test/one", "http://a.test/two.json", "http://a.test/three"};
    for (int killAfter : {1, 7, 23}) {
        SCOPED_TRACE(killAfter);
        TempDir dir;
        const std::string folder = (dir / "cache").string();
        // Each step builds a new cache on the same folder, so every store goes through the whole
        // open-and-write path. The result must be at least killAfter, which shows the child got
        // that far.
        const int last = runUntilKilled(killAfter, [&](int step) {
            DownloadCache writer;
            if (writer.setStoragePath(folder)) return false;
            // Steps cycle through the three addresses. For example, step 7 gives index 7 % 3 = 1,
            // which is two.json.
            const std::string& address = addresses[static_cast<size_t>(step) % addresses.size()];
            // Bodies of different lengths, so a mix of two versions shows.
            writer.storeResponse(answer(address, std::string(static_cast<size_t>(1000 + step * 37), char('a' + step % 26)) +
                                                     std::to_string(step), 1));
            return true;
        });
        ASSERT_GE(last, killAfter);
        DownloadCache reader;
        ASSERT_FALSE(reader.setStoragePath(folder));
        int found = 0;
        for (const auto& address : addresses) {
            HeaderMap headers;
            if (!reader.cachedResponseHeadersForURL(url(address), headers)) continue;
            ++found;
            EXPECT_EQ(bodyOf(reader, address), headers["X-Body"]) << address;
        }
        // For example, last = 1 needs 0 entries and last = 23 needs 2, which allows one entry, the
        // one cut off mid-write, to be missing.
        EXPECT_GE(found, std::min<int>(last, static_cast<int>(addresses.size())) - 1);
    }
}
