// The lookup threads and what they found. The threads are let go rather than joined: a lookup
// cannot be stopped, and a program that ends must not wait for a silent name server. They touch
// only the lookups they hold and the state below, which is never freed.
#include "http/NameLookups.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "http/AddressLiteral.h"

namespace http {

NameLookup::NameLookup(std::string host, double askedAt)
    : host_(std::move(host)), askedAt_(askedAt), ready_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

NameLookup::NameLookup(std::string host, LookupOutcome outcome)
    : host_(std::move(host)), outcome_(std::move(outcome)), done_(true) {}

NameLookup::~NameLookup() {
    if (ready_ >= 0) ::close(ready_);
}

void NameLookup::finish(LookupOutcome outcome) {
    outcome_ = std::move(outcome);
    done_.store(true, std::memory_order_release);
    // Never read back: the descriptor stays readable for every stream that watches it.
    const uint64_t one = 1;
    (void)!::write(ready_, &one, sizeof one);
}

namespace {

struct LookupState {
    std::mutex mutex;
    std::condition_variable threadEnded;
    // Under way, or done and kept: by host.
    std::map<std::string, std::shared_ptr<NameLookup>> byHost;
    std::deque<std::shared_ptr<NameLookup>> waiting;
    size_t threads = 0;
    NameLookups::LookupFunction lookup;   // empty: the system's resolver
};

LookupState& state() {
    static LookupState* made = new LookupState;
    return *made;
}

bool isKept(const NameLookup& lookup, double now) {
    if (!lookup.isDone()) return true;
    // A clock that went back (or another clock) keeps nothing.
    const double age = now - lookup.askedAt();
    return age >= 0 && age < NameLookups::kKeepSeconds;
}

// A lookup thread: serves the line until it is empty.
void serveLookups() {
    LookupState& s = state();
    std::unique_lock lock(s.mutex);
    while (!s.waiting.empty()) {
        const std::shared_ptr<NameLookup> lookup = std::move(s.waiting.front());
        s.waiting.pop_front();
        const NameLookups::LookupFunction lookUpNow = s.lookup;
        lock.unlock();
        LookupOutcome outcome = lookUpNow ? lookUpNow(lookup->host()) : NameLookups::systemLookup(lookup->host());
        lock.lock();
        if (outcome.addresses.empty()) {
            if (const auto it = s.byHost.find(lookup->host()); it != s.byHost.end() && it->second == lookup)
                s.byHost.erase(it);
        }
        lookup->finish(std::move(outcome));
    }
    --s.threads;
    s.threadEnded.notify_all();
}

}  // namespace

std::shared_ptr<NameLookup> NameLookups::lookUp(const std::string& host, double now) {
    if (isAddressLiteral(host)) return std::make_shared<NameLookup>(host, systemLookup(host));
    LookupState& s = state();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.byHost, [now](const auto& entry) { return !isKept(*entry.second, now); });
    if (const auto it = s.byHost.find(host); it != s.byHost.end()) return it->second;
    auto lookup = std::make_shared<NameLookup>(host, now);
    if (lookup->readyDescriptor() < 0)
        return std::make_shared<NameLookup>(host, LookupOutcome{{}, std::strerror(errno)});
    if (s.threads < kMostLookupsAtOnce) {
        try {
            std::thread(serveLookups).detach();
            ++s.threads;
        } catch (const std::system_error& refused) {
            // The threads there are serve the line; without one nobody would.
            if (s.threads == 0) return std::make_shared<NameLookup>(host, LookupOutcome{{}, refused.what()});
        }
    }
    s.byHost.emplace(host, lookup);
    s.waiting.push_back(lookup);
    return lookup;
}

LookupOutcome NameLookups::systemLookup(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Address literals need no resolver (and no wait for one).
    hints.ai_flags = isAddressLiteral(host) ? AI_NUMERICHOST : AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) return {{}, rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc)};
    LookupOutcome outcome;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        HostAddress address;
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        outcome.addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return outcome;
}

void NameLookups::setLookupFunction(LookupFunction lookup) {
    LookupState& s = state();
    std::unique_lock lock(s.mutex);
    s.threadEnded.wait(lock, [&] { return s.threads == 0; });
    s.lookup = std::move(lookup);
    s.byHost.clear();
}

}  // namespace http
