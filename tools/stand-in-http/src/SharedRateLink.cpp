#include "stand_in/SharedRateLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace stand_in {
namespace {

// What a connection holds of the server's answer before it stops reading the server.
constexpr size_t kMostHeldPerConnection = 64 * 1024;
// What one connection may bring in a turn: connections take turns in small pieces.
constexpr uint64_t kMostPerLinkTurn = 512;
// How often the link looks again while bytes wait for their time or an answer is awaited.
constexpr int kLinkTickMs = 5;
// How long a paced step waits for a server to begin answering what a client asked (or for a new
// connection's client to ask) before the step may end with nothing brought: on a loaded machine
// the server's answer takes real time the test's clock must not run past.
constexpr auto kMostAnswerWait = std::chrono::seconds(1);

void closeLinkFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int connectToTarget(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

struct LinkConnection {
    int client = -1, server = -1;
    std::string down;   // from the server, not yet brought
    std::string up;     // from the client, not yet sent on
    bool serverDone = false;
    // Since when the client's question (or, for a new connection, the client itself) awaits the
    // server's first bytes; unset while nothing is awaited.
    std::optional<std::chrono::steady_clock::time_point> awaitingSince = std::chrono::steady_clock::now();

    ~LinkConnection() {
        closeLinkFd(client);
        closeLinkFd(server);
    }
    bool isOver() const { return client < 0 || (serverDone && down.empty()); }
    bool awaitsAnAnswer(std::chrono::steady_clock::time_point now) const {
        return awaitingSince && server >= 0 && now - *awaitingSince < kMostAnswerWait;
    }
};

}  // namespace

class SharedRateLink::Relay {
public:
    Relay(int listenFd, uint16_t port, uint16_t targetPort, double bytesPerSecond)
        : listen_(listenFd), port_(port), target_(targetPort), rate_(bytesPerSecond) {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { run(); });
    }
    ~Relay() {
        stopping_ = true;
        wake();
        thread_.join();
        closeLinkFd(listen_);
        closeLinkFd(wake_[0]);
        closeLinkFd(wake_[1]);
    }

    uint16_t port() const { return port_; }
    void grant(uint64_t bytes) {
        {
            std::lock_guard lock(mutex_);
            budget_ = bytes;
            idle_ = false;
        }
        wake();
    }
    bool isStepOver() const {
        std::lock_guard lock(mutex_);
        return budget_ == 0 || idle_;
    }
    uint64_t brought() const { return brought_.load(); }
    int made() const { return connections_.load(); }
    int waiting() const { return waiting_.load(); }
    int mostSharing() const {
        std::lock_guard lock(mutex_);
        return mostSharing_;
    }

private:
    void wake() {
        const char byte = 1;
        if (wake_[1] >= 0) (void)!::write(wake_[1], &byte, 1);
    }

