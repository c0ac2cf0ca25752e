// The HTTP server under both stand-in servers: how it starts, how it takes connections, and
// how it stops. Routes are the HTTP library's, set by each server as before.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stand_in {

struct ServerLimits {
    // A longer request line gets 414; a longer head (request line and headers) 431.
    size_t maxRequestLine = size_t(1) << 20;
    size_t maxHeadBytes = (size_t(1) << 20) + 64 * 1024;
    // A longer body (once its chunks are decoded) gets 413.
    size_t maxBodyBytes = size_t(1) << 20;
    // The methods the routes take (the library routes HEAD as GET); other methods of HTTP get
    // 405 with these in Allow, unknown ones 501.
    std::vector<std::string> methods = {"GET", "HEAD"};
    // The whole head of a request must arrive within this time from the connection (or from
    // the end of the previous request on a kept connection); a client that says nothing, or
    // a byte now and then, is closed then.
    int headTimeoutMs = 10000;
    // And its whole body within this time from the end of its head.
    int bodyTimeoutMs = 30000;
    // A kept connection's wait for its next request (shorter than the head time).
    int keepAliveIdleMs = 2000;
    // Requests on one connection; 1 closes every connection after its reply.
    size_t maxRequestsPerConnection = 5;
    // Each wait for room to write a reply lasts at most this long; the reply is given up then.
    int ioTimeoutMs = 5000;
    // Requests served at once; later ones wait for a thread.
    size_t maxServingThreads = 64;
    // How long a stopping server lets the replies under way go on before it cuts them.
    int stopGraceMs = 2000;
};

// An httplib::Server whose connections wait in one poll loop, costing no thread, until a
// whole request (head and body) has arrived; only then does a thread serve it. So clients that
// connect and say nothing, or send their head or body a byte every few seconds, hold up nobody,
// and a request the client gives up on half-way is never served. Reading is linear in the bytes
// that come. Heads that break HTTP/1.1's rules are answered in the loop (RequestHead.h). A
// request line too long for the library is handed on with a short stand-in target and the real
// one (its query, and its path unless that alone is over 4 KB) put back before routing; the
// Range header is left to the routes (request.ranges stays empty, so the library cuts no body
// itself).
// Thread-safe; stopServing (also run by the destructor) ends the server promptly, every client
// that sent a whole request answered.
class StandInServer : public httplib::Server {
public:
    explicit StandInServer(const ServerLimits& limits = {});
    ~StandInServer() override;
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    // Binds host:port (0: a free port) with a wide listen queue: the port, or 0 with error
    // set. Connections wait in the queue until startServing.
    int bind(const std::string& host, int port, std::string& error);
    // Serves on threads of its own; set the routes before.
    void startServing();
    // Answers every request sent whole before it (with "Connection: close"), those of
    // connections still in the listening queue too, and closes idle connections and ones with
    // part of a request; then stops accepting. Waits in waitUnlessStopping end at once, and a
    // reply still under way after stopGraceMs is cut. Joins every thread.
    void stopServing();
    // What a route waits with (a delay, a pause between paced writes): false at once, or as
    // soon as the server begins to stop, true after the time.
    bool waitUnlessStopping(int milliseconds);

    class Connections;

private:
    bool process_and_close_socket(socket_t sock) override;

    const ServerLimits limits_;
    std::unique_ptr<Connections> connections_;
    int listening_ = -1;  // the listening socket, once bound
    std::thread listener_;
    std::atomic<bool> listenEnded_ = false;
};

}  // namespace stand_in
