/*
 * Serves a generated city's map data over HTTP. Each GET passes through a range-support wrapper
 * into handle. handle records the request, copies the pacing under the lock and asks answer for a
 * Reply. answer unwraps qt=rg proxy requests, then tries registered handlers by query type, tile
 * replies, vector-map replies for /low/ and /high/, and traffic replies for /its.php, ending in
 * 404. The public MapServer methods change handlers, city files, pacing, heat map and traffic
 * while serving, under the shared mutex or the parts' own guards. A caller can arm the city-file
 * hold, wait until a reply parks at it and release it.
 */
#include "map_server/MapServer.h"

#include <cctype>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

#include "HttpRules.h"
#include "RequestTarget.h"
#include "TileReplies.h"
#include "TrafficReplies.h"
#include "VectorReplies.h"
#include "map_server/ConfigDocuments.h"
#include "stand_in/FileBytes.h"
#include "stand_in/ReplyBody.h"
#include "stand_in/StandInServer.h"

namespace map_server {
namespace {

// Bounds nested qt=rg unwrapping, so a url that names another proxy request stops with a 404 after
// 8 levels instead of recursing without end.
constexpr int kMaxProxyDepth = 8;
// Only the newest 2000 requests are kept; record drops the oldest first.
constexpr size_t kRequestsKept = 2000;

Reply notFound() { return {404, "text/plain", "not found\n"}; }

// UTF-8 JSON; gbkJson below differs only in its charset.
Reply json(std::string body) { return {200, "application/json; charset=utf-8", std::move(body)}; }

// The engine reads its records as code page 936 text.
Reply gbkJson(std::string body) { return {200, "application/json; charset=gbk", std::move(body)}; }

// One request per connection: the engine's client never keeps a connection.
stand_in::ServerLimits serverLimits() {
    stand_in::ServerLimits limits;
    limits.maxRequestsPerConnection = 1;
    return limits;
}

}  // namespace

class MapServer::Impl {
public:
    explicit Impl(const MapServerOptions& options)
        : options_(options), city_(options.seed, options.dataVersion), traffic_(options.seed, options.dataVersion),
          pacing_{options.chunkBytes, options.chunkPauseMs, nullptr, nullptr} {}

    bool start(std::string& error);
    void stop();

    int port_ = 0;
    MapServerOptions options_;
    CityGenerator city_;
    TileReplies tiles_{city_};  // guards itself
    // Handed to writeReply on every request; it keeps the last 8 values it made.
    RecentlyMade gzipForms_{8};  // guards itself
    TrafficService traffic_;
    mutable std::mutex mutex_;  // guards what follows
    std::map<std::string, QueryHandler> handlers_;
    // Values point to const strings, so a reply can keep its bytes while setCityFile swaps the
    // entry under the lock; the old string lives until its last holder lets go.
    std::map<int, std::shared_ptr<const std::string>> cityFiles_;
    // Stored with null pause and hold; handle copies it and fills both in for each request.
    Pacing pacing_;
    std::deque<ReceivedRequest> received_;
    // One hold shared by every reply that handle attaches it to.
    const std::shared_ptr<ReplyHold> cityFileHold_ = std::make_shared<ReplyHold>();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    ReceivedRequest record(const std::string& target, const httplib::Request& request, bool proxied);
    Reply answer(const ReceivedRequest& request, const httplib::Request& http, int depth);
    Reply answerVectorMap(const ReceivedRequest& request);
    // The offline city file of that city, null when there is none.
    std::shared_ptr<const std::string> cityFile(int cityId) const;
    // The file of that name in the files folder, else the one made here.
    Reply styleReply(const std::string& name, const std::function<std::string()>& made);

    stand_in::StandInServer server_{serverLimits()};
    // Makes stop run once, though both stop and the destructor call it.
    bool stopped_ = false;
};

// Serving starts only after bind gives a port above 0.
bool MapServer::Impl::start(std::string& error) {
    server_.Get(".*", stand_in::statingRangeSupport(
                          [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); }));
    port_ = server_.bind(options_.host, options_.port, error);
    if (port_ <= 0) return false;
    server_.startServing();
    return true;
}

void MapServer::Impl::stop() {
    if (stopped_) return;
    stopped_ = true;
    cityFileHold_->shutDown();
    server_.stopServing();
}

