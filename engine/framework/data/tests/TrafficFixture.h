// The traffic query object over scratch folders, with the town's directory, a clock the test
// moves, and the stand-in map server on loopback as the host of vector data and traffic.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "QueryTestSupport.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/traffic/BVDETrafficQuery.h"
#include "framework/data/traffic/BVIDClock.h"
#include "framework/data/traffic/BVIDVersionMap.h"
#include "map_server/ConfigDocuments.h"

namespace datatest {

class ManualWallClock : public _tavin_framework::CBVIDClock {
public:
    uint32_t Now() const override { return now_; }
    void Set(uint32_t now) { now_ = now; }
    void Advance(uint32_t seconds) { now_ += seconds; }

private:
    std::atomic<uint32_t> now_{1700000000};
};

// Runs the main queue and looks again every few milliseconds until done() holds: the reply
// that makes it true arrives on the socket worker and posts nothing when it stores nothing.
inline bool PollUntil(MainQueue& queue, const std::function<bool()>& done, int ms = kPatienceMs) {
    return queue.PollUntil(done, ms);
}

// The requests of one query type the server received, as their decoded parameters.
inline std::vector<std::map<std::string, std::string>> Requests(const map_server::MapServer& server,
                                                                const std::string& qt) {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& r : server.receivedRequests())
        if (auto it = r.params.find("qt"); it != r.params.end() && it->second == qt) out.push_back(r.params);
    return out;
}

inline std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

// Tiles of a level around the town: columns x rows of the row's width, from (dx, dy) tiles
// off the tile holding the town's centre.
inline _tavin_vi::CVRect TownTiles(int level, int dx, int dy, int columns, int rows) {
    const int32_t w = _tavin_framework::BVDETrafficRowOf(level)->width;
    const int32_t left = (kTownX / w + dx) * w, bottom = (kTownY / w + dy) * w;
    return {left, bottom + w * rows, left + w * columns, bottom};
}

class TrafficFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QueryEngineStarted());
        _tavin_framework::CBVIDVersionMapRef()->Clear();
        std::string error;
        map_server::MapServerOptions options;
        server_ = map_server::MapServer::start(options, error);
        ASSERT_TRUE(server_) << error;
        settings_.clock = [this] { return int64_t(clock_.Now()); };
        server_->setTraffic(settings_);
        _tavin_framework::tagMapServerHosts hosts;
        hosts.vectorMap = hosts.traffic = _tavin_vi::CVString(server_->baseUrl().c_str());
        _tavin_framework::CBVDBUrlComposer::SetServerHosts(hosts);
        std::filesystem::create_directories(dirs_.Path() / "cfg");
        std::ofstream(dirs_.Path() / "cfg" / "DVDirectory.cfg", std::ios::binary)
            << map_server::directoryDocument(server_->city(), 1, false, 0);
        ASSERT_EQ(config_.Init(dirs_.Dir("cfg"), dirs_.Dir("style"), dirs_.Dir("vmp"), dirs_.Dir("tmp")), 1);
        query_.GetDataset().SetClock(&clock_);
        ASSERT_EQ(query_.Init(dirs_.Dir("cfg"), dirs_.Dir("vmp"), dirs_.Dir("tmp"), _tavin_vi::CVString(), &config_,
                              &buffer_, 10, 1, 2, 2000, 64 << 20),
                  1);
    }

    void TearDown() override { server_->stop(); }

    void Configure(const std::function<void(map_server::TrafficSettings&)>& change) {
        change(settings_);
        server_->setTraffic(settings_);
    }

    ScratchDir dirs_{"traffic"};
    MainQueue queue_;
    DataMessages messages_;
    ManualWallClock clock_;
    map_server::TrafficSettings settings_;
    std::unique_ptr<map_server::MapServer> server_;
    _tavin_framework::CBVDCConfig config_;
    _tavin_vi::CVBuffer buffer_;
    _tavin_framework::CBVDETrafficQuery query_;
};

}  // namespace datatest
