#include "WholeRequestStream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "SocketWrite.h"

namespace stand_in {
namespace {

void endpoint(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int result = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                            : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (result != 0 || address.ss_family != AF_INET) return;
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(v4.sin_port);
}

}  // namespace

WholeRequestStream::WholeRequestStream(int fd, std::string request, int ioTimeoutMs)
    : fd_(fd), request_(std::move(request)), ioTimeoutMs_(ioTimeoutMs) {}

bool WholeRequestStream::waitUntilWritable() const {
    pollfd p{fd_, POLLOUT, 0};
    int ready;
    while ((ready = poll(&p, 1, ioTimeoutMs_)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

bool WholeRequestStream::is_writable() const { return waitUntilWritable(); }

ssize_t WholeRequestStream::read(char* ptr, size_t size) {
    // Past the request the library reads an end: a body it expects without a length is empty.
    const size_t n = std::min(size, request_.size() - used_);
    std::memcpy(ptr, request_.data() + used_, n);
    used_ += n;
    return ssize_t(n);
}

ssize_t WholeRequestStream::write(const char* ptr, size_t size) {
    // Whole or failed: the library takes a short count from some writes (a reply's head) as
    // done, and a blocking send would wait past the bound for a client that stopped reading.
    return sendWhole(fd_, {ptr, size}, ioTimeoutMs_) ? ssize_t(size) : -1;
}

void WholeRequestStream::get_remote_ip_and_port(std::string& ip, int& port) const { endpoint(fd_, true, ip, port); }

void WholeRequestStream::get_local_ip_and_port(std::string& ip, int& port) const { endpoint(fd_, false, ip, port); }

}  // namespace stand_in
