// Raw loopback clients for the server tests: connect, send what a test wants byte by byte if
// need be, and read until the server closes (bounded by a patience constant).
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <testkit/Patience.h>

namespace standintest {

// How long a test waits for what must come soon; only a hang reaches it.
inline const int kPatienceMs = testkit::milliseconds();

inline int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

struct Received {
    std::string bytes;
    bool closed = false;  // the server ended the connection (orderly or by reset)
};

// Reads until the server closes, or stops when `until` is found in what came.
inline Received receive(int fd, const std::string& until = "", int patienceMs = kPatienceMs) {
    Received got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    char buffer[65536];
    for (;;) {
        if (!until.empty() && got.bytes.find(until) != std::string::npos) return got;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return got;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            got.closed = true;
            return got;
        }
        got.bytes.append(buffer, size_t(n));
    }
}

// One request on a new connection; what came back before the server closed.
inline std::string exchange(int port, const std::string& request) {
    const int fd = connectTo(port);
    if (fd < 0) return {};
    sendAll(fd, request);
    std::string reply = receive(fd).bytes;
    close(fd);
    return reply;
}

// The status code of a raw reply ("HTTP/1.1 200 OK..."); 0 when there is none.
inline int statusOf(const std::string& reply) {
    if (reply.size() < 12 || !reply.starts_with("HTTP/1.")) return 0;
    return std::atoi(reply.substr(9, 3).c_str());
}

// The value of a header line of a raw reply's head ("" when absent); the name as sent.
inline std::string headerOf(const std::string& reply, const std::string& name) {
    const size_t headEnd = reply.find("\r\n\r\n");
    const size_t at = reply.find("\r\n" + name + ": ");
    if (at == std::string::npos || at >= headEnd) return {};
    const size_t start = at + 4 + name.size();
    return reply.substr(start, reply.find("\r\n", start) - start);
}

// The header lines of a raw reply's head, each ending in CR LF; without the one named `except`.
inline std::string headerLinesOf(const std::string& reply, const std::string& except = "") {
    const size_t start = reply.find("\r\n"), end = reply.find("\r\n\r\n");
    if (start == std::string::npos || end == std::string::npos) return {};
    std::string lines;
    for (size_t at = start + 2; at < end + 2;) {
        const size_t lineEnd = reply.find("\r\n", at) + 2;
        const std::string line = reply.substr(at, lineEnd - at);
        if (except.empty() || !line.starts_with(except + ": ")) lines += line;
        at = lineEnd;
    }
    return lines;
}

// The body of a raw reply: what follows its head.
inline std::string bodyOf(const std::string& reply) {
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

inline size_t openDescriptorCount() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

}  // namespace standintest
