// Host names looked up apart from the threads that wait for them. A lookup takes as long as the
// name server makes it (two silent attempts of five seconds by default), so each runs on a thread
// of its own, never on the loop of a stream that waits for it: a stream waiting for its name holds
// nothing else, and the time-out of its request ends the wait. One lookup serves every stream
// that asks for the same name while it runs, and what it found is kept a short while for the
// streams after; a failure is not kept, so the next stream asks again.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace http {

// One address of a host, its port not set.
struct HostAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// What a lookup found: the host's addresses, or why there are none.
struct LookupOutcome {
    std::vector<HostAddress> addresses;
    std::string failure;   // set when there are no addresses
};

// One name's lookup, shared by the streams that wait for it. Thread-safe.
class NameLookup {
public:
    // A lookup under way: its descriptor is made here (-1 when none could be).
    NameLookup(std::string host, double askedAt);
    // A lookup done when made (an address literal, or one that could not be started).
    NameLookup(std::string host, LookupOutcome outcome);
    ~NameLookup();
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;

    const std::string& host() const { return host_; }
    double askedAt() const { return askedAt_; }
    // Readable from the moment the lookup is done on, for a loop to watch; -1 for a lookup done
    // when made.
    int readyDescriptor() const { return ready_; }
    bool isDone() const { return done_.load(std::memory_order_acquire); }
    // What it found: read it once isDone() says so.
    const LookupOutcome& outcome() const { return outcome_; }

    // Ends the lookup with what it found (once, on the thread that looked).
    void finish(LookupOutcome outcome);

private:
    std::string host_;
    double askedAt_ = 0;
    int ready_ = -1;
    LookupOutcome outcome_;
    std::atomic<bool> done_{false};
};

class NameLookups {
public:
    // How long what a lookup found serves later streams, from when it was asked for: a host that
    // moves is found again within a minute.
    static constexpr double kKeepSeconds = 60;
    // The most names looked up at once; more wait in line for a thread. Far more hosts than the
    // program's servers and a page's pictures name at once, so only names whose servers are all
    // silent fill it, and a stream that waits in line is bounded by its request's time-out.
    static constexpr size_t kMostLookupsAtOnce = 16;

    using LookupFunction = std::function<LookupOutcome(const std::string& host)>;

    // The lookup of `host`, asked at `now` (seconds on the asker's clock): an address literal is
    // done at once, without a thread; a name shares the lookup under way, or kept since it was
    // asked less than kKeepSeconds ago, else a new one starts.
    static std::shared_ptr<NameLookup> lookUp(const std::string& host, double now);
    // The system's resolver, on the calling thread: every address of the host (or the literal's
    // own), for a stream connection.
    static LookupOutcome systemLookup(const std::string& host);
    // For tests: what looks names up on the lookup threads (empty: the system's resolver). Waits
    // for the lookups under way to end first, and forgets what was kept.
    static void setLookupFunction(LookupFunction lookup);
};

}  // namespace http
