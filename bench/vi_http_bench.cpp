// Engine HTTP client against libcurl on the same loopback server: a small GET (a new
// connection each time, as the engine's requests run), also from a client of the engine's
// pool (30 clients of 3 sockets registered with the worker, a byte-range GET as the map
// data asks), the lag from a late answer's sending to the moment the caller has it, and a
// 100 MB download into memory.
//
// The same work on both sides: the socket is read in pieces of at most 21504 bytes, the
// engine socket's receive buffer (its 200 KB is the client's body buffer and range block,
// not a read): curl by CURLOPT_BUFFERSIZE, whose default is 16 KB. The download is also
// timed with curl reading 200 KB at a time, for comparison only. Each side appends the
// body to a string whose pages were touched beforehand: a fresh 100 MB string would put
// 25,600 page faults into the first iteration of every run, a cost of neither client that
// made the figures swing with the iteration count. CPU times are the whole process's: the
// engine works on its worker thread while the caller waits, and the bench server's share
// is the same for both. Then each side's first small GET in a fresh process (the bench server
// started before; our client made before too, as the engine makes its clients at start, while
// curl's handle is made in the call, as for every curl request here), beside its later ones.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "FirstCall.h"
#include "HttpTestServer.h"
#include "RatioReporter.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/com/http/VHttpSocket.h"
#include "vi/vos/VGlobalInit.h"

namespace {

constexpr size_t kDownloadSize = 100u << 20;
constexpr long kReceivePiece = _tavin_vi::CVHttpSocket::kReceiveSize;
constexpr long kClientBuffer = 204800;
const std::string kSmallBody(100, 's');

using Clock = std::chrono::steady_clock;
// When the server last began to send a "/late" answer.
std::atomic<Clock::rep> g_lateSentAt{0};

// A plain HTTP/1.1 server: "/small" answers 100 bytes, "/late" the same 30 ms after the
// request (a server at work), "/big" 100 MB; one thread per connection, the connection
// closed after the answer. A "Range: bytes=0-..." request for a small answer gets all of
// it as a 206.
class BenchServer {
public:
    BenchServer() : big_(1 << 20, 'd') {
        listener_ = vitest::OpenLoopbackListener(128, &port_);
        std::thread([this] { AcceptLoop(); }).detach();  // lives as long as the program
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void AcceptLoop() {
        for (;;) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) std::thread([this, fd] { Serve(fd); }).detach();
        }
    }
    void Serve(int fd) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            request.append(buffer, size_t(n));
        }
        const bool big = request.rfind("GET /big ", 0) == 0;
        if (request.rfind("GET /late ", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            g_lateSentAt = Clock::now().time_since_epoch().count();
        }
        const size_t size = big ? kDownloadSize : kSmallBody.size();
        const bool ranged = !big && request.find("\r\nRange: bytes=0-") != std::string::npos;
        const std::string head = (ranged ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-" +
                                               std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n"
                                         : std::string("HTTP/1.1 200 OK\r\n")) +
                                 "Content-Length: " + std::to_string(size) + "\r\n\r\n";
        SendAll(fd, head.data(), head.size());
        if (!big) SendAll(fd, kSmallBody.data(), kSmallBody.size());
        for (size_t sent = 0; big && sent < size; sent += big_.size()) SendAll(fd, big_.data(), big_.size());
        shutdown(fd, SHUT_WR);
        while (recv(fd, buffer, sizeof(buffer), 0) > 0) {
        }
        close(fd);
    }
    static void SendAll(int fd, const char* data, size_t length) {
        while (length) {
            const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
            if (n <= 0) return;
            data += n;
            length -= size_t(n);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::string big_;
};

BenchServer& server() {
    static BenchServer* s = new BenchServer();
    return *s;
}

// Collects one request's body and signals its end.
class Collector : public _tavin_vi::CVHttpEventObserver {
public:
    int Update(_tavin_vi::CVHttpClient*, int event, void* data, int length, const _tavin_vi::tagHttpEventInfo&) override {
        if (event == _tavin_vi::kVHttpEventData) body.append(static_cast<const char*>(data), size_t(length));
        if (event == _tavin_vi::kVHttpEventComplete || (event >= 1004 && event <= 1016)) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                ok_ = event == _tavin_vi::kVHttpEventComplete;
                done_ = true;
            }
            changed_.notify_all();  // after the unlock: the woken caller does not wait for it
        }
        return 0;
    }
    bool Run(_tavin_vi::CVHttpClient& client, const std::string& url) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_ = ok_ = false;
        }
        body.clear();
        if (!client.RequestGet(_tavin_vi::CVString(url.c_str()), ++id_, 0, 1)) return false;
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return done_; });
        return ok_;
    }
    std::string body;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
    bool ok_ = false;
    int id_ = 0;
};

