// Stand-in map data server on loopback, for engine tests and the demo: vector-map units in
// batch replies, version and configuration documents, offline city files, the range proxy
// and the network probe, over the synthetic city of CityGenerator.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <testkit/Patience.h>

#include "map_server/CityGenerator.h"
#include "map_server/TrafficData.h"

namespace map_server {

// Versions the server announces in its version reply.
struct ServerVersions {
    uint32_t note = 1;
    uint32_t mapStyle = 1;
    uint32_t trafficStyle = 1;
    uint32_t satelliteStyle = 1;
    uint32_t directory = 1;
    uint32_t hotCities = 1;
    uint32_t resourcePack = 1;
    double date = 1700000000;
};

// A request as it arrived (the outer one of a proxied request is logged too).
struct ReceivedRequest {
    std::string target;                          // raw, as the client escaped it
    std::string path;
    std::map<std::string, std::string> params;   // the query, percent-decoded
    std::map<std::string, std::string> headers;  // names lower-case
    bool proxied = false;                        // reached through the range proxy
};

// What a route answers before the HTTP rules (ranges, gzip, pacing) apply.
struct Reply {
    Reply() = default;
    Reply(int status_, std::string contentType_, std::string body_)
        : status(status_), contentType(std::move(contentType_)), body(std::move(body_)) {}

    int status = 200;
    std::string contentType = "application/octet-stream";
    std::string body;
    // "CheckCode" response header: the given text, or the MD5 hex of the whole body.
    std::optional<std::string> checkCode;
    bool checkCodeOfBody = false;
    // Answer the whole body even to a ranged request, as a server without ranges does.
    bool ignoreRanges = false;
    // Stop at the point holdCityFile arms, as city file replies do (a test's reply).
    bool stopsAtHold = false;
    // More response headers, sent as given (a test's odd Content-Range, say).
    std::vector<std::pair<std::string, std::string>> headers;
};

// A test's answer to one query type ("qt" or "type" value); nullopt lets the server answer.
using QueryHandler = std::function<std::optional<Reply>(const ReceivedRequest&)>;

// The heat map the server answers with: the data version and tile lifetime (seconds) its
// packages carry, the version of its city list ("/heatmap/citylist"), and whether its tile
// replies come whole to ranged requests, as from a server without byte ranges.
struct HeatmapSettings {
    uint32_t version = 1;
    uint32_t lifetime = 3600;
    uint32_t cityListVersion = 1;
    bool ignoreRanges = false;
};

struct MapServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                // 0: a free port
    uint32_t seed = 1;
    uint32_t dataVersion = 1;    // v_dat, and the city's state
    ServerVersions versions;
    std::string filesDir;        // style files and the resource pack, served when present
    size_t chunkBytes = 0;       // write bodies in pieces of this size (0: whole)
    int chunkPauseMs = 0;        // and wait this long between pieces
};

// A running server; every method is thread-safe. Each reply closes its connection.
class MapServer {
public:
    static std::unique_ptr<MapServer> start(const MapServerOptions& options, std::string& error);
    ~MapServer();
    MapServer(const MapServer&) = delete;
    MapServer& operator=(const MapServer&) = delete;

    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:PORT", the host of every engine base
    const CityGenerator& city() const;
    void setHeatmap(const HeatmapSettings& settings);

    void setHandler(const std::string& queryType, QueryHandler handler);
    // How "/its.php" answers traffic tiles, events and offline traffic files.
    void setTraffic(const TrafficSettings& settings);
    // The offline city file "vCity&c=<id>" downloads.
    void setCityFile(int cityId, std::string bytes);
    void setPacing(size_t chunkBytes, int chunkPauseMs);
    // The next city file reply (an offline city or offline traffic file, or a test's reply
    // that stopsAtHold) stops after this many body bytes until released, so a test can act
    // while a download is in flight at a known point.
    void holdCityFile(size_t afterBytes);
    // Waits until a city file reply stands at the hold: false when none does within patience.
    bool waitForHeldReply(int patienceMs = testkit::milliseconds());
    void releaseHeldReply();

    std::vector<ReceivedRequest> receivedRequests() const;
    void clearReceivedRequests();

    void stop();

    class Impl;

private:
    explicit MapServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace map_server
