// Requests with a download cache: which answers are kept, and what each
// policy bit makes a request do when an entry is there (or not).
#include <gtest/gtest.h>

#include <atomic>

#include "LoopbackServer.h"
#include "RequestTestSupport.h"
#include "TempDir.h"
#include "net/request/DownloadCache.h"

using namespace net;
using namespace testsupport;

namespace {

// "/page" answers with validators and a max-age of 60 s, and 304 to a request
// that names its Etag; "/status/N" answers N; "/nostore" forbids keeping.
struct CacheServer {
    LoopbackServer server;
    std::atomic<int> hits{0};
    std::atomic<int> conditional{0};

    CacheServer() {
        server.server().Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            res.set_header("Etag", "\"v1\"");
            res.set_header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
            res.set_header("Cache-Control", "max-age=60");
            if (req.get_header_value("If-None-Match") == "\"v1\"") {
                ++conditional;
                res.status = 304;
                return;
            }
            res.set_content("fresh page", "text/plain");
        });
        server.server().Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            res.status = std::stoi(req.matches[1]);
            res.set_content("status body", "text/plain");
        });
        server.server().Get("/nostore", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            res.set_header("Cache-Control", req.get_param_value("cc"));
            res.set_content("secret", "text/plain");
        });
        server.start();
    }
};

struct CacheHarness : RequestHarness {
    TempDir dir;
    std::shared_ptr<DownloadCache> cache = std::make_shared<DownloadCache>();
    CacheHarness() { EXPECT_FALSE(cache->setStoragePath((dir / "cache").string())); }

    std::shared_ptr<HTTPRequest> fetch(const std::string& url, int policy = 0) {
        recorder = std::make_shared<Recorder>();
        auto r = make(url);
        r->setDownloadCache(cache);
        r->setCachePolicy(policy);
        EXPECT_TRUE(run(r));
        return r;
    }
    bool holds(const std::string& url) {
        HeaderMap headers;
        return cache->cachedResponseHeadersForURL(*foundation::Url::parse(url), headers);
    }
};

}  // namespace

TEST(DownloadCacheRequest, OnlyAnswersTheServerLetsKeepAreKept) {
    CacheHarness h;
    CacheServer s;
    struct Case {
        std::string path;
        int policy;
        bool kept;
    };
    const Case cases[] = {
        {"/status/200", 0, true},
        {"/status/301", 0, true},   // a redirect answer is kept too
        {"/status/404", 0, false},
        {"/status/500", 0, false},
        {"/status/200?again", kCachePolicyDoNotWriteToCache, false},
        {"/nostore?cc=no-store", 0, false},
        {"/nostore?cc=no-cache", 0, false},
        {"/nostore?cc=private,%20no-cache", 0, true},   // only the exact values forbid it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = h.fetch(s.server.url(c.path), c.policy);
        EXPECT_EQ(h.recorder->finished, 1);
        EXPECT_EQ(h.holds(s.server.url(c.path)), c.kept);
    }
    h.cache->setShouldRespectCacheControlHeaders(false);
    h.fetch(s.server.url("/nostore?cc=no-store&ignored"));
    EXPECT_TRUE(h.holds(s.server.url("/nostore?cc=no-store&ignored")));
}

