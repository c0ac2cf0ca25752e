// A stream server for tests that write their own playlists: the playlist the test gives (told
// how often it was asked for before), the stand-in content server's segments under their own
// names, segments that fail a number of times, and bodies that trickle in.
#pragma once

#include <content_server/ContentServer.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace media::testing {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, so a missing
// segment is served as an empty body.
inline std::string mediaFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Serves scripted responses on a loopback port from a background thread. Counters are atomics and
// both maps are guarded by mutex_, since handlers run on server threads while the test reads and
// scripts them.
class ScriptedStreamServer {
public:
    explicit ScriptedStreamServer(std::function<std::string(int asked)> playlist) : playlist_(std::move(playlist)) {
        server_.Get("/stream.m3u8", [this](const httplib::Request&, httplib::Response& res) {
            // Post-increment: the first request passes 0 to the playlist function, the second 1,
            // and so on.
            res.set_content(playlist_(playlistRequests_++), "application/vnd.apple.mpegurl");
        });
        // matches[1] is the folder (hls or live) under the test media directory; matches[2] is the
        // segment file name, the key of both maps.
        server_.Get(R"(/(hls|live)/(\w+\.ts))", [this](const httplib::Request& req, httplib::Response& res) {
            ++segmentRequests_;
            {
                std::lock_guard lock(mutex_);
                // Counted before the failure check, so 404 answers count too: after
                // failSegment("a.ts", 2), three requests give requestsOf("a.ts") == 3, with only
                // the third served.
                ++requestsOf_[req.matches[2].str()];
                if (auto failing = failures_.find(req.matches[2].str()); failing != failures_.end() && failing->second > 0) {
                    --failing->second;
                    res.status = 404;
                    return;
                }
            }
            // The lock is already released here, so reading the file holds up neither other
            // requests nor the test thread.
            const std::filesystem::path folder = content_server::ContentServerOptions::forTests().mediaDir;
            res.set_content(mediaFileText(folder / req.matches[1].str() / req.matches[2].str()), "video/mp2t");
        });
        // `bytes` bytes of `size`, one piece every `everyMs` milliseconds.
        server_.Get(R"(/trickle/(\d+)/(\d+)/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            ++trickleRequests_;
            const size_t size = std::stoul(req.matches[1].str()), piece = std::stoul(req.matches[2].str());
            const int everyMs = std::stoi(req.matches[3].str());
            // Example: /trickle/10/4/100 sends 10 bytes as pieces of 4, 4 and 2, each after about
            // 100 ms; httplib calls the provider again until all size bytes are written.
            res.set_content_provider(size, "application/octet-stream",
                                     [this, piece, everyMs](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // Sleeps in 5 ms steps so a stop is noticed within about
                                         // 5 ms instead of after the whole interval.
                                         for (int waited = 0; waited < everyMs && !stopping_; waited += 5)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                         // Returning false makes httplib abandon the response, so
                                         // a trickle does not hold the server up at shutdown.
                                         if (stopping_) return false;
                                         const std::string bytes(std::min(piece, length), 'x');
                                         sink.write(bytes.data(), bytes.size());
                                         (void)offset;
                                         return true;
                                     });
        });
        // Binding here, before the listener thread starts, makes port_ and url() valid as soon as
        // construction returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ScriptedStreamServer() {
        // Set before stop() so trickle providers stop waiting and give up their connections.
        stopping_ = true;
        server_.stop();
        thread_.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::string url() const { return base() + "stream.m3u8"; }
    int playlistRequests() const { return playlistRequests_; }
    int segmentRequests() const { return segmentRequests_; }
    int trickleRequests() const { return trickleRequests_; }
    // The segment named `name` (such as "lesson2.ts") answers 404 the next `times` times.
    void failSegment(const std::string& name, int times) {
        std::lock_guard lock(mutex_);
        // Replaces any count left from an earlier call rather than adding to it.
        failures_[name] = times;
    }
    int requestsOf(const std::string& name) const {
        std::lock_guard lock(mutex_);
        const auto found = requestsOf_.find(name);
        return found == requestsOf_.end() ? 0 : found->second;
    }

private:
    std::function<std::string(int)> playlist_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> playlistRequests_{0};
    std::atomic<int> segmentRequests_{0};
    std::atomic<int> trickleRequests_{0};
    mutable std::mutex mutex_;
    std::map<std::string, int> failures_;
    std::map<std::string, int> requestsOf_;
};

}  // namespace media::testing
