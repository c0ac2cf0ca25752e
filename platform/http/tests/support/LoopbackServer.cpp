#include "LoopbackServer.h"

namespace testsupport {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), secure_(true) {}

LoopbackServer::~LoopbackServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
    // The library's 5 s for a request or a TLS handshake is less than a sanitized client on a
    // loaded machine may take; a client that was slow would see the connection closed under it.
    server_->set_read_timeout(kClientPatienceSeconds, 0);
    server_->set_write_timeout(kClientPatienceSeconds, 0);
    // The socket listens once bound, so clients may connect before the thread runs.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

std::string LoopbackServer::url(const std::string& path) const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace testsupport
