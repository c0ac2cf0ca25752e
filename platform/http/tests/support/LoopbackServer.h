// An ordinary HTTP (or HTTPS) server on 127.0.0.1 for tests: cpp-httplib on
// its own thread, a kernel-chosen port, stopped and joined on destruction.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include <testkit/Patience.h>

namespace testsupport {

class LoopbackServer {
public:
    // How long the server waits for the rest of a request, a TLS handshake or a slow reader.
    static inline const int kClientPatienceSeconds = int(testkit::seconds());

    LoopbackServer();
    // HTTPS with the given certificate and key files.
    LoopbackServer(const std::string& certFile, const std::string& keyFile);
    ~LoopbackServer();

    // Add handlers before start().
    httplib::Server& server() { return *server_; }
    void start();
    uint16_t port() const { return static_cast<uint16_t>(port_); }
    std::string url(const std::string& path = "/") const;

private:
    std::unique_ptr<httplib::Server> server_;
    bool secure_ = false;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace testsupport