// Header names are lowercased so lookups ignore case; when two headers lowercase to the same name,
// the later one in request.headers wins. The copy is returned so callers need no lock.
ReceivedRequest MapServer::Impl::record(const std::string& target, const httplib::Request& request, bool proxied) {
    ReceivedRequest r;
    r.target = target;
    const auto [path, query] = splitTarget(target);
    r.path = path;
    r.params = parseQuery(query);
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        r.headers[lower] = value;
    }
    r.proxied = proxied;
    std::lock_guard hold(mutex_);
    if (received_.size() >= kRequestsKept) received_.pop_front();
    received_.push_back(r);
    return r;
}

// The pacing is copied under the lock, so a setPacing call during a reply does not change a reply
// already in flight.
void MapServer::Impl::handle(const httplib::Request& request, httplib::Response& response) {
    const ReceivedRequest r = record(request.target, request, false);
    Pacing pacing;
    {
        std::lock_guard hold(mutex_);
        pacing = pacing_;
    }
    // Pauses go through the server's wait, so stopping cuts a paced reply's pause short.
    pacing.pause = [this](int milliseconds) { return server_.waitUnlessStopping(milliseconds); };
    Reply reply = answer(r, request, 0);
    const auto qt = r.params.find("qt");
    // This reads the outer request's qt: a vCity reached through qt=rg gets the hold only if its
    // reply sets stopsAtHold.
    if (reply.stopsAtHold || (qt != r.params.end() && (qt->second == "vCity" || qt->second == "geovtra")))
        pacing.hold = cityFileHold_;
    writeReply(request, response, std::move(reply), pacing, gzipForms_);
}

// The handler is copied out and called after the lock is released, so it may call MapServer
// methods that take the mutex; a handler that returns nullopt falls through to the built-in
// replies.
Reply MapServer::Impl::answer(const ReceivedRequest& request, const httplib::Request& http, int depth) {
    const auto param = [&](const char* name) {
        const auto it = request.params.find(name);
        return it == request.params.end() ? std::string() : it->second;
    };
    // The range proxy: the url parameter is the real request, possibly proxied again.
    if (param("qt") == "rg") {
        const std::optional<std::string> inner = targetOfUrl(param("url"));
        if (!inner || depth >= kMaxProxyDepth) return notFound();
        return answer(record(*inner, http, true), http, depth + 1);
    }
    if (request.path == "/rchksdk.dat") return json(R"({"result":{"err_no":0}})");

    // qt wins; type is used when qt is absent or empty, so both ?type=x and ?qt=&type=x give x.
    const std::string queryType = !param("qt").empty() ? param("qt") : param("type");
    QueryHandler handler;
    {
        std::lock_guard hold(mutex_);
        if (const auto it = handlers_.find(queryType); it != handlers_.end()) handler = it->second;
    }
    if (handler)
        if (std::optional<Reply> reply = handler(request)) return *reply;
    if (std::optional<Reply> tiles = tiles_.answer(request)) return *tiles;
    if (request.path == "/low/" || request.path == "/high/") return answerVectorMap(request);
    if (request.path == "/its.php") return traffic_.answer(request);
    return notFound();
}

std::shared_ptr<const std::string> MapServer::Impl::cityFile(int cityId) const {
    std::lock_guard hold(mutex_);
    const auto file = cityFiles_.find(cityId);
    return file == cityFiles_.end() ? nullptr : file->second;
}

