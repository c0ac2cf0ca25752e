/*
 * Lets an httplib server take requests whose target is too long for its parser. The server reads
 * the request line itself, up to kMaxRequestLine bytes. If the target is over 4096 bytes, it swaps
 * in the short path /long-request-line, hands the rewritten bytes to httplib through
 * PrefixedStream, and puts the real target back on the parsed Request. PrefixedStream replays the
 * bytes already read before it reads the socket again. Each connection handles one request and is
 * then shut down and closed.
 */
#include "LongLineServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace map_server {
namespace {

constexpr int kReadTimeoutMs = 5000;
constexpr size_t kShortTargetLimit = 4096;

bool waitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    // False on timeout, after five seconds, or on a poll error.
    return poll(&p, 1, kReadTimeoutMs) > 0;
}

void endpoint(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int result = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                            : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Only IPv4 peers are reported; otherwise ip and port are left as they were.
    if (result != 0 || address.ss_family != AF_INET) return;
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(v4.sin_port);
}

// The connection, with the bytes already read (and rewritten) served first.
class PrefixedStream : public httplib::Stream {
public:
    PrefixedStream(int fd, std::string prefix) : fd_(fd), prefix_(std::move(prefix)) {}

    // While replayed bytes remain, reads return them without waiting on the socket.
    bool is_readable() const override { return !prefix_.empty() || waitFor(fd_, POLLIN); }
    bool is_writable() const override { return waitFor(fd_, POLLOUT); }
    ssize_t read(char* ptr, size_t size) override {
        if (!prefix_.empty()) {
            const size_t n = std::min(size, prefix_.size());
            std::memcpy(ptr, prefix_.data(), n);
            prefix_.erase(0, n);
            return ssize_t(n);
        }
        if (!waitFor(fd_, POLLIN)) return -1;
        return recv(fd_, ptr, size, 0);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!waitFor(fd_, POLLOUT)) return -1;
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE.
        return send(fd_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { endpoint(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { endpoint(fd_, false, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    int fd_;
    std::string prefix_;
};

}  // namespace

bool LongLineServer::process_and_close_socket(socket_t sock) {
    std::string head;
    size_t lineEnd = std::string::npos;
    char buffer[4096];
    // Stops at the first CRLF, at the size limit, on timeout or on end of stream or error. Without
    // a CRLF, head is passed on unchanged for httplib to handle.
    while ((lineEnd = head.find("\r\n")) == std::string::npos && head.size() < kMaxRequestLine) {
        if (!waitFor(sock, POLLIN)) break;
        const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, size_t(n));
    }
    std::string target;
    if (lineEnd != std::string::npos) {
        const size_t first = head.find(' ');
        // The last space before the CRLF separates the target from the HTTP version. In "GET /t
        // HTTP/1.1" first is 3 and last is 6, so the target is 2 bytes.
        const size_t last = head.rfind(' ', lineEnd);
        if (first != std::string::npos && last != std::string::npos && last > first + 1 &&
            last - first - 1 > kShortTargetLimit) {
            target = head.substr(first + 1, last - first - 1);
            // The short placeholder lets httplib accept the line. The callback then restores the
            // real target.
            head.replace(first + 1, last - first - 1, "/long-request-line");
        }
    }
    PrefixedStream stream(sock, std::move(head));
    bool closed = false;
    // Passing true closes the connection after this one request.
    process_request(stream, true, closed, [&target](httplib::Request& request) {
        if (!target.empty()) request.target = target;
    });
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return true;
}

}  // namespace map_server
