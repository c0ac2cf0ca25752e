/*
 * First hands out the bytes already read into prefix_, tracked by used_, then reads the socket.
 * Every socket wait goes through waitFor, a poll bounded by ioTimeoutMs_; reads are also bounded
 * by the fixed readDeadline_. takeUnread returns what is left of the prefix and empties it.
 */
#include "PrefixedStream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace stand_in {
namespace {

// Only IPv4 addresses are written; otherwise ip and port keep the values they had.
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

PrefixedStream::PrefixedStream(int fd, std::string prefix, int ioTimeoutMs, Clock::time_point readDeadline)
    : fd_(fd), prefix_(std::move(prefix)), ioTimeoutMs_(ioTimeoutMs), readDeadline_(readDeadline) {}

bool PrefixedStream::waitFor(short events, bool reading) const {
    int timeout = ioTimeoutMs_;
    if (reading) {
        // With ioTimeoutMs_ at 5000 and the deadline 1200 ms away, poll waits 1200 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readDeadline_ - Clock::now()).count();
        if (left <= 0) return false;
        timeout = int(std::min<long long>(timeout, left));
    }
    pollfd p{fd_, events, 0};
    int ready;
    // A poll interrupted by a signal is started again.
    while ((ready = poll(&p, 1, timeout)) < 0 && errno == EINTR) {
    }
    // Returns false on a timeout (0) and on a poll error.
    return ready > 0;
}

// Unread prefix bytes count as readable without touching the socket.
bool PrefixedStream::is_readable() const { return used_ < prefix_.size() || waitFor(POLLIN, true); }

bool PrefixedStream::is_writable() const { return waitFor(POLLOUT, false); }

ssize_t PrefixedStream::read(char* ptr, size_t size) {
    if (used_ < prefix_.size()) {
        // A read never mixes prefix and socket bytes: with 3 prefix bytes left and size 100, it
        // returns 3.
        const size_t n = std::min(size, prefix_.size() - used_);
        std::memcpy(ptr, prefix_.data() + used_, n);
        used_ += n;
        return ssize_t(n);
    }
    // Returns -1 when the wait times out or the deadline has passed.
    if (!waitFor(POLLIN, true)) return -1;
    return recv(fd_, ptr, size, 0);
}

ssize_t PrefixedStream::write(const char* ptr, size_t size) {
    if (!waitFor(POLLOUT, false)) return -1;
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
    return send(fd_, ptr, size, MSG_NOSIGNAL);
}

void PrefixedStream::get_remote_ip_and_port(std::string& ip, int& port) const { endpoint(fd_, true, ip, port); }

void PrefixedStream::get_local_ip_and_port(std::string& ip, int& port) const { endpoint(fd_, false, ip, port); }

std::string PrefixedStream::takeUnread() {
    std::string unread = prefix_.substr(used_);
    prefix_.clear();
    used_ = 0;
    return unread;
}

}  // namespace stand_in
