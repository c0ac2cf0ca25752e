// A map server started for one test, and a plain HTTP client that speaks to it the way the
// engine does: one request per connection, raw request lines.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "RawClient.h"
#include "map_server/MapServer.h"

namespace maptest {

using standintest::kPatienceMs;

// A connection to the server on loopback, which must take it.
inline int connectTo(int port) {
    const int fd = standintest::connectTo(port);
    EXPECT_GE(fd, 0) << "connection to port " << port << " refused";
    return fd;
}

struct RawReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-case
    std::string body;
    bool closedByServer = false;
};

// Sends "GET target HTTP/1.1" with the extra header lines and reads until the server closes.
inline RawReply get(int port, const std::string& target, const std::string& extraHeaders = "") {
    RawReply reply;
    const int fd = standintest::connectTo(port);
    if (fd < 0) return reply;
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string raw;
    char buffer[65536];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, size_t(n));
    reply.closedByServer = true;  // recv returned 0: the server ended the connection
    close(fd);
    const size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return reply;
    reply.status = std::stoi(raw.substr(9, 3));
    size_t at = raw.find("\r\n") + 2;
    while (at < headEnd) {
        const size_t end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        reply.headers[name] = line.substr(colon + 2);
        at = end + 2;
    }
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

inline std::unique_ptr<map_server::MapServer> startServer(map_server::MapServerOptions options = {}) {
    std::string error;
    auto server = map_server::MapServer::start(options, error);
    EXPECT_TRUE(server) << error;
    return server;
}

}  // namespace maptest
