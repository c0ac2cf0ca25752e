// The HTTP server under both stand-in servers: how it starts, how it takes connections, and
// how it stops. Routes are the HTTP library's, set by each server as before.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace stand_in {

struct ServerLimits {
    // A longer request line gets 414; a longer head (request line and headers) 431.
    size_t maxRequestLine = size_t(1) << 20;
    size_t maxHeadBytes = (size_t(1) << 20) + 64 * 1024;
    // The whole head of a request must arrive within this time from the connection (or from
    // the end of the previous request on a kept connection); a client that says nothing, or
    // a byte now and then, is closed then.
    int headTimeoutMs = 10000;
    // A kept connection's wait for its next request (shorter than the head time).
    int keepAliveIdleMs = 2000;
    // Requests on one connection; 1 closes every connection after its reply.
    size_t maxRequestsPerConnection = 5;
    // Each read and write of a request being served waits at most this long, and reading
    // its body ends this long after the head arrived.
    int ioTimeoutMs = 5000;
    int bodyTimeoutMs = 30000;
    // Requests served at once; later ones wait for a thread.
    size_t maxServingThreads = 64;
};

// An httplib::Server whose connections wait in one poll loop, costing no thread, until a
// whole request head has arrived; only then does a thread serve the request. So clients that
// connect and say nothing, or send a byte every few seconds, hold up nobody. Reading is
// linear in the bytes that come. A request line too long for the library is handed on with
// a short stand-in target and the real one put back before routing; a Range header the
// library cannot read is left to the routes (request.ranges empty) instead of answered 416.
// Thread-safe; stopServing (also run by the destructor) ends every connection at once.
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
    // Stops accepting, closes the waiting connections, ends the ones being served and joins
    // every thread. Handlers still running finish first; they should not wait long.
    void stopServing();

    class Connections;

private:
    bool process_and_close_socket(socket_t sock) override;

    const ServerLimits limits_;
    std::unique_ptr<Connections> connections_;
    std::thread listener_;
    std::atomic<bool> listenEnded_ = false;
};

}  // namespace stand_in
