#include "content_server/ContentServer.h"

#include "ApiQuery.h"
#include "Calls.h"
#include "Catalogue.h"
#include "FaultTable.h"
#include "LivePlaylist.h"
#include "ReplyWriter.h"
#include "StaticFiles.h"
#include "Store.h"
#include "stand_in/ReplyBody.h"
#include "stand_in/StandInServer.h"

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <deque>
#include <mutex>

namespace content_server {
namespace {

const char* const kJsonType = "application/json; charset=utf-8";
constexpr size_t kReceivedCallsKept = 1000;
constexpr size_t kBodyLimit = 1 << 20;
// Requests served at once; more wait for a thread. Far above what tests and the app send.
constexpr size_t kMaxServingThreads = 256;

stand_in::ServerLimits serverLimits() {
    stand_in::ServerLimits limits;
    limits.maxServingThreads = kMaxServingThreads;
    limits.keepAliveIdleMs = 2000;   // short, so idle clients are let go soon
    limits.maxBodyBytes = kBodyLimit;
    limits.methods = {"GET", "HEAD", "POST", "DELETE"};
    return limits;
}

int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "yyyy-MM-dd HH:mm" in China time to seconds since 1970; 0 when malformed.
int64_t parseChinaTime(const std::string& text) {
    std::tm parts{};
    if (!strptime(text.c_str(), "%Y-%m-%d %H:%M", &parts)) return 0;
    return static_cast<int64_t>(timegm(&parts)) - 8 * 3600;
}

enum class Seeding { Done, Misfit, Failed };

// The data set's users and comments go in whole or not at all: a start that fails half-way (a
// full disk) leaves no half seed that the next start would keep as the store's state.
Seeding seed(Store& store, const Catalogue& catalogue, int64_t now) {
    if (!store.isEmpty()) return Seeding::Done;   // an existing database keeps its state
    Seeding outcome = Seeding::Failed;
    const bool stored = store.whole([&] {
        for (const Json& user : catalogue.seedUsers()) {
            const Registration registered =
                store.registerUser(textField(user, "account"), textField(user, "passwordMd5"), textField(user, "email"),
                                   textField(user, "mobile"), now);
            if (registered == Registration::Taken) outcome = Seeding::Misfit;
            if (registered != Registration::Done) return false;
        }
        for (const Json& comment : catalogue.seedComments()) {
            const std::optional<User> author = store.findUser(textField(comment, "account"));
            if (!author) {
                outcome = Seeding::Misfit;
                return false;
            }
            const int64_t cmid = store.addComment(
                intField(comment, "resource").value_or(0), author->id, textField(comment, "content"),
                parseChinaTime(textField(comment, "time")), static_cast<int>(intField(comment, "state").value_or(1)),
                intField(comment, "upnum").value_or(0), textField(comment, "auditInfo"));
            if (cmid == 0) return false;
        }
        return true;
    });
    return stored ? Seeding::Done : outcome;
}

// "/hop/N/rest" -> N and "/rest".
std::optional<std::pair<int, std::string>> parseHop(std::string_view path) {
    path.remove_prefix(5);
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    int hops = 0;
    if (std::from_chars(path.data(), path.data() + slash, hops).ec != std::errc() || hops < 0) return std::nullopt;
    return std::pair{hops, std::string(path.substr(slash))};
}

}  // namespace

ContentServerOptions ContentServerOptions::forTests() {
    ContentServerOptions options;
    options.dataDir = CONTENT_SERVER_DATA_DIR;
    options.mediaDir = CONTENT_SERVER_MEDIA_DIR;
    return options;
}

class ContentServer::Impl {
public:
    Impl(const ContentServerOptions& options, std::unique_ptr<Store> store)
        : options_(options), store_(std::move(store)) {
        if (!options_.now) options_.now = systemNow;
    }

    bool start(std::string& error);
    void stop();

    int port_ = 0;
    std::string resourceBase_;   // "http://host:port"
    FaultTable faults_;
    Store& store() { return *store_; }