// Replies are made outside the lock: the city is only read, and a request held up behind another
// one's reply (a large batch, a style file read) would serve requests one at a time.
Reply MapServer::Impl::answerVectorMap(const ReceivedRequest& request) {
    const auto param = [&](const char* name) {
        const auto it = request.params.find(name);
        return it == request.params.end() ? std::string() : it->second;
    };
    const std::string qt = param("qt"), c = param("c");
    if (qt == "vUnit") return {200, "application/octet-stream", unitBatchReply(city_, c, param("v"))};
    if (qt == "vVer") {
        // The offline cities asked about that have files here.
        std::vector<OfflineFile> files;
        // Items that are not decimal become city 0 through decimalOrZero, so "131,abc" asks about
        // 131 and 0. Only ids with a file are listed.
        for (const std::string& item : splitList(c)) {
            const int cityId = int(decimalOrZero(item));
            if (const auto file = cityFile(cityId)) files.push_back({cityId, file->size()});
        }
        return json(versionDocument(city_.dataVersion(), options_.versions, files));
    }
    if (qt == "vCity") {
        std::shared_ptr<const std::string> file;
        // std::stoi takes a leading number ("131abc" gives 131) and throws on anything else or on
        // overflow; the throw leaves file null and gives a 404.
        try {
            file = cityFile(std::stoi(c));
        } catch (...) {
        }
        return file ? Reply{200, "application/octet-stream", *file} : notFound();
    }
    if (qt != "vFile") return notFound();
    const auto town = cityFile(kTownId);
    // The directory documents carry the town file's size, which is 0 while none is set.
    const size_t townFileSize = town ? town->size() : 0;
    if (c == "cityidx") return gbkJson(directoryDocument(city_, options_.versions.directory, false, townFileSize));
    if (c == "hotcity") return gbkJson(directoryDocument(city_, options_.versions.hotCities, true, townFileSize));
    if (c == "mstyle") return styleReply("mapstyle.sty", [] { return styleFile(102); });
    if (c == "istyle") return styleReply("trafficstyle.sty", [] { return styleFile(103); });
    if (c == "sstyle") return styleReply("satellitestyle.sty", [] { return styleFile(102); });
    if (c == "rsc") return styleReply("ResPack.rs", [this] { return resourcePack(options_.versions.resourcePack); });
    return notFound();
}

// An empty filesDir skips the disk. A file that cannot be read falls back to made(), which runs on
// every such request with nothing kept.
Reply MapServer::Impl::styleReply(const std::string& name, const std::function<std::string()>& made) {
    std::optional<std::string> bytes;
    if (!options_.filesDir.empty()) bytes = stand_in::readFileBytes(options_.filesDir + "/" + name);
    return {200, "application/octet-stream", bytes ? std::move(*bytes) : made()};
}

std::unique_ptr<MapServer> MapServer::start(const MapServerOptions& options, std::string& error) {
    auto impl = std::make_unique<Impl>(options);
    // A failed bind gives null, with the message left in error by bind.
    if (!impl->start(error)) return nullptr;
    return std::unique_ptr<MapServer>(new MapServer(std::move(impl)));
}

MapServer::MapServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MapServer::~MapServer() { stop(); }

int MapServer::port() const { return impl_->port_; }
std::string MapServer::baseUrl() const { return "http://" + impl_->options_.host + ":" + std::to_string(impl_->port_); }
const CityGenerator& MapServer::city() const { return impl_->city_; }
void MapServer::setHeatmap(const HeatmapSettings& settings) { impl_->tiles_.setHeatmap(settings); }

void MapServer::setHandler(const std::string& queryType, QueryHandler handler) {
    std::lock_guard hold(impl_->mutex_);
    impl_->handlers_[queryType] = std::move(handler);
}

void MapServer::setTraffic(const TrafficSettings& settings) { impl_->traffic_.configure(settings); }

// Replaces any earlier file for the city; replies already holding the old bytes keep them.
void MapServer::setCityFile(int cityId, std::string bytes) {
    std::lock_guard hold(impl_->mutex_);
    impl_->cityFiles_[cityId] = std::make_shared<const std::string>(std::move(bytes));
}

void MapServer::setPacing(size_t chunkBytes, int chunkPauseMs) {
    std::lock_guard hold(impl_->mutex_);
    impl_->pacing_ = {chunkBytes, chunkPauseMs, nullptr, nullptr};
}

// Arms the shared hold that handle gives to vCity, geovtra and stopsAtHold replies.
void MapServer::holdCityFile(size_t afterBytes) { impl_->cityFileHold_->arm(afterBytes); }

bool MapServer::waitForHeldReply(int patienceMs) {
    return impl_->cityFileHold_->waitUntilParked(std::chrono::milliseconds(patienceMs));
}

void MapServer::releaseHeldReply() { impl_->cityFileHold_->release(); }

// A copy taken under the lock, oldest request first.
std::vector<ReceivedRequest> MapServer::receivedRequests() const {
    std::lock_guard hold(impl_->mutex_);
    return {impl_->received_.begin(), impl_->received_.end()};
}

void MapServer::clearReceivedRequests() {
    std::lock_guard hold(impl_->mutex_);
    impl_->received_.clear();
}

void MapServer::stop() { impl_->stop(); }

}  // namespace map_server