// Room for size bytes in pages already mapped, so appending faults no page in.
void prepareBody(std::string& body, size_t size) {
    body.assign(size, '\0');
    body.clear();
}

size_t appendTo(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// answeredAt, when given, receives the moment the caller has the whole answer (before
// the handle is cleaned up), as Collector::Run's return is for ours.
bool curlGet(const std::string& url, std::string& body, Clock::time_point* answeredAt = nullptr,
             long readSize = kReceivePiece) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, readSize);
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    if (answeredAt) *answeredAt = Clock::now();
    curl_easy_cleanup(curl);
    return ok;
}

void Ours(benchmark::State& state, _tavin_vi::CVHttpClient& client, const char* path, size_t size) {
    client.SetTimeOut(60000);
    Collector collector;
    prepareBody(collector.body, size);
    client.AttachHttpEventObserver(&collector);
    const std::string url = server().Url(path);
    for (auto _ : state) {
        const bool ok = collector.Run(client, url);
        if (!ok || collector.body.size() != size) state.SkipWithError("request failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
    client.DetachHttpEventObserver(&collector);
}

// A client of its own with one socket.
void OursAlone(benchmark::State& state, const char* path, size_t size) {
    _tavin_vi::CVHttpClient client;
    client.Init(1, 204800);
    Ours(state, client, path, size);
    client.UnInit();
}

void Curl(benchmark::State& state, const char* path, size_t size, long readSize = kReceivePiece) {
    const std::string url = server().Url(path);
    std::string body;
    prepareBody(body, size);
    for (auto _ : state) {
        body.clear();
        if (!curlGet(url, body, nullptr, readSize) || body.size() != size) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}

// Seconds from the server's sending of a late answer to the moment the calling thread has
// it: for both clients, when their request call returns with the body.
double lateLag(Clock::time_point answeredAt) {
    return std::chrono::duration<double>(answeredAt.time_since_epoch() - Clock::duration(g_lateSentAt.load())).count();
}

void lateAnswerOurs(benchmark::State& state) {
    _tavin_vi::CVHttpClient client;
    client.Init(1, 204800);
    Collector collector;
    client.AttachHttpEventObserver(&collector);
    const std::string url = server().Url("/late");
    for (auto _ : state) {
        const bool ok = collector.Run(client, url);
        const Clock::time_point answeredAt = Clock::now();
        if (!ok) state.SkipWithError("request failed");
        state.SetIterationTime(lateLag(answeredAt));
    }
    client.UnInit();
}

void lateAnswerCurl(benchmark::State& state) {
    const std::string url = server().Url("/late");
    std::string body;
    for (auto _ : state) {
        body.clear();
        Clock::time_point answeredAt;
        if (!curlGet(url, body, &answeredAt)) state.SkipWithError("curl failed");
        state.SetIterationTime(lateLag(answeredAt));
    }
}

void smallGetOurs(benchmark::State& state) { OursAlone(state, "/small", kSmallBody.size()); }
void smallGetPooledOurs(benchmark::State& state) {
    auto* pool = _tavin_framework::CVHttpClientPool::GetInstance();
    _tavin_vi::CVHttpClient* client = pool->GetHttpClient();
    Ours(state, *client, "/small", kSmallBody.size());
    pool->ReleaseHttpClient(client);
}
void smallGetCurl(benchmark::State& state) { Curl(state, "/small", kSmallBody.size()); }
void downloadOurs(benchmark::State& state) { OursAlone(state, "/big", kDownloadSize); }
void downloadCurl(benchmark::State& state) { Curl(state, "/big", kDownloadSize); }
void downloadCurlLargeReads(benchmark::State& state) { Curl(state, "/big", kDownloadSize, kClientBuffer); }

}  // namespace

BENCHMARK(smallGetOurs)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(smallGetPooledOurs)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(smallGetCurl)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
// Each iteration waits the server's 30 ms; the lag, not the wait, is timed.
BENCHMARK(lateAnswerOurs)->Unit(benchmark::kMicrosecond)->UseManualTime()->MeasureProcessCPUTime()->Iterations(100);
BENCHMARK(lateAnswerCurl)->Unit(benchmark::kMicrosecond)->UseManualTime()->MeasureProcessCPUTime()->Iterations(100);
BENCHMARK(downloadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(downloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(downloadCurlLargeReads)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The first small GET: ours from a client made as the application makes one, the peer's from
// a fresh handle as every curl request here.
struct FirstGet {
    _tavin_vi::CVHttpClient client;
    Collector collector;
    std::string body;
};
FirstGet* g_first = nullptr;

const std::vector<firstcall::Path> kFirstCalls = {
    {"get-ours",
     [](const std::string&) {
         server();
         g_first = new FirstGet;
         g_first->client.Init(1, 204800);
         g_first->client.SetTimeOut(60000);
         g_first->client.AttachHttpEventObserver(&g_first->collector);
     },
     [] {
         if (!g_first->collector.Run(g_first->client, server().Url("/small"))) std::abort();
     }},
    {"get-peer",
     [](const std::string&) {
         server();
         g_first = new FirstGet;
     },
     [] {
         g_first->body.clear();
         if (!curlGet(server().Url("/small"), g_first->body)) std::abort();
     }},
};

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    _tavin_vi::V_GlobalInit();
    _tavin_vi::CVHttpClient::GlobalInit();
    if (const std::optional<int> code = firstcall::RunIfAsked(argc, argv, kFirstCalls)) return *code;
    server();
    std::printf("Both clients read the socket in pieces of at most %ld bytes (the engine socket's receive size; curl\n"
                "by CURLOPT_BUFFERSIZE) into bodies in memory touched beforehand; the download is also timed with curl\n"
                "reading %ld bytes at a time, for comparison only. CPU: the whole process, the bench server included.\n",
                kReceivePiece, kClientBuffer);
    benchmark::Initialize(&argc, argv);
    // The clock options put "/process_time/real_time" (or ".../manual_time") into the run names.
    RatioReporter reporter({{"small GET latency", "smallGetOurs/process_time/real_time", "smallGetCurl/process_time/real_time"},
                            {"small GET latency, pooled client", "smallGetPooledOurs/process_time/real_time",
                             "smallGetCurl/process_time/real_time"},
                            {"late answer in the caller's hands", "lateAnswerOurs/iterations:100/process_time/manual_time",
                             "lateAnswerCurl/iterations:100/process_time/manual_time"},
                            {"100 MB download time", "downloadOurs/process_time/real_time",
                             "downloadCurl/process_time/real_time"},
                            {"100 MB download, curl reading 200 KB", "downloadOurs/process_time/real_time",
                             "downloadCurlLargeReads/process_time/real_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    firstcall::Report({{"small GET", "get-ours", "get-peer"}});
    _tavin_vi::CVHttpClient::GlobalUnInit();
    curl_global_cleanup();
    return 0;
}
