// A loopback server whose every connection runs a script: for answers that an
// ordinary server will not give (silence, resets, cut bodies, huge heads,
// keep-alive variants). Each connection runs on its own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <testkit/Patience.h>

namespace testsupport {

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::string version;
    std::map<std::string, std::string> headers;   // names in lower case
    std::string body;

    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

// How long a script waits for its client, scaled for the build and the machine. Only a client that
// never comes costs it, and the server's stop ends every wait early.
inline const double kPeerPatienceSeconds = testkit::seconds();

// One accepted connection as the script sees it. Waits are bounded: a wait
// gives up after `timeoutSeconds` or when the server stops.
class Peer {
public:
    Peer(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    ~Peer();

    // Reads one request (head and a Content-Length or chunked body). Empty
    // when the client closed or nothing came in time.
    std::optional<ReceivedRequest> readRequest(double timeoutSeconds = kPeerPatienceSeconds);
    bool send(const std::string& bytes);
    // Closes with a TCP reset instead of an orderly close.
    void reset();
    void close();
    // Keeps the connection open and silent until the client goes or the
    // server stops (bounded).
    void stayQuiet(double timeoutSeconds = kPeerPatienceSeconds);
    // Acts as a tunnel: connects to 127.0.0.1:port and copies bytes both ways
    // until either side closes (bounded).
    void relayTo(uint16_t port, double timeoutSeconds = kPeerPatienceSeconds);
    int connectionNumber = 0;

private:
    bool fill(double timeoutSeconds);
    int fd_;
    const std::atomic<bool>& stopping_;
    std::string pending_;
};

class ScriptedServer {
public:
    using Script = std::function<void(Peer&)>;

    explicit ScriptedServer(Script script);
    ~ScriptedServer();

    // Keeps the receive buffer of every connection accepted from now on (and so the window a
    // client may fill while the script reads nothing) near `bytes`.
    void limitReceiveBuffer(int bytes);
    uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    int connectionCount() const { return connections_.load(); }
    // Every request read by any script, in order.
    std::vector<ReceivedRequest> requests() const;
    void record(const ReceivedRequest& request);

private:
    void acceptLoop();

    Script script_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<std::thread> peers_;
    mutable std::mutex requestsMutex_;
    std::vector<ReceivedRequest> requests_;
};

// Canned answers for scripts.
std::string response(int status, const std::string& body, const std::vector<std::string>& extraHeaders = {},
                     bool withLength = true);
std::string gzip(const std::string& bytes);

}  // namespace testsupport
