// The satellite and heat-map query objects over scratch folders, their configuration with
// the stand-in server's city directory, and the stand-in map server on loopback as every
// tile host, reached through its range proxy; the main queue the test thread drains, the
// data messages delivered, and a seconds clock the test moves.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QueryTestSupport.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/heatmap/BVDEHeatmapQuery.h"
#include "framework/data/satellite/BVDESatelliteQuery.h"
#include "map_server/ConfigDocuments.h"
#include "map_server/ImageTiles.h"

namespace datatest {

// The heat-map store's clock: seconds the test sets.
inline std::atomic<uint64_t>& TestSeconds() {
    static std::atomic<uint64_t> seconds{1700000000};
    return seconds;
}
inline uint64_t TestClock() { return TestSeconds().load(); }

// An upright view of columns x rows tiles of edge units from (left, bottom).
inline _tavin_vi::tagQuadrangle TileView(int32_t left, int32_t bottom, int columns, int rows, int32_t edge) {
    return ViewOf(_tavin_vi::CVRect(left, bottom + rows * edge, left + columns * edge, bottom));
}

// The byte range a request asked for ("" for the whole body).
inline std::string RangeOf(const map_server::ReceivedRequest& r) {
    const auto range = r.headers.find("range");
    return range == r.headers.end() ? std::string() : range->second;
}

// The tile requests of a query type ("rawsate", "heatmap") that reached the server through
// the proxy, in order; of a download in byte ranges only the request of its first block.
inline std::vector<map_server::ReceivedRequest> TileRequests(const map_server::MapServer& server,
                                                             const std::string& queryType) {
    std::vector<map_server::ReceivedRequest> out;
    for (const auto& r : server.receivedRequests()) {
        if (!r.proxied) continue;
        if (!RangeOf(r).empty() && RangeOf(r).rfind("bytes=0-", 0) != 0) continue;
        const auto qt = r.params.find("qt"), type = r.params.find("type");
        const std::string kind = qt != r.params.end() ? qt->second : type != r.params.end() ? type->second : "";
        if (kind == queryType) out.push_back(r);
    }
    return out;
}

inline std::vector<std::string> TileKeys(const _tavin_vi::CVArray<_tavin_framework::CBVDBID>& ids, int from, int to) {
    std::vector<std::string> keys;
    for (int i = from; i < to && i < ids.GetSize(); ++i) {
        _tavin_vi::CVString key;
        ids[i].GetTileKey(key);
        keys.push_back(Narrow(key));
    }
    return keys;
}

// Bytes from malloc, as commands 111 and 115 take them over.
inline _tavin_framework::tagBVDCDataBlockParam DataBlockOf(const std::string& bytes) {
    void* copy = std::malloc(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    return {copy, int32_t(bytes.size())};
}

class TileQueryFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QueryEngineStarted());
        server_ = StartMapServer(1);
        ASSERT_TRUE(server_);
        UseServerForTiles(*server_);
        std::filesystem::create_directories(dirs_.Path() / "cfg");
        std::ofstream(dirs_.Path() / "cfg" / "DVDirectory.cfg", std::ios::binary)
            << map_server::directoryDocument(server_->city(), 1, false, 0);
        ASSERT_EQ(config_.Init(dirs_.Dir("cfg"), dirs_.Dir("style"), dirs_.Dir("vmp"), dirs_.Dir("tmp")), 1);
        ASSERT_EQ(satellite_.Init(dirs_.Dir("cfg"), dirs_.Dir("vmp"), dirs_.Dir("tmp"), dirs_.Dir("past"), &config_,
                                  &buffer_, 0, 1, 2, 2000, 32 << 20),
                  1);
        ASSERT_EQ(heatmap_.Init(dirs_.Dir("cfg"), dirs_.Dir("vmp"), dirs_.Dir("tmp"), dirs_.Dir("past"), &config_,
                                &buffer_, 0, 1, 2, 2000, 32 << 20),
                  1);
        WarmUpRanges(*server_);
        // The tests count the requests that reach the server: on a loaded machine the stores'
        // 10 s time-out would ask again for tiles whose answer is merely slow.
        for (auto* client : {satellite_.GetDataset().GetStore().GetHttpClient(),
                             heatmap_.GetDataset().GetStore().GetHttpClient()})
            client->SetTimeOut(kPatienceMs);
        TestSeconds() = 1700000000;
        heatmap_.GetDataset().GetStore().SetClock(TestClock);
    }

    // One ranged request before the tests' requests meet on the server's threads: the HTTP
    // library reads Range headers with a pattern it makes on first use, in code the thread
    // checker cannot see into, so a first use on two threads at once reads as a race.
    static void WarmUpRanges(const map_server::MapServer& server) {
        httplib::Client client(server.baseUrl());
        client.Get("/heatmap/citylist", {{"Range", "bytes=0-1"}});
    }
    // Every tile host is the server, through its own range proxy.
    static void UseServerForTiles(const map_server::MapServer& server) {
        _tavin_framework::tagMapServerHosts hosts;
        hosts.vectorMap = hosts.satellite = hosts.heatmap = hosts.proxy = _tavin_vi::CVString(server.baseUrl().c_str());
        _tavin_framework::CBVDBUrlComposer::SetServerHosts(hosts);
    }

    // Runs the main queue and looks again every few milliseconds until done() holds (what
    // the server received, say); false when it does not within patience.
    bool PollUntil(const std::function<bool()>& done) { return queue_.PollUntil(done); }
    // Runs the main queue until n data messages of wparam arrived.
    bool WaitForMessages(int64_t wparam, int n) {
        return queue_.RunUntil([&] { return messages_.Count(wparam) >= n; });
    }
    // Runs the main queue until every tile is stored.
    template <class Query>
    bool WaitUntilStored(Query& query, const _tavin_vi::CVArray<_tavin_framework::CBVDBID>& ids) {
        return queue_.RunUntil([&] {
            for (int i = 0; i < ids.GetSize(); ++i)
                if (!query.GetDataset().GetStore().IsStored(ids[i])) return false;
            return true;
        });
    }

    ScratchDir dirs_{"tilequery"};
    MainQueue queue_;
    DataMessages messages_;
    std::unique_ptr<map_server::MapServer> server_;
    _tavin_framework::CBVDCConfig config_;
    _tavin_vi::CVBuffer buffer_;
    _tavin_framework::CBVDESatelliteQuery satellite_;
    _tavin_framework::CBVDEHeatmapQuery heatmap_;
};

}  // namespace datatest
