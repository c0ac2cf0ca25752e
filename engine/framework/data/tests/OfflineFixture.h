// An offline loader over scratch folders with the stand-in map server as its host and the
// town's city file on offer there; the main queue the test thread drains and the data
// messages it delivered.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "QueryTestSupport.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/offline/BVMDDataVMP.h"
#include "map_server/CityFile.h"
#include "map_server/ConfigDocuments.h"

namespace datatest {

// The town's city file at a data version.
inline const std::string& TownFile(uint32_t dataVersion = 1) {
    static const std::string first = map_server::writeCityFile(map_server::CityGenerator(1, 1));
    static const std::string second = map_server::writeCityFile(map_server::CityGenerator(1, 2));
    return dataVersion == 1 ? first : second;
}

class OfflineFixture : public testing::Test {
protected:
    static constexpr int32_t kTown = map_server::kTownId;

    void SetUp() override {
        ASSERT_TRUE(QueryEngineStarted());
        saved_ = _tavin_framework::CBVDBUrlComposer::GetServerHosts();
        StartServer({});
    }
    void TearDown() override { _tavin_framework::CBVDBUrlComposer::SetServerHosts(saved_); }

    // A server of these options in place of the one running, made the engine's host.
    void StartServer(const map_server::MapServerOptions& options) {
        server_.reset();
        std::string error;
        server_ = map_server::MapServer::start(options, error);
        ASSERT_TRUE(server_) << error;
        server_->setCityFile(kTown, TownFile());
        _tavin_framework::tagMapServerHosts hosts;
        hosts.vectorMap = _tavin_vi::CVString(server_->baseUrl().c_str());
        _tavin_framework::CBVDBUrlComposer::SetServerHosts(hosts);
    }

    // The configuration and the loader over the folders; the loader's clock is the test's.
    int Start() {
        if (!config_.Init(dirs_.Dir("cfg"), dirs_.Dir("sty"), dirs_.Dir("vmp"), dirs_.Dir("tmp"))) return 0;
        loader_.SetTickSource([this] { return tick_.load(); });
        return loader_.Init(dirs_.Dir("vmp"), dirs_.Dir("import"), &config_, &buffer_, 16);
    }
    // Started, with the update check's downloads in place (the city directory among them).
    void StartSettled() {
        ASSERT_EQ(Start(), 1);
        ASSERT_TRUE(queue_.RunUntil([&] { return messages_.Count(13) > 0; }));
    }

    int Command(int id, int32_t value) { return loader_.Command(id, &value, nullptr); }
    int Command(int id, int32_t first, int32_t second) {
        int32_t pair[2] = {first, second};
        return loader_.Command(id, pair, nullptr);
    }
    // A copy of the city's record (a default record when there is none).
    _tavin_framework::CBVDCUserdatRecord City(int32_t id = kTown) {
        _tavin_framework::CBVDCUserdatRecord record;
        loader_.Command(_tavin_framework::CBVMDDataVMP::kOfflineRecord, &id, &record);
        return record;
    }

    bool Got(int64_t subCode, int64_t lparam) const {
        for (const auto& m : messages_.received)
            if (m.first == subCode && m.second == lparam) return true;
        return false;
    }
    bool WaitFor(int64_t subCode, int64_t lparam) {
        return queue_.RunUntil([&] { return Got(subCode, lparam); });
    }
    // The city's progress reports so far, in percent.
    std::vector<int> Progress(int32_t id = kTown) const {
        std::vector<int> percents;
        for (const auto& m : messages_.received)
            if (m.first == 8 && (uint32_t(m.second) >> 16) == uint32_t(id)) percents.push_back(int(m.second & 0xFFFF));
        return percents;
    }
    // Holds the town's file reply at offset, adds the town and waits until the loader has
    // every byte before the hold (progress reports on every change). With the reply paced in
    // pieces of kPiece bytes (over 1 % of the file) and offset at a piece's end, the last
    // report before the hold comes only with its last byte.
    static constexpr size_t kPiece = 4096;
    void AddHeldAt(size_t offset) {
        ASSERT_EQ(offset % kPiece, 0u);
        ASSERT_GT(kPiece * 100, TownFile().size());
        server_->setPacing(kPiece, 0);
        messages_.received.clear();
        ASSERT_EQ(Command(_tavin_framework::CBVMDDataVMP::kProgressInterval, 0), 1);
        server_->holdCityFile(offset);
        ASSERT_EQ(Command(_tavin_framework::CBVMDDataVMP::kAddCities, kTown), 1);
        ASSERT_TRUE(server_->waitForHeldReply());
        const int percent = int(uint64_t(offset) * 100 / TownFile().size());
        ASSERT_TRUE(queue_.RunUntil([&] { return !Progress().empty() && Progress().back() == percent; }));
    }

    std::string Read(const std::string& name) const {
        std::ifstream in(dirs_.Path() / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((dirs_.Path() / name).parent_path());
        std::ofstream(dirs_.Path() / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    bool Has(const std::string& name) const { return std::filesystem::exists(dirs_.Path() / name); }
    // Where the requests of a query type the server received began their byte ranges (the
    // engine's client asks in blocks, "bytes=<start>-<end>").
    std::vector<std::string> RangeStarts(const std::string& queryType) const {
        std::vector<std::string> starts;
        for (const auto& r : server_->receivedRequests()) {
            const auto qt = r.params.find("qt");
            if (queryType.size() && (qt == r.params.end() || qt->second != queryType)) continue;
            const auto range = r.headers.find("range");
            const std::string text = range == r.headers.end() ? "" : range->second;
            starts.push_back(text.rfind("bytes=", 0) == 0 ? text.substr(6, text.find('-') - 6) : text);
        }
        return starts;
    }

    ScratchDir dirs_{"offline"};
    MainQueue queue_;
    DataMessages messages_;
    std::unique_ptr<map_server::MapServer> server_;
    _tavin_framework::tagMapServerHosts saved_;
    _tavin_framework::CBVDCConfig config_;
    _tavin_vi::CVBuffer buffer_;
    std::atomic<uint32_t> tick_{1000};
    _tavin_framework::CBVMDDataVMP loader_;
};

}  // namespace datatest
