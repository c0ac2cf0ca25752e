// The lookups streams wait for, and what they found. A lookup is shared while a stream holds it;
// the table below only points at it, so the lookup nobody waits for any more is gone when its
// last stream lets it go. The table is never freed: the resolver's thread,
// let go at exit, may still answer into it.
#include "http/NameLookups.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "NameResolver.h"
#include "http/AddressLiteral.h"

namespace http {

NameLookup::NameLookup(std::string host) : host_(std::move(host)) {}

NameLookup::NameLookup(std::string host, LookupOutcome outcome)
    : host_(std::move(host)), outcome_(std::move(outcome)), done_(true) {}

uint64_t NameLookup::callWhenDone(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    if (isDone()) return 0;
    calls_.emplace(++lastCall_, std::move(call));
    return lastCall_;
}

void NameLookup::forgetCall(uint64_t number) {
    std::lock_guard lock(mutex_);
    calls_.erase(number);
}

void NameLookup::finish(LookupOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
    done_.store(true, std::memory_order_release);
    // Made under the lock, so a stream that forgot its call (and may be gone) is never called.
    for (const auto& [number, call] : calls_) call();
    calls_.clear();
}

namespace {

// A question out, and the lookup that waits for its answer while a stream holds it.
struct Question {
    std::weak_ptr<NameLookup> awaited;
    double askedAt = 0;
};

// What a question found, for the streams of the next minute.
struct KeptAnswer {
    std::vector<HostAddress> addresses;
    double askedAt = 0;
};

struct LookupTable {
    std::mutex mutex;
    std::map<std::string, Question> questions;   // by host
    std::map<std::string, KeptAnswer> kept;      // by host
};

LookupTable& table() {
    static LookupTable* made = new LookupTable;
    return *made;
}

bool isKept(const KeptAnswer& answer, double now) {
    // A clock that went back (or another clock) keeps nothing.
    const double age = now - answer.askedAt;
    return age >= 0 && age < NameLookups::kKeepSeconds;
}

// The address a literal names, without a resolver (and no wait for one).
LookupOutcome addressOfLiteral(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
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

}  // namespace

std::shared_ptr<NameLookup> NameLookups::lookUp(const std::string& host, double now) {
    if (isAddressLiteral(host)) return std::make_shared<NameLookup>(host, addressOfLiteral(host));
    LookupTable& t = table();
    std::shared_ptr<NameLookup> lookup;
    {
        std::lock_guard lock(t.mutex);
        std::erase_if(t.kept, [now](const auto& entry) { return !isKept(entry.second, now); });
        if (const auto kept = t.kept.find(host); kept != t.kept.end())
            return std::make_shared<NameLookup>(host, LookupOutcome{kept->second.addresses, {}});
        const auto out = t.questions.find(host);
        if (out != t.questions.end())
            if (auto shared = out->second.awaited.lock()) return shared;
        lookup = std::make_shared<NameLookup>(host);
        if (out != t.questions.end()) {
            // Its question is still out: this lookup waits for that answer.
            out->second.awaited = lookup;
            return lookup;
        }
        t.questions.emplace(host, Question{lookup, now});
    }
    resolver::ask(host);
    return lookup;
}

void NameLookups::aimAtNameServer(uint16_t port, double patienceSeconds) {
    resolver::aim(port, patienceSeconds);
    LookupTable& t = table();
    std::lock_guard lock(t.mutex);
    t.kept.clear();
}

void resolver::nameAnswered(const std::string& host, LookupOutcome outcome) {
    LookupTable& t = table();
    std::shared_ptr<NameLookup> lookup;
    {
        std::lock_guard lock(t.mutex);
        const auto out = t.questions.find(host);
        if (out == t.questions.end()) return;
        lookup = out->second.awaited.lock();
        if (!outcome.addresses.empty()) t.kept[host] = KeptAnswer{outcome.addresses, out->second.askedAt};
        t.questions.erase(out);
    }
    if (lookup) lookup->finish(std::move(outcome));
}

}  // namespace http
