// A scripted HTTP server on 127.0.0.1 for the engine network tests: plain POSIX sockets,
// one thread per accepted connection, each running the test's script.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <testkit/Patience.h>

namespace vitest {

// A TCP listener on 127.0.0.1 at a port the kernel picks (written to *port).
inline int OpenLoopbackListener(int backlog, uint16_t* port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener, backlog);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return listener;
}

// One accepted connection as the script sees it. Reads give up when the server stops.
class ServerConnection {
public:
    ServerConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    // What has come by the end of the next request's head (through the blank line);
    // empty when the peer closed first.
    std::string ReadHead() {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos)
            if (!ReadSome(request)) return {};
        return request;
    }
    // The next request's head plus a Content-Length body; empty when the peer closed first.
    std::string ReadRequest() {
        std::string request = ReadHead();
        if (request.empty()) return {};
        const size_t headEnd = request.find("\r\n\r\n") + 4;
        const size_t at = request.find("Content-Length: ");
        const size_t body = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
        while (request.size() < headEnd + body)
            if (!ReadSome(request)) break;
        return request;
    }
    void Send(const std::string& bytes) { Send(bytes.data(), bytes.size()); }
    void Send(const char* data, size_t length) {
        while (length) {
            const ssize_t n = send(fd_, data, length, MSG_NOSIGNAL);
            if (n <= 0) return;
            data += n;
            length -= size_t(n);
        }
    }
    // Closes with a TCP reset instead of a normal close.
    void Reset() {
        const linger hard{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        Close();
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // Says nothing until the peer closes or the server stops.
    void StaySilent() {
        std::string ignored;
        while (ReadSome(ignored)) {
        }
    }
    ~ServerConnection() { Close(); }

private:
    bool ReadSome(std::string& into) {
        char buffer[65536];
        while (!stopping_ && fd_ >= 0) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
            if (n <= 0) return false;
            into.append(buffer, size_t(n));
            return true;
        }
        return false;
    }

    int fd_;
    const std::atomic<bool>& stopping_;
};

class ScriptedServer {
public:
    using Script = std::function<void(ServerConnection&, int connectionNumber)>;

    explicit ScriptedServer(Script script, int backlog = 64) : script_(std::move(script)) {
        listener_ = OpenLoopbackListener(backlog, &port_);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~ScriptedServer() {
        stopping_ = true;
        acceptor_.join();
        for (std::thread& t : workers_) t.join();
        close(listener_);
    }

    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Connections() const { return accepted_; }
    // Requests seen so far, in arrival order.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }
    void Record(const std::string& request) {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(request);
    }

private:
    void AcceptLoop() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const int number = accepted_++;
            workers_.emplace_back([this, fd, number] {
                ServerConnection connection(fd, stopping_);
                script_(connection, number);
            });
        }
    }

    Script script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::vector<std::string> requests_;
};

// A loopback port nobody listens on (bound by the OS, then let go).
inline int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Holds the accept queue of a backlog-0 listener full with one connection nobody accepts:
// further connects get no answer.
inline int FillAcceptQueue(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    return fd;
}

// A minimal reply with a Content-Length.
inline std::string Reply(int status, const std::string& body, const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extraHeaders + "\r\n" + body;
}

// How long a test waits for something that is bound to come: a bound on a hang only, scaled for
// the build and the machine, since every wait ends as soon as its event comes.
inline const int kPatienceMs = testkit::milliseconds();

// Waits for a predicate with a bounded deadline, the way the tests wait on the worker.
template <class Predicate>
bool WaitUntil(std::mutex& lock, std::condition_variable& changed, Predicate done, int ms = kPatienceMs) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::milliseconds(ms), done);
}

// A one-way signal, e.g. from a test to a server script.
class Flag {
public:
    void Raise() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    // Waits (bounded) for Raise; false when it did not come.
    bool Wait(int ms = kPatienceMs) { return WaitUntil(lock_, changed_, [&] { return raised_; }, ms); }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool raised_ = false;
};

}  // namespace vitest