    void run() {
        auto lastRefill = std::chrono::steady_clock::now();
        double owed = 0;   // the real-clock link's bytes not yet whole
        while (!stopping_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (auto& c : open_) {
                fds.push_back({c.client, POLLIN, 0});
                fds.push_back({c.server < 0 ? -1 : c.server,
                               short((c.down.size() < kMostHeldPerConnection ? POLLIN : 0) | (c.up.empty() ? 0 : POLLOUT)), 0});
            }
            const bool waiting = std::any_of(open_.begin(), open_.end(), [](const LinkConnection& c) { return !c.down.empty(); });
            const bool awaiting = rate_ <= 0 && isAwaitingAnAnswer();
            const int timeout = (rate_ > 0 && waiting) || awaiting ? kLinkTickMs : -1;
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) {
                char drain[64];
                while (::read(wake_[0], drain, sizeof drain) > 0) {}
            }
            bool serverSent = false;
            size_t at = 2;
            for (auto& c : open_) {
                const short clientEvents = fds[at++].revents, serverEvents = fds[at++].revents;
                if (clientEvents & (POLLIN | POLLHUP | POLLERR)) readClient(c);
                if (serverEvents & (POLLIN | POLLHUP | POLLERR)) serverSent |= readServer(c);
                if (serverEvents & POLLOUT) writeServer(c);
            }
            // After the connections polled: a new one has no events yet.
            if (fds[0].revents & POLLIN) accept();
            if (rate_ > 0) {
                const auto now = std::chrono::steady_clock::now();
                owed = std::min(owed + rate_ * std::chrono::duration<double>(now - lastRefill).count(), rate_ * 0.1 + 1);
                lastRefill = now;
                std::lock_guard lock(mutex_);
                owed -= double(bring(uint64_t(owed)));
            } else {
                std::lock_guard lock(mutex_);
                budget_ -= bring(budget_);
                // Nothing held, the servers sent nothing this turn and no question awaits its
                // answer: nothing left to bring now.
                if (!serverSent && !isAwaitingAnAnswer() &&
                    std::all_of(open_.begin(), open_.end(), [](const LinkConnection& c) { return c.down.empty(); }))
                    idle_ = true;
            }
            open_.remove_if([](const LinkConnection& c) { return c.isOver(); });
            waiting_ = int(std::count_if(open_.begin(), open_.end(), [](const LinkConnection& c) { return !c.down.empty(); }));
        }
        open_.clear();
    }

    void accept() {
        const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) return;
        ++connections_;
        auto& c = open_.emplace_back();
        c.client = client;
        c.server = connectToTarget(target_);
        if (c.server < 0) closeLinkFd(c.client);
    }

    bool isAwaitingAnAnswer() const {
        const auto now = std::chrono::steady_clock::now();
        return std::any_of(open_.begin(), open_.end(), [&](const LinkConnection& c) { return c.awaitsAnAnswer(now); });
    }

    void readClient(LinkConnection& c) {
        char buffer[16 * 1024];
        const ssize_t n = ::recv(c.client, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.up.append(buffer, size_t(n));
            writeServer(c);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            closeLinkFd(c.client);   // the client went: so does the server's side
        }
    }

    void writeServer(LinkConnection& c) {
        if (c.server < 0 || c.up.empty()) return;
        const ssize_t n = ::send(c.server, c.up.data(), c.up.size(), MSG_NOSIGNAL);
        if (n > 0) {
            c.up.erase(0, size_t(n));
            if (!c.awaitingSince) c.awaitingSince = std::chrono::steady_clock::now();
        }
    }

    // True when the server sent something.
    bool readServer(LinkConnection& c) {
        char buffer[16 * 1024];
        const ssize_t n = ::recv(c.server, buffer, std::min(sizeof buffer, kMostHeldPerConnection - std::min(kMostHeldPerConnection, c.down.size())), 0);
        if (n > 0) {
            c.down.append(buffer, size_t(n));
            c.awaitingSince.reset();
            return true;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            c.serverDone = true;
            closeLinkFd(c.server);
        }
        return false;
    }

    // Brings up to `most` bytes to the clients, the connections with bytes taking turns; returns
    // what it brought.
    uint64_t bring(uint64_t most) {
        uint64_t brought = 0;
        for (bool moved = true; moved && brought < most;) {
            moved = false;
            const size_t holding = size_t(std::count_if(open_.begin(), open_.end(),
                                                        [](const LinkConnection& c) { return c.client >= 0 && !c.down.empty(); }));
            if (holding == 0) break;
            mostSharing_ = std::max(mostSharing_, int(holding));
            const uint64_t turn = std::clamp<uint64_t>((most - brought) / holding, 1, kMostPerLinkTurn);
            for (auto& c : open_) {
                if (c.client < 0 || c.down.empty() || brought >= most) continue;
                const size_t size = size_t(std::min<uint64_t>({turn, most - brought, c.down.size()}));
                const ssize_t n = ::send(c.client, c.down.data(), size, MSG_NOSIGNAL);
                if (n > 0) {
                    c.down.erase(0, size_t(n));
                    brought += uint64_t(n);
                    moved = true;
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    closeLinkFd(c.client);
                }
            }
        }
        brought_ += brought;
        return brought;
    }

    int listen_;
    int wake_[2] = {-1, -1};
    const uint16_t port_, target_;
    const double rate_;
    std::list<LinkConnection> open_;   // the relay thread's
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> brought_{0};
    std::atomic<int> connections_{0};
    std::atomic<int> waiting_{0};
    mutable std::mutex mutex_;
    uint64_t budget_ = 0;
    bool idle_ = true;
    int mostSharing_ = 0;   // the most connections that held bytes to bring at once
    std::thread thread_;
};

std::unique_ptr<SharedRateLink> SharedRateLink::start(uint16_t targetPort, double bytesPerSecond, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 256) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = std::string("the link cannot listen: ") + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<SharedRateLink>(
        new SharedRateLink(std::make_unique<Relay>(fd, ntohs(address.sin_port), targetPort, bytesPerSecond)));
}

SharedRateLink::SharedRateLink(std::unique_ptr<Relay> relay) : relay_(std::move(relay)) {}
SharedRateLink::~SharedRateLink() = default;

uint16_t SharedRateLink::port() const { return relay_->port(); }
std::string SharedRateLink::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port()) + "/"; }
void SharedRateLink::grant(uint64_t bytes) { relay_->grant(bytes); }
bool SharedRateLink::isStepOver() const { return relay_->isStepOver(); }
uint64_t SharedRateLink::bytesBrought() const { return relay_->brought(); }
int SharedRateLink::connectionCount() const { return relay_->made(); }
int SharedRateLink::mostSharingAtOnce() const { return relay_->mostSharing(); }
int SharedRateLink::connectionsWaiting() const { return relay_->waiting(); }

}  // namespace stand_in