    mutable std::mutex callsMutex_;
    std::deque<ReceivedCall> calls_;

    void releaseDelays();

private:
    // Waits out a delay of a request that arrived at release round `arrival`: false when the
    // server stops meanwhile, true when the delay passed or a release came after its arrival.
    bool waitOutDelay(int milliseconds, uint64_t arrival);
    uint64_t releaseRound();

    void handle(const httplib::Request& request, httplib::Response& response);
    void serve(const httplib::Request& request, httplib::Response& response, const std::string& path,
               const std::string& query, bool withFaults);
    void record(const httplib::Request& request, const ApiQuery& query);
    Reply answerApi(const std::string& query);
    Reply answerFile(const std::string& path);
    void control(const httplib::Request& request, httplib::Response& response, const std::string& path);

    ContentServerOptions options_;
    std::unique_ptr<Store> store_;
    std::optional<Catalogue> catalogue_;
    std::optional<Calls> callHandler_;
    std::optional<LivePlaylist> live_;   // none when the media has no live channel
    stand_in::StandInServer server_{serverLimits()};

    std::mutex delaysMutex_;
    std::condition_variable delaysChanged_;
    uint64_t releases_ = 0;
    bool stopping_ = false;
};

bool ContentServer::Impl::start(std::string& error) {
    // Read the data set and seed the store before taking a port, so a bad data set leaves nothing
    // open; the catalogue is read again once the port, and so the base of its links, is known.
    const std::optional<Catalogue> draft = Catalogue::load(options_.dataDir, "http://" + options_.host, error);
    if (!draft) return false;
    switch (seed(*store_, *draft, options_.now())) {
    case Seeding::Done: break;
    case Seeding::Misfit:
        error = "the seed users and comments of " + options_.dataDir + " do not fit together";
        return false;
    case Seeding::Failed:
        error = "cannot store the seed users and comments in " + (options_.dbPath.empty() ? ":memory:" : options_.dbPath);
        return false;
    }
    port_ = server_.bind(options_.host, options_.port, error);
    if (port_ <= 0) return false;
    resourceBase_ = "http://" + options_.host + ":" + std::to_string(port_);
    catalogue_ = Catalogue::load(options_.dataDir, resourceBase_, error);
    if (!catalogue_) return false;
    callHandler_.emplace(*catalogue_, *store_, options_.now, options_.tokenLifetimeSeconds);
    live_ = LivePlaylist::load(std::filesystem::path(options_.mediaDir) / "live" / "all.m3u8", options_.now());

    // Requests reach the handler whole (the shared layer reads each announced body and refuses
    // broken or over-long ones), so a call never runs on half a request. The app posts with an
    // empty body and no Content-Length.
    const auto handler = stand_in::statingRangeSupport([this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    });
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Delete(".*", handler);
    server_.startServing();
    return true;
}

void ContentServer::Impl::stop() {
    {
        std::lock_guard lock(delaysMutex_);
        stopping_ = true;
    }
    delaysChanged_.notify_all();
    server_.stopServing();
}

void ContentServer::Impl::releaseDelays() {
    {
        std::lock_guard lock(delaysMutex_);
        ++releases_;
    }
    delaysChanged_.notify_all();
}

uint64_t ContentServer::Impl::releaseRound() {
    std::lock_guard lock(delaysMutex_);
    return releases_;
}

bool ContentServer::Impl::waitOutDelay(int milliseconds, uint64_t arrival) {
    std::unique_lock lock(delaysMutex_);
    delaysChanged_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return stopping_ || releases_ != arrival; });
    return !stopping_;
}

void ContentServer::Impl::handle(const httplib::Request& request, httplib::Response& response) {
    // The query is read raw (the json parameter has its own rules); the path as the library decoded it.
    const std::string& target = request.target;
    const size_t mark = target.find('?');
    const std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
    const std::string& path = request.path;

    if (path.starts_with("/__control/")) return control(request, response, path);
    if (path.starts_with("/hop/")) {
        const auto hop = parseHop(path);
        if (!hop) return writeReply(request, response, errorPage(404));
        if (hop->first == 0) return serve(request, response, hop->second, query, false);
        std::string location = "/hop/" + std::to_string(hop->first - 1) + hop->second;
        if (!query.empty()) location += "?" + query;
        return response.set_redirect(location, 302);
    }
    // A HEAD asks for no reply, so it takes no fault: faults wear off by the replies they shape.
    serve(request, response, path, query, request.method != "HEAD");
}

