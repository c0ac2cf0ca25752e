// The download cache on a full disk, a small file system of the test's own filled up: an answer
// that cannot be stored leaves the entry it replaced absent, never half old and half new, and is
// stored once there is room again.
#include <gtest/gtest.h>

#include <testkit/FullDiskRounds.h>
#include <testkit/SmallDisk.h>

#include <foundation/Url.h>

#include <memory>
#include <string>

#include "net/request/DownloadCache.h"

namespace net {
namespace full_disk {

// One page of 24 KB in the permanent store, its headers naming the round too.
class CacheWriter : public testkit::FullDiskWriter {
public:
    explicit CacheWriter(std::string folder) : folder_(std::move(folder)) { restart(); }

    bool write(int round) override {
        const std::string body = bodyOf(round);
        HeaderMap headers{{"Content-Type", "text/html"}, {"X-Round", std::to_string(round)}};
        cache_->storeResponse({url(), 200, headers, Bytes(body.begin(), body.end()), {}, std::nullopt, 1});
        // The cache reports nothing: it has stored what it serves.
        return served() == round;
    }
    bool retry(int round) override { return write(round); }
    int stored() override {
        restart();
        return served();
    }
    bool mayForget() const override { return true; }

private:
    static foundation::Url url() { return *foundation::Url::parse("http://127.0.0.1/page.html"); }
    static std::string bodyOf(int round) {
        std::string body = "<p>round " + std::to_string(round) + "</p>";
        body.resize(24 << 10, char('a' + round % 26));
        return body;
    }
    // The round of the entry it serves, whose headers and body agree.
    int served() {
        HeaderMap headers;
        const auto body = cache_->cachedResponseDataForURL(url());
        if (!body || !cache_->cachedResponseHeadersForURL(url(), headers)) return kNothing;
        const auto named = headers.find("X-Round");
        if (named == headers.end()) return kTorn;
        const int round = std::stoi(named->second);
        return std::string(body->begin(), body->end()) == bodyOf(round) ? round : kTorn;
    }
    void restart() {
        cache_ = std::make_unique<DownloadCache>();
        ASSERT_FALSE(cache_->setStoragePath(folder_));
    }

    std::string folder_;
    std::unique_ptr<DownloadCache> cache_;
};

TEST(DownloadCacheFullDisk, KeepsNoTornEntryAndStoresAgainOnceThereIsRoom) {
    testkit::SmallDisk disk;
    if (!disk.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk.whyNot();
    CacheWriter writer(disk.path() + "/cache");
    for (const std::string& fault : testkit::fullDiskFaults(disk, writer)) ADD_FAILURE() << fault;
}

}  // namespace full_disk
}  // namespace net
