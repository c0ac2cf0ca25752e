// What the tests of the temporary store, the dataset and the query component (and the query
// benchmark) share besides the engine runner: scratch folders, the stand-in map server on
// loopback as the engine's host, and views over its synthetic city.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "support/EngineRunner.h"
#include "framework/data/common/BVDBRequestWatch.h"
#include "framework/data/id/BVDBID.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "map_server/MapServer.h"
#include "map_server/TrafficData.h"
#include "vi/vos/VGeometry.h"

namespace datatest {

// For the scope, the stores' request watches read a milliseconds clock the test moves.
class RequestWatchTestClock {
public:
    RequestWatchTestClock() { _tavin_framework::CBVDBRequestWatch::SetClock(Now); }
    ~RequestWatchTestClock() { _tavin_framework::CBVDBRequestWatch::SetClock(nullptr); }
    RequestWatchTestClock(const RequestWatchTestClock&) = delete;
    RequestWatchTestClock& operator=(const RequestWatchTestClock&) = delete;
    void Advance(uint32_t ms) { Ms() += ms; }

private:
    static std::atomic<uint32_t>& Ms() {
        static std::atomic<uint32_t> ms{0};
        return ms;
    }
    static uint32_t Now() { return Ms().load(); }
};

class ScratchDir {
public:
    explicit ScratchDir(const std::string& what) {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                (what + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // The folder (or a sub-folder) with a trailing "/", as the engine takes folders.
    _tavin_vi::CVString Dir(const std::string& sub = "") const {
        return _tavin_vi::CVString(((sub.empty() ? path_ : path_ / sub).string() + "/").c_str());
    }
    std::filesystem::path Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The stand-in map server, made the engine's vector-map host; null when it cannot start.
// It serves the style files and pack found in filesDir, else its own small ones.
inline std::unique_ptr<map_server::MapServer> StartMapServer(uint32_t dataVersion, const std::string& filesDir = "") {
    std::string error;
    map_server::MapServerOptions options;
    options.dataVersion = dataVersion;
    options.filesDir = filesDir;
    auto server = map_server::MapServer::start(options, error);
    if (!server) return nullptr;
    _tavin_framework::tagMapServerHosts hosts;
    hosts.vectorMap = _tavin_vi::CVString(server->baseUrl().c_str());
    _tavin_framework::CBVDBUrlComposer::SetServerHosts(hosts);
    return server;
}

// The unit requests the server received, each as its list of keys and its list of versions.
struct UnitRequest {
    std::vector<std::string> keys;
    std::vector<std::string> versions;
};
inline std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}
inline std::vector<UnitRequest> UnitRequests(const map_server::MapServer& server) {
    std::vector<UnitRequest> out;
    for (const auto& r : server.receivedRequests()) {
        const auto qt = r.params.find("qt");
        if (qt == r.params.end() || qt->second != "vUnit") continue;
        out.push_back({SplitList(r.params.at("c")), SplitList(r.params.at("v"))});
    }
    return out;
}

// The synthetic town's centre.
constexpr int32_t kTownX = 12959744, kTownY = 4825088;

// A screen of 1024 x 768 pixels at level over (x, y): one pixel is 2^(18 - level) units.
inline _tavin_vi::CVRect Screen(int level, int32_t x = kTownX, int32_t y = kTownY) {
    const int32_t unit = 1 << (18 - level), w = 512 * unit, h = 384 * unit;
    return {x - w, y + h, x + w, y - h};
}

// A view on the plane: the ground quadrangle of an upright screen over rect.
inline _tavin_vi::tagQuadrangle ViewOf(const _tavin_vi::CVRect& rect) {
    _tavin_vi::tagQuadrangle view;
    view.p0 = {rect.left, rect.bottom};
    view.p1 = {rect.left, rect.top};
    view.p2 = {rect.right, rect.bottom};
    view.p3 = {rect.right, rect.top};
    return view;
}

// The traffic tile of base level 17 (dx, dy) tiles off the one holding the town's centre.
inline map_server::TrafficTile TownTrafficTile(const map_server::TrafficGenerator& generator, int64_t dx = 0,
                                               int64_t dy = 0) {
    const int64_t w = map_server::trafficRowOfBase(17)->width;
    const map_server::Rect& town = generator.townBounds();
    return {17, (town.left + town.right) / 2 / w + dx, (town.bottom + town.top) / 2 / w + dy};
}

// The identifier a traffic query gives such a tile.
inline _tavin_framework::CBVDBID TrafficTileID(const map_server::TrafficTile& tile) {
    _tavin_framework::CBVDBID id;
    id.dataType = _tavin_framework::kBVDataTypeTraffic;
    id.baseLevel = int8_t(tile.baseLevel);
    id.coordLevel = 18;
    id.level = int8_t(tile.baseLevel);
    id.tileX = uint32_t(tile.x);
    id.tileY = uint32_t(tile.y);
    const map_server::Rect r = tile.rect();
    id.bound = {int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
    return id;
}

}  // namespace datatest