TEST(DownloadCacheRequest, PolicyBitsDecideWhetherTheServerIsAsked) {
    struct Case {
        const char* name;
        int policy;
        double ageSeconds;   // how old the entry is when asked
        int wantHits;
        int wantConditional;
        bool wantFromCache;
    };
    const Case cases[] = {
        {"current entry", kCachePolicyAskServerIfModifiedWhenStale, 0, 0, 0, true},
        {"stale entry asks whether it changed", kCachePolicyAskServerIfModifiedWhenStale, 120, 1, 1, true},
        {"always asks whether it changed", kCachePolicyAskServerIfModified, 0, 1, 1, true},
        {"never read", kCachePolicyDoNotReadFromCache, 0, 1, 0, false},
        {"any entry, however old", kCachePolicyOnlyLoadIfNotCached, 120, 0, 0, true},
        {"never load", kCachePolicyDontLoad, 120, 0, 0, true},
        {"only when the load fails", kCachePolicyFallbackToCacheIfLoadFails, 0, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CacheHarness h;
        CacheServer s;
        h.fetch(s.server.url("/page"));
        ASSERT_TRUE(h.holds(s.server.url("/page")));
        s.hits = 0;
        advanceAndSettle(c.ageSeconds);
        auto r = h.fetch(s.server.url("/page"), c.policy);
        EXPECT_EQ(s.hits.load(), c.wantHits);
        EXPECT_EQ(s.conditional.load(), c.wantConditional);
        EXPECT_EQ(r->didUseCachedResponse(), c.wantFromCache);
        EXPECT_EQ(r->responseStatusCode(), 200);
        EXPECT_EQ(r->responseString(), "fresh page");
        // An answer taken from the cache leaves no connection running behind the finished request.
        EXPECT_FALSE(HTTPRequest::isNetworkInUse());
    }
}

TEST(DownloadCacheRequest, AnEntryStandsInWhenTheServerCannotBeReached) {
    CacheHarness h;
    const std::string gone = "http://127.0.0.1:9/page";   // nothing listens on the discard port
    const std::string body = "kept page";
    h.cache->storeResponse({*foundation::Url::parse(gone), 200, {{"Content-Type", "text/plain"}},
                            Bytes(body.begin(), body.end()), {}, std::nullopt, 1});
    auto failed = h.fetch(gone, kCachePolicyAskServerIfModifiedWhenStale);
    EXPECT_EQ(failed->error()->code, 1);
    auto fallback = h.fetch(gone, kCachePolicyAskServerIfModifiedWhenStale | kCachePolicyFallbackToCacheIfLoadFails);
    EXPECT_EQ(h.recorder->finished, 1);
    EXPECT_TRUE(fallback->didUseCachedResponse());
    EXPECT_EQ(fallback->responseString(), body);

    // Never loading, with nothing kept, finishes with nothing rather than waiting for ever.
    auto nothing = h.fetch("http://127.0.0.1:9/other", kCachePolicyDontLoad);
    EXPECT_EQ(h.recorder->finished, 1);
    EXPECT_FALSE(nothing->responseData().has_value());
}

namespace {

// Keeps an answer only once the test lets it: the step that ends the request waits in it, on the
// request thread, while the test looks at what the main thread has heard.
struct HeldCache : DownloadCache {
    std::atomic<bool> storing{false};
    std::atomic<bool> letGo{false};
    void storeResponseForRequest(HTTPRequest& request, double maxAge) override {
        storing = true;
        testkit::pollUntil([this] { return letGo.load(); });
        DownloadCache::storeResponseForRequest(request, maxAge);
    }
};

}  // namespace

// The reports of a step reach the main thread as the step ends, not while it still works: the
// progress that the last bytes make is told after the answer is kept.
TEST(DownloadCacheRequest, TheEndOfALoadIsToldOnceItsStepHasKeptTheAnswer) {
    CacheHarness h;
    CacheServer s;
    auto cache = std::make_shared<HeldCache>();
    EXPECT_FALSE(cache->setStoragePath((h.dir / "held").string()));
    int progressTold = 0;
    auto r = h.make(s.server.url("/page"));
    r->setDownloadCache(cache);
    r->setShowAccurateProgress(false);   // one report, from the step that ends the load
    r->setBytesReceivedBlock([&](uint64_t, uint64_t) { ++progressTold; });
    r->startAsynchronous();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return cache->storing.load(); }));
    h.main.loop().runUntilIdle();
    EXPECT_EQ(progressTold, 0) << "told while its step was still keeping the answer";
    cache->letGo = true;
    ASSERT_TRUE(h.waitForEnd());
    EXPECT_EQ(progressTold, 1);
    EXPECT_EQ(h.recorder->finished, 1);
    HeaderMap kept;
    EXPECT_TRUE(cache->cachedResponseHeadersForURL(*foundation::Url::parse(s.server.url("/page")), kept));
}
