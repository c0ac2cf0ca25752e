/*
 * Serves scripted HTTP connections on a loopback port the kernel picks. The constructor binds and
 * starts an accept thread, and each accepted socket gets its own thread that wraps it in a Peer
 * and runs the script on it. A Peer keeps bytes read past one request in a pending buffer, so
 * readRequest, relayTo and later reads carry on where the last one stopped. Every Peer wait polls
 * in short slices and checks the server's shared stopping flag, which the destructor sets before
 * joining the accept thread and then every connection thread. Requests a script passes to record
 * are kept under their own lock for the test to read.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace testsupport {

namespace {

// Steady clock seconds, so deadlines are not moved by changes to the wall clock.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The unsigned char cast keeps bytes above 127 from reaching tolower as negative values.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

Peer::~Peer() { close(); }

void Peer::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// A zero linger time makes the close that follows drop unsent data and send a reset rather than an
// orderly FIN.
void Peer::reset() {
    if (fd_ < 0) return;
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close();
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a write to a closed
// client into an error instead of SIGPIPE. Returns false on any error, or when the peer is already
// closed.
bool Peer::send(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return fd_ >= 0;
}

bool Peer::fill(double timeoutSeconds) {
    const double end = monotonicSeconds() + timeoutSeconds;
    while (fd_ >= 0 && !stopping_.load()) {
        double left = end - monotonicSeconds();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        // Waits in slices of at most 50 ms so a stop is seen soon. The +1 keeps a sub-millisecond
        // remainder from becoming a zero-wait poll: 2 s left gives 51 ms, and 0.4 ms left gives 1
        // ms.
        int rc = ::poll(&p, 1, static_cast<int>(std::min(left, 0.05) * 1000) + 1);
        // A timeout or an interrupted poll goes round again and rechecks the deadline and the
        // stop.
        if (rc <= 0) continue;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // Zero is the client's orderly close and negative is an error; both end the wait.
        if (n <= 0) return false;
        pending_.append(buf, static_cast<size_t>(n));
        // Makes one successful read per call; callers loop until what they need is in pending_.
        return true;
    }
    return false;
}

std::optional<ReceivedRequest> Peer::readRequest(double timeoutSeconds) {
    size_t headEnd;
    // Bytes after the blank line stay in pending_ for the body or for the next pipelined request.
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos)
        if (!fill(timeoutSeconds)) return std::nullopt;
    ReceivedRequest r;
    std::string head = pending_.substr(0, headEnd);
    pending_.erase(0, headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    // The method, target and version are split at the first and the last space of the request
    // line.
    size_t a = line.find(' '), b = line.rfind(' ');
    r.method = line.substr(0, a);
    r.target = line.substr(a + 1, b - a - 1);
    r.version = line.substr(b + 1);
    // A head with no line after the request line has no header fields.
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string field = head.substr(pos, end - pos);
        size_t colon = field.find(':');
        if (colon != std::string::npos) {
            std::string value = field.substr(colon + 1);
            // Only leading spaces are trimmed, and a repeated header name keeps its last value.
            value.erase(0, value.find_first_not_of(' '));
            r.headers[lower(field.substr(0, colon))] = value;
        }
        pos = end + 2;
    }
    // Content-Length wins when both it and chunked framing are present. A value std::stoul cannot
    // read throws out of the script.
    if (auto length = r.header("content-length"); !length.empty()) {
        size_t n = std::stoul(length);
        while (pending_.size() < n)
            if (!fill(timeoutSeconds)) return std::nullopt;
        r.body = pending_.substr(0, n);
        pending_.erase(0, n);
    } else if (lower(r.header("transfer-encoding")) == "chunked") {
        for (;;) {
            size_t crlf;
            while ((crlf = pending_.find("\r\n")) == std::string::npos)
                if (!fill(timeoutSeconds)) return std::nullopt;
            // The size line is hex, and std::stoul stops at the first non-hex character, so a
            // chunk extension after ';' is skipped. For "5\r\nhello\r\n", crlf is 1 and the chunk
            // needs 1 + 2 + 5 + 2 = 10 bytes.
            size_t n = std::stoul(pending_.substr(0, crlf), nullptr, 16);
            while (pending_.size() < crlf + 2 + n + 2)
                if (!fill(timeoutSeconds)) return std::nullopt;
            r.body += pending_.substr(crlf + 2, n);
            pending_.erase(0, crlf + 2 + n + 2);
            // The zero-size chunk ends the body; its erase takes the size line and one CRLF after
            // it.
            if (n == 0) break;
        }
    }
    return r;
}

void Peer::stayQuiet(double timeoutSeconds) {
    const double end = monotonicSeconds() + timeoutSeconds;
    while (fd_ >= 0 && !stopping_.load() && monotonicSeconds() < end) {
        pollfd p{fd_, POLLIN, 0};
        // Incoming bytes are read and dropped, so a client that keeps sending is not stalled by a
        // full window. The 20 ms polls keep the stop and the deadline checked.
        if (::poll(&p, 1, 20) > 0) {
            char buf[4096];
            if (::recv(fd_, buf, sizeof buf, 0) <= 0) return;   // the client went away
        }
    }
}

void Peer::relayTo(uint16_t port, double timeoutSeconds) {
    int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(target, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(target);
        return;
    }
    // Bytes already read past the last request go to the target first, so nothing the client sent
    // is lost.
    if (!pending_.empty()) ::send(target, pending_.data(), pending_.size(), MSG_NOSIGNAL);
    pending_.clear();
    const double end = monotonicSeconds() + timeoutSeconds;
    while (fd_ >= 0 && !stopping_.load() && monotonicSeconds() < end) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {target, POLLIN, 0}};
        if (::poll(fds, 2, 20) <= 0) continue;
        char buf[65536];
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            const int from = i == 0 ? fd_ : target;
            const int to = i == 0 ? target : fd_;
            ssize_t n = ::recv(from, buf, sizeof buf, 0);
            // Either side closing, an error or a short send ends the tunnel. Only the target
            // socket is closed here; the client's socket stays with the Peer.
            if (n <= 0 || ::send(to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
                ::close(target);
                return;
            }
        }
    }
    ::close(target);
}

ScriptedServer::ScriptedServer(Script script) : script_(std::move(script)) {
    // The zeroed address has port 0, so the kernel picks a free port, which getsockname reads back
    // below.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The pipe wakes the accept loop out of its unbounded poll when the server stops. On failure
    // both ends stay -1.
    if (::pipe2(wakeFd_, O_CLOEXEC) != 0) wakeFd_[0] = wakeFd_[1] = -1;
    // Started last, once port_ and the pipe are set.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void ScriptedServer::limitReceiveBuffer(int bytes) {
    // Accepted sockets inherit the listening socket's buffer size.
    ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

ScriptedServer::~ScriptedServer() {
    // The order matters. The stop flag goes first so every Peer wait ends, then the wake byte is
    // written, then the accept thread is joined so no thread is added to peers_ while they are
    // being joined.
    stopping_ = true;
    if (wakeFd_[1] >= 0) (void)!::write(wakeFd_[1], "x", 1);
    acceptThread_.join();
    std::vector<std::thread> peers;
    {
        std::lock_guard lock(mutex_);
        peers.swap(peers_);
    }
    // Connection threads end when their scripts return; a script waiting in a Peer wait returns
    // within one poll slice of the stop.
    for (auto& t : peers) t.join();
    ::close(listenFd_);
    if (wakeFd_[0] >= 0) ::close(wakeFd_[0]);
    if (wakeFd_[1] >= 0) ::close(wakeFd_[1]);
}

std::string ScriptedServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void ScriptedServer::acceptLoop() {
    while (!stopping_.load()) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0) continue;
        // A readable wake pipe means the destructor has asked to stop.
        if (fds[1].revents) return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Numbers count from 1 in accept order and are assigned before the script runs.
        int number = ++connections_;
        // The lock keeps this append apart from the destructor's swap of peers_.
        std::lock_guard lock(mutex_);
        peers_.emplace_back([this, fd, number] {
            // The Peer owns fd and closes it when the script returns.
            Peer peer(fd, stopping_);
            peer.connectionNumber = number;
            script_(peer);
        });
    }
}

// Returns a copy taken under the lock, so the test can read while scripts still record.
std::vector<ReceivedRequest> ScriptedServer::requests() const {
    std::lock_guard lock(requestsMutex_);
    return requests_;
}

void ScriptedServer::record(const ReceivedRequest& request) {
    std::lock_guard lock(requestsMutex_);
    requests_.push_back(request);
}

std::string response(int status, const std::string& body, const std::vector<std::string>& extraHeaders, bool withLength) {
    // The reason phrase is always "Status". With withLength false, the framing is left to
    // extraHeaders or to the end of the connection.
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    if (withLength) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& h : extraHeaders) text += h + "\r\n";
    return text + "\r\n" + body;
}

std::string gzip(const std::string& bytes) {
    z_stream z{};
    // Window bits 31 are 15 plus 16, which zlib takes as a request for a gzip header and trailer
    // rather than a zlib one.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound plus slack, so the single Z_FINISH call below has room to finish the
    // stream.
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // total_out is the length of the finished stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace testsupport
