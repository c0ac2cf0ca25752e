// HTTP client: the request library against libcurl on the same loopback
// server: a small POST (a new connection each time, as the application's
// requests run) and a 100 MB download into memory. Both sides reserve the
// body by its Content-Length before the first bytes land, so the download
// compares the transfer and not two ways of growing a string, and both read the
// socket in 256 KB pieces for a body that large: curl by CURLOPT_BUFFERSIZE (its
// default is 16 KB). And a 200 MB chunked reply, timed from the queueing of the request until the
// main loop has delivered its completion, the loop turning meanwhile; its counter gives how long
// the main thread waited on a request's accessor while the body came in (the progress reports ask
// the request for its queue and delegates while the request thread reads and copies the body).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <foundation/MainLoop.h>

#include <algorithm>
#include <memory>
#include <string>

#include "LoopbackServer.h"
#include "RatioReporter.h"
#include "StepTimes.h"
#include "net/request/HTTPRequest.h"

namespace {

constexpr size_t kDownloadSize = 100u << 20;
constexpr size_t kChunkedDownloadSize = 200u << 20;
// The request library's read piece for bodies above 256 KB.
constexpr long kLargeBodyReadPiece = 262144;
const std::string kPostBody(120, 'j');

testsupport::LoopbackServer& server() {
    static testsupport::LoopbackServer* s = [] {
        auto* srv = new testsupport::LoopbackServer();
        srv->server().Post("/call", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("{\"status\":0,\"size\":" + std::to_string(req.body.size()) + "}", "application/json");
        });
        static const std::string big(1 << 20, 'd');
        srv->server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kDownloadSize, "application/octet-stream",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const size_t n = std::min(length, big.size() - offset % big.size());
                                         sink.write(big.data() + offset % big.size(), n);
                                         return true;
                                     });
        });
        // No length announced: the body grows (and is moved) as it comes.
        srv->server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= kChunkedDownloadSize) {
                    sink.done();
                    return true;
                }
                sink.write(big.data(), std::min(big.size(), kChunkedDownloadSize - offset));
                return true;
            });
        });
        srv->start();
        return srv;
    }();
    return *s;
}

foundation::MainLoop& mainLoop() {
    static foundation::MainLoop loop;
    return loop;
}

// Runs one request of ours to its end on the main loop.
bool runOurs(const std::shared_ptr<net::HTTPRequest>& request) {
    bool done = false;
    request->setCompletionBlock([&] { done = true; });
    request->setFailedBlock([&] { done = true; });
    request->startAsynchronous();
    mainLoop().loop().runUntil([&] { return done; });
    return !request->error();
}

// curl's body: reserved by the announced length on the first write, as the request library
// reserves its buffer.
struct CurlBody {
    CURL* curl = nullptr;
    std::string bytes;
};

size_t appendTo(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<CurlBody*>(target);
    if (body->bytes.empty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(body->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            body->bytes.reserve(static_cast<size_t>(length));
    }
    body->bytes.append(data, size * count);
    return size * count;
}

void smallPostOurs(benchmark::State& state) {
    const auto url = foundation::Url::parse(server().url("/call"));
    for (auto _ : state) {
        auto r = net::HTTPRequest::requestWithURL(url);
        r->setRequestMethod("POST");
        r->appendPostData(net::bytesOf(kPostBody));
        r->setShouldAttemptPersistentConnection(false);
        if (!runOurs(r) || r->responseStatusCode() != 200) state.SkipWithError("request failed");
    }
}

void smallPostCurl(benchmark::State& state) {
    const std::string url = server().url("/call");
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        CurlBody body{curl, {}};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kPostBody.c_str());
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
        curl_easy_cleanup(curl);
    }
}

void downloadOurs(benchmark::State& state) {
    const auto url = foundation::Url::parse(server().url("/big"));
    for (auto _ : state) {
        auto r = net::HTTPRequest::requestWithURL(url);
        r->setMaxResponseBytesInMemory(kDownloadSize + 1);
        r->setTimeOutSeconds(60);
        if (!runOurs(r) || r->totalBytesRead() != kDownloadSize) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadSize));
}

// One GET by curl into memory, read in pieces of `piece` bytes (0: curl's default): whether all
// `size` bytes came.
bool curlDownload(const std::string& url, size_t size, long piece) {
    CURL* curl = curl_easy_init();
    CurlBody body{curl, {}};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (piece > 0) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, piece);
    const bool whole = curl_easy_perform(curl) == CURLE_OK && body.bytes.size() == size;
    curl_easy_cleanup(curl);
    return whole;
}

void downloadCurl(benchmark::State& state) {
    const std::string url = server().url("/big");
    for (auto _ : state)
        if (!curlDownload(url, kDownloadSize, kLargeBodyReadPiece)) state.SkipWithError("curl failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadSize));
}

// The chunked body from the queueing of the request until its completion is delivered on the main
// loop, which turns as it would meanwhile, running the progress reports and calling the request's
// accessor between turns; the longest such call is a counter of its own.
void chunkedDownloadOurs(benchmark::State& state) {
    const auto url = foundation::Url::parse(server().url("/chunked"));
    double longest = 0;
    for (auto _ : state) {
        auto r = net::HTTPRequest::requestWithURL(url);
        r->setMaxResponseBytesInMemory(kChunkedDownloadSize + 1);
        r->setTimeOutSeconds(60);
        bool done = false;
        r->setCompletionBlock([&] { done = true; });
        r->setFailedBlock([&] { done = true; });
        r->startAsynchronous();
        while (!done) {
            longest = std::max(longest, timed([&] { benchmark::DoNotOptimize(r->queue()); }).wall);
            mainLoop().loop().run(foundation::kDefaultRunLoopMode, 0.001, true);
        }
        if (r->error() || r->totalBytesRead() != kChunkedDownloadSize) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunkedDownloadSize));
    state.counters["longest_queue_call_ms"] = longest * 1e3;
}

// The same body read by curl, in its default pieces, growing as it comes.
void chunkedDownloadCurl(benchmark::State& state) {
    const std::string url = server().url("/chunked");
    for (auto _ : state)
        if (!curlDownload(url, kChunkedDownloadSize, 0)) state.SkipWithError("curl failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunkedDownloadSize));
}

}  // namespace

// CPU times are the whole process's: the request library works on its request thread while
// the caller's loop waits, and the loopback server's share is the same for both.
BENCHMARK(smallPostOurs)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(smallPostCurl)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(downloadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(downloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(chunkedDownloadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(chunkedDownloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    mainLoop();
    server();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"small POST latency", "smallPostOurs/process_time/real_time",
                             "smallPostCurl/process_time/real_time"},
                            {"100 MB download time", "downloadOurs/process_time/real_time",
                             "downloadCurl/process_time/real_time"},
                            {"200 MB chunked download, queued to delivered", "chunkedDownloadOurs/iterations:3/process_time/real_time",
                             "chunkedDownloadCurl/iterations:3/process_time/real_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    curl_global_cleanup();
    return 0;
}
