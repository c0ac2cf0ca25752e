// Host names looked up apart from the threads that wait for them. The questions go to the name
// servers of the system's settings (resolv.conf, the hosts file first, as the system's resolver
// reads them) through an asynchronous resolver, each with its own time-outs: a name whose server
// keeps silent costs no thread and no descriptor, and holds back no other name. A stream waiting
// for its name holds nothing else (its loop is woken when the name is found), and the time-out of
// its request ends the wait. One lookup serves every stream that asks for the same name while it
// runs; once no stream waits for it, it is gone (its question may still be out, and a stream that
// asks for the name again takes up its answer). What it found is kept a short while for the
// streams after; a failure is not kept, so the next stream asks again.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
    // A lookup under way.
    explicit NameLookup(std::string host);
    // A lookup done when made (an address literal, or an answer kept).
    NameLookup(std::string host, LookupOutcome outcome);
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;

    const std::string& host() const { return host_; }
    bool isDone() const { return done_.load(std::memory_order_acquire); }
    // What it found: read it once isDone() says so.
    const LookupOutcome& outcome() const { return outcome_; }

    // Makes `call` once the lookup is done, on the resolver's thread (a stream's call wakes its
    // loop): its number, or 0 when the lookup is done already and nothing will be called.
    uint64_t callWhenDone(std::function<void()> call);
    // Once this returns, that call is never made (nor running).
    void forgetCall(uint64_t number);

    // Ends the lookup with what it found (once, on the resolver's thread).
    void finish(LookupOutcome outcome);

private:
    std::string host_;
    LookupOutcome outcome_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;   // the calls, and finish against them
    std::map<uint64_t, std::function<void()>> calls_;
    uint64_t lastCall_ = 0;
};

class NameLookups {
public:
    // How long what a lookup found serves later streams, from when it was asked for: a host that
    // moves is found again within a minute.
    static constexpr double kKeepSeconds = 60;

    // The lookup of `host`, asked at `now` (seconds on the asker's clock): an address literal is
    // done at once, without the resolver, and so is a name found less than kKeepSeconds before;
    // a name shares the lookup that streams wait for, else a new one starts (taking up the
    // question still out for the name, when there is one).
    static std::shared_ptr<NameLookup> lookUp(const std::string& host, double now);

    // For tests: every lookup from now on asks only the name server on 127.0.0.1:`port`, once a
    // question, waiting `patienceSeconds` for its answer, and takes names as given (no search
    // domains); port 0 gives back the system's settings. The questions out are dropped (their
    // lookups fail) and what was kept is forgotten. Returns once the resolver asks there.
    static void aimAtNameServer(uint16_t port, double patienceSeconds);
};

}  // namespace http
