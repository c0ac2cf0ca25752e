// The resolver's thread: one c-ares channel, read from the system's settings, and a poll() over
// its sockets and a wake-up descriptor, limited by the channel's next time-out. Only this thread
// touches the channel; other threads hand it questions through the state below, which is never
// freed (the thread is let go at exit).
#include "NameResolver.h"

#include <ares.h>
#include <poll.h>
#include <resolv.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace http::resolver {
namespace {

// Where a test aims the questions.
struct Aim {
    uint16_t port = 0;   // 0: the system's settings
    double patienceSeconds = 0;
};

struct ResolverState {
    std::mutex mutex;
    std::condition_variable aimed;
    std::vector<std::string> questions;   // for the thread to put
    std::optional<Aim> newAim;
    uint64_t aimsAsked = 0;
    uint64_t aimsTaken = 0;
    int wake = -1;
    bool running = false;
};

ResolverState& state() {
    static ResolverState* made = new ResolverState;
    return *made;
}

// The channel's sockets and what each waits for, kept by c-ares's own reports.
using Sockets = std::map<int, short>;

void socketChanged(void* sockets, ares_socket_t fd, int readable, int writable) {
    auto& watched = *static_cast<Sockets*>(sockets);
    if (!readable && !writable) {
        watched.erase(fd);
        return;
    }
    watched[fd] = short((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
}

// A channel that reads the system's settings, or asks the aimed server alone; null with `failure`
// set when c-ares cannot make one.
ares_channel makeChannel(const Aim& aim, Sockets& sockets, std::string& failure) {
    ares_options options{};
    int mask = ARES_OPT_SOCK_STATE_CB;
    options.sock_state_cb = socketChanged;
    options.sock_state_cb_data = &sockets;
    if (aim.port != 0) {
        mask |= ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_FLAGS;
        options.timeout = int(aim.patienceSeconds * 1000);
        options.tries = 1;
        options.flags = ARES_FLAG_NOSEARCH;
    } else if (struct __res_state settings{}; ::res_ninit(&settings) == 0) {
        // The system resolver's own time-out and attempts (resolv.conf's options, else its
        // defaults: two of five seconds), where c-ares would wait four, each twice the one before.
        mask |= ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
        options.timeout = settings.retrans * 1000;
        options.tries = settings.retry;
        ::res_nclose(&settings);
    }
    ares_channel channel = nullptr;
    int rc = ares_init_options(&channel, &options, mask);
    if (rc == ARES_SUCCESS && aim.port != 0)
        rc = ares_set_servers_ports_csv(channel, ("127.0.0.1:" + std::to_string(aim.port)).c_str());
    if (rc == ARES_SUCCESS) return channel;
    failure = ares_strerror(rc);
    if (channel) ares_destroy(channel);
    return nullptr;
}

LookupOutcome outcomeOf(int status, const ares_addrinfo* found) {
    if (status != ARES_SUCCESS || !found || !found->nodes) return {{}, ares_strerror(status == ARES_SUCCESS ? ARES_ENODATA : status)};
    LookupOutcome outcome;
    for (const ares_addrinfo_node* node = found->nodes; node; node = node->ai_next) {
        if (node->ai_addrlen > sizeof(sockaddr_storage)) continue;
        HostAddress address;
        std::memcpy(&address.address, node->ai_addr, node->ai_addrlen);
        address.length = node->ai_addrlen;
        outcome.addresses.push_back(address);
    }
    if (outcome.addresses.empty()) outcome.failure = ares_strerror(ARES_ENODATA);
    return outcome;
}

void answered(void* host, int status, int, ares_addrinfo* found) {
    const std::unique_ptr<std::string> name(static_cast<std::string*>(host));
    nameAnswered(*name, outcomeOf(status, found));
    if (found) ares_freeaddrinfo(found);
}

void put(ares_channel channel, const std::string& host, const std::string& failure) {
    if (!channel) {
        nameAnswered(host, {{}, failure});
        return;
    }
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // May answer before it returns (the hosts file).
    ares_getaddrinfo(channel, host.c_str(), nullptr, &hints, answered, new std::string(host));
}

int msUntilNextTimeOut(ares_channel channel) {
    timeval left{};
    if (!channel || !ares_timeout(channel, nullptr, &left)) return -1;
    return int(left.tv_sec * 1000 + (left.tv_usec + 999) / 1000);
}

void serve() {
    ResolverState& s = state();
    Sockets sockets;
    std::string failure;
    ares_channel channel = makeChannel({}, sockets, failure);
    std::vector<pollfd> watched;
    for (;;) {
        std::vector<std::string> questions;
        std::optional<Aim> aim;
        uint64_t aimNumber = 0;
        {
            std::lock_guard lock(s.mutex);
            questions.swap(s.questions);
            aim = std::exchange(s.newAim, std::nullopt);
            aimNumber = s.aimsAsked;
        }
        if (aim) {
            // Dropping the channel answers its questions as dropped.
            if (channel) ares_destroy(channel);
            sockets.clear();
            failure.clear();
            channel = makeChannel(*aim, sockets, failure);
            {
                std::lock_guard lock(s.mutex);
                s.aimsTaken = aimNumber;
            }
            s.aimed.notify_all();
        }
        for (const std::string& host : questions) put(channel, host, failure);

        watched.assign(1, pollfd{s.wake, POLLIN, 0});
        for (const auto& [fd, events] : sockets) watched.push_back({fd, events, 0});
        if (::poll(watched.data(), watched.size(), msUntilNextTimeOut(channel)) < 0 && errno != EINTR) continue;
        uint64_t count = 0;
        if (watched[0].revents) (void)!::read(s.wake, &count, sizeof count);
        if (!channel) continue;
        for (size_t i = 1; i < watched.size(); ++i) {
            const short ready = watched[i].revents;
            if (!ready) continue;
            const bool readable = ready & (POLLIN | POLLERR | POLLHUP);
            ares_process_fd(channel, readable ? watched[i].fd : ARES_SOCKET_BAD,
                            ready & POLLOUT ? watched[i].fd : ARES_SOCKET_BAD);
        }
        ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);   // the time-outs
    }
}

// Starts the thread when it does not run; under the state's lock. An empty text when it runs.
std::string startLocked(ResolverState& s) {
    if (s.running) return "";
    if (s.wake < 0) s.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.wake < 0) return std::strerror(errno);
    static const int initialized = ares_library_init(ARES_LIB_INIT_ALL);
    if (initialized != ARES_SUCCESS) return ares_strerror(initialized);
    try {
        std::thread(serve).detach();
    } catch (const std::system_error& refused) {
        return refused.what();
    }
    s.running = true;
    return "";
}

void wake(ResolverState& s) {
    const uint64_t one = 1;
    (void)!::write(s.wake, &one, sizeof one);
}

}  // namespace

void ask(const std::string& host) {
    ResolverState& s = state();
    std::string failure;
    {
        std::lock_guard lock(s.mutex);
        failure = startLocked(s);
        if (failure.empty()) s.questions.push_back(host);
    }
    if (!failure.empty()) {
        nameAnswered(host, {{}, failure});
        return;
    }
    wake(s);
}

void aim(uint16_t port, double patienceSeconds) {
    ResolverState& s = state();
    std::unique_lock lock(s.mutex);
    if (!startLocked(s).empty()) return;   // nothing is asked, then
    s.newAim = Aim{port, patienceSeconds};
    const uint64_t number = ++s.aimsAsked;
    wake(s);
    s.aimed.wait(lock, [&] { return s.aimsTaken >= number; });
}

}  // namespace http::resolver