void ContentServer::Impl::serve(const httplib::Request& request, httplib::Response& response,
                                const std::string& path, const std::string& query, bool withFaults) {
    const bool isApi = path == "/mobile.json";
    // A call's reply exists only by running it, and HEAD must change nothing: the head of a JSON
    // reply whose length is not known before.
    if (isApi && request.method == "HEAD") return writeHeadOfUnknownLength(response, kJsonType);
    // Taken before the call is logged: a release asked for once a test sees the call reaches it.
    const uint64_t arrival = releaseRound();
    std::string callKey;
    if (isApi) {
        std::string ignored;
        // Logged as it arrives, before any fault: a client test can see a call the server sits on.
        if (const auto parsed = parseApiQuery(query, ignored)) {
            callKey = std::to_string(parsed->call);
            record(request, *parsed);
        }
    }
    std::optional<Fault> fault = withFaults ? faults_.take(callKey, path) : std::nullopt;
    if (!fault) fault = Fault{};

    // A delay the server's stop cuts short ends in a drop: the reply it held back never comes.
    if (fault->delayMs > 0 && !waitOutDelay(fault->delayMs, arrival)) return dropConnection(request);
    if (fault->drop) return dropConnection(request);
    if (fault->redirectHops > 0) {
        std::string location = "/hop/" + std::to_string(fault->redirectHops - 1) + path;
        if (!query.empty()) location += "?" + query;
        return response.set_redirect(location, 302);
    }
    Reply reply;
    if (fault->httpStatus != 0) reply = errorPage(fault->httpStatus);
    else if (fault->notJson) reply = {200, "text/html; charset=utf-8", "<html><body><p>系统维护中，请稍后再试</p></body></html>\n"};
    else if (fault->emptyBody) reply = {200, kJsonType, ""};
    else reply = isApi ? answerApi(query) : answerFile(path);
    writeReply(request, response, std::move(reply),
               {fault->gzip, fault->reset, fault->trickleMs, [this](int ms) { return server_.waitUnlessStopping(ms); }});
}

void ContentServer::Impl::record(const httplib::Request& request, const ApiQuery& query) {
    ReceivedCall call{query.call, request.method, query.token, query.json, request.target};
    call.bodySize = request.body.size();
    call.announcedBody = request.has_header("Content-Length") || request.has_header("Transfer-Encoding");
    std::lock_guard lock(callsMutex_);
    calls_.push_back(std::move(call));
    if (calls_.size() > kReceivedCallsKept) calls_.pop_front();
}

Reply ContentServer::Impl::answerApi(const std::string& query) {
    std::string error;
    const std::optional<ApiQuery> parsed = parseApiQuery(query, error);
    if (!parsed) return {200, kJsonType, refusal(kStatusUnknownCall, error).dump()};
    return {200, kJsonType, callHandler_->answer(*parsed).dump()};
}

Reply ContentServer::Impl::answerFile(const std::string& path) {
    if (path == "/media/live/live.m3u8" && live_) return live_->replyAt(options_.now());
    const bool isMedia = path.starts_with("/media/");
    const std::filesystem::path root =
        isMedia ? std::filesystem::path(options_.mediaDir) : std::filesystem::path(options_.dataDir) / "files";
    const std::optional<std::filesystem::path> file = resolveInside(root, isMedia ? path.substr(7) : path);
    if (!file) return errorPage(404);
    std::optional<Reply> reply = isMedia ? fileReply(*file, {}) : fileReply(*file, resourceBase_);
    return reply ? std::move(*reply) : errorPage(404);
}

