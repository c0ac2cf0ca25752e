// Plain TCP transport: non-blocking connect over every address of the host.
#include "Transport.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>


namespace http {

Transport::~Transport() = default;

namespace {

class TcpTransport final : public Transport {
public:
    TcpTransport(int fd, std::vector<sockaddr_storage> rest, std::vector<socklen_t> restLengths)
        : Transport(fd), rest_(std::move(rest)), restLengths_(std::move(restLengths)) {}
    ~TcpTransport() override {
        if (fd_ >= 0) ::close(fd_);
    }

    Io handshake(StreamError& error) override {
        if (connected_) return Io::Done;
        for (;;) {
            int soError = 0;
            socklen_t len = sizeof soError;
            // SO_ERROR holds the result of the pending connect; if it cannot be read, the errno of
            // the failed call is treated as the connect error.
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
            if (soError == 0) {
                sockaddr_storage peer{};
                socklen_t plen = sizeof peer;
                // A peer name is found only once the connection is up, so success here marks the
                // socket as connected.
                if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &plen) == 0) {
                    connected_ = true;
                    return Io::Done;
                }
                if (errno != ENOTCONN) soError = errno;
                else return Io::WantWrite;   // still connecting
            }
            // The connect is still pending, so the stream should wait for the socket to become
            // writable.
            if (soError == EINPROGRESS || soError == EALREADY) return Io::WantWrite;
            // With no addresses left, the last connect error is reported and the handshake fails.
            if (rest_.empty()) {
                error = posixError(soError, "connect");
                return Io::Failed;
            }
            // Try the next address of the host.
            ::close(fd_);
            // Each address is used only once; if its socket cannot be opened, err holds the reason
            // for the report below.
            fd_ = openAndConnect(rest_.front(), restLengths_.front(), soError);
            rest_.erase(rest_.begin());
            restLengths_.erase(restLengths_.begin());
            if (fd_ < 0 && rest_.empty()) {
                error = posixError(soError, "connect");
                return Io::Failed;
            }
            // The loop comes back to try the next address in the list.
            if (fd_ < 0) continue;
            // The new socket's connect is pending, so the stream waits for writability. The fd has
            // changed, so the stream's watch must be placed on the new fd.
            return Io::WantWrite;
        }
    }

    Io read(char* buffer, size_t length, size_t& got, StreamError& error) override {
        got = 0;
        ssize_t n = ::recv(fd_, buffer, length, 0);
        if (n > 0) {
            got = static_cast<size_t>(n);
            return Io::Done;
        }
        // A zero-byte recv means that the peer closed its side.
        if (n == 0) return Io::Closed;
        // EINTR is reported like a would-block, so the caller waits and tries again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Io::WantRead;
        error = posixError(errno, "read");
        return Io::Failed;
    }

    Io write(const char* buffer, size_t length, size_t& put, StreamError& error) override {
        put = 0;
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        // A send may take fewer bytes than offered, and put reports how many.
        ssize_t n = ::send(fd_, buffer, length, MSG_NOSIGNAL);
        if (n >= 0) {
            put = static_cast<size_t>(n);
            return Io::Done;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Io::WantWrite;
        error = posixError(errno, "write");
        return Io::Failed;
    }

    static int openAndConnect(const sockaddr_storage& addr, socklen_t len, int& err) {
        // Because the socket is non-blocking, connect returns at once with EINPROGRESS, and the
        // handshake finishes the connect.
        int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            err = errno;
            return -1;
        }
        // TCP_NODELAY sends small writes without waiting to merge them; its result is not checked.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 && errno != EINPROGRESS) {
            err = errno;
            ::close(fd);
            return -1;
        }
        return fd;
    }

private:
    std::vector<sockaddr_storage> rest_;
    std::vector<socklen_t> restLengths_;
    bool connected_ = false;
};

}  // namespace

std::unique_ptr<Transport> Transport::connectTcp(const std::vector<HostAddress>& addresses, uint16_t port,
                                                 const std::string& host, StreamError& error) {
    std::vector<sockaddr_storage> addrs;
    std::vector<socklen_t> lengths;
    for (const HostAddress& found : addresses) {
        sockaddr_storage s = found.address;
        // Ports are stored in network byte order; addresses of any other family are skipped.
        if (s.ss_family == AF_INET) reinterpret_cast<sockaddr_in&>(s).sin_port = htons(port);
        else if (s.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6&>(s).sin6_port = htons(port);
        else continue;
        addrs.push_back(s);
        lengths.push_back(found.length);
    }
    // EADDRNOTAVAIL is reported when no address is usable.
    int err = EADDRNOTAVAIL;
    while (!addrs.empty()) {
        int fd = TcpTransport::openAndConnect(addrs.front(), lengths.front(), err);
        addrs.erase(addrs.begin());
        lengths.erase(lengths.begin());
        // The first address whose connect starts becomes the transport, keeping the rest for
        // handshake to fall back on. Whether it connects is learned only in handshake.
        if (fd >= 0) return std::make_unique<TcpTransport>(fd, std::move(addrs), std::move(lengths));
    }
    error = posixError(err, "connect to " + host);
    return nullptr;
}

}  // namespace http