void ContentServer::Impl::control(const httplib::Request& request, httplib::Response& response,
                                  const std::string& path) {
    const std::string& requestBody = request.body;
    const auto answer = [&](int status, const Json& body) {
        writeReply(request, response, {status, kJsonType, body.dump()});
    };
    const Json body = Json::parse(requestBody.empty() ? "{}" : requestBody, nullptr, false);
    if (!body.is_object()) return answer(400, refusal(kStatusBadJson, "the body is not a JSON object"));

    if (path == "/__control/faults" && request.method == "POST") {
        std::string error;
        const std::string target = textField(body, "target");
        const std::optional<Fault> fault = parseFault(requestBody, error);
        if (target.empty() || !fault) return answer(400, refusal(kStatusRefused, target.empty() ? "no target" : error));
        faults_.set(target, *fault);
        return answer(200, {{"status", kStatusOk}});
    }
    if (path == "/__control/faults" && request.method == "DELETE") {
        faults_.clear();
        return answer(200, {{"status", kStatusOk}});
    }
    if (path == "/__control/review" && request.method == "POST") {
        const int state = static_cast<int>(intField(body, "state").value_or(1));
        switch (store_->reviewComment(intField(body, "cmid").value_or(0), state, textField(body, "auditInfo"))) {
        case CommentChange::Done: return answer(200, {{"status", kStatusOk}});
        case CommentChange::Failed: return answer(500, storeFailure());
        case CommentChange::Missing:
        case CommentChange::NotOwner: break;
        }
        return answer(404, refusal(kStatusRefused, "no such comment"));
    }
    if (path == "/__control/calls") {
        std::lock_guard lock(callsMutex_);
        if (request.method == "DELETE") {
            calls_.clear();
            return answer(200, {{"status", kStatusOk}});
        }
        Json list = Json::array();
        for (const ReceivedCall& call : calls_)
            list.push_back({{"call", call.call}, {"method", call.method}, {"token", call.token},
                            {"json", call.json}, {"target", call.target}, {"bodySize", call.bodySize},
                            {"announcedBody", call.announcedBody}});
        return answer(200, {{"status", kStatusOk}, {"calls", std::move(list)}});
    }
    answer(404, refusal(kStatusUnknownCall, "unknown control " + request.method + " " + path));
}

std::unique_ptr<ContentServer> ContentServer::start(const ContentServerOptions& options, std::string& error) {
    std::unique_ptr<Store> store = Store::open(options.dbPath, error);
    if (!store) return nullptr;
    auto impl = std::make_unique<Impl>(options, std::move(store));
    if (!impl->start(error)) return nullptr;
    return std::unique_ptr<ContentServer>(new ContentServer(std::move(impl)));
}

ContentServer::ContentServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ContentServer::~ContentServer() { stop(); }

int ContentServer::port() const { return impl_->port_; }

std::string ContentServer::baseUrl() const { return impl_->resourceBase_ + "/"; }

void ContentServer::setFault(const std::string& target, const Fault& fault) {
    if (const std::string conflict = faultConflict(fault); !conflict.empty()) {
        std::fprintf(stderr, "content server: the fault asked for %s cannot be had: %s\n", target.c_str(), conflict.c_str());
        std::abort();
    }
    impl_->faults_.set(target, fault);
}

void ContentServer::clearFaults() { impl_->faults_.clear(); }

bool ContentServer::reviewComment(int64_t cmid, int state, const std::string& auditInfo) {
    return impl_->store().reviewComment(cmid, state, auditInfo) == CommentChange::Done;
}

std::vector<ReceivedCall> ContentServer::receivedCalls() const {
    std::lock_guard lock(impl_->callsMutex_);
    return {impl_->calls_.begin(), impl_->calls_.end()};
}

void ContentServer::clearReceivedCalls() {
    std::lock_guard lock(impl_->callsMutex_);
    impl_->calls_.clear();
}

void ContentServer::releaseDelays() { impl_->releaseDelays(); }

void ContentServer::stop() { impl_->stop(); }

}  // namespace content_server
