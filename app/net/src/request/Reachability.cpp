/*
 * Tells whether a host, an IPv4 address, the internet in general or the local Wi-Fi network can be
 * reached, and posts a notification when that changes. Each instance holds three things: a key
 * naming what it watches, a target for the HTTP layer's flag query, and an optional flags source
 * that replaces that query. Flags are read fresh for every status question and classified by
 * networkStatusForFlags. startNotifier polls on a repeating timer of the current run loop and
 * posts kReachabilityChangedNotification only when the flags differ from the previous read.
 */
#include "net/request/Reachability.h"

#include <foundation/NotificationCenter.h>

#include <arpa/inet.h>

namespace net {

namespace {
// networkStatusForFlags compares the key against this constant to give the local Wi-Fi instance
// its own rule.
constexpr char kInternetKey[] = "InternetConnection";
constexpr char kLocalWiFiKey[] = "LocalWiFiConnection";

http::ReachabilityTarget addressTarget(uint32_t hostOrder) {
    http::ReachabilityTarget t;
    t.isAddress = true;
    t.ipv4 = hostOrder;
    return t;
}
}  // namespace

Reachability::Reachability(std::string key, http::ReachabilityTarget target, FlagsSource source)
    : key_(std::move(key)), target_(std::move(target)), source_(std::move(source)) {}

Reachability::~Reachability() { stopNotifier(); }

std::unique_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    // An empty host name yields null rather than an instance.
    if (hostName.empty()) return nullptr;
    http::ReachabilityTarget t;
    t.hostName = hostName;
    return std::make_unique<Reachability>(hostName, t);
}

std::unique_ptr<Reachability> Reachability::reachabilityWithAddress(uint32_t ipv4NetworkOrder) {
    // The target takes the address in host order, while the key shows it dotted. For example,
    // network-order bytes a, b, c, d give the key "a.b.c.d".
    return std::make_unique<Reachability>(makeAddressKey(ipv4NetworkOrder), addressTarget(ntohl(ipv4NetworkOrder)));
}

std::unique_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return std::make_unique<Reachability>(kInternetKey, addressTarget(0));
}

std::unique_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    return std::make_unique<Reachability>(kLocalWiFiKey, addressTarget(0xA9FE0000u));
}

std::string Reachability::makeAddressKey(uint32_t ipv4NetworkOrder) {
    const uint32_t a = ntohl(ipv4NetworkOrder);
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) + "." +
           std::to_string(a & 0xFF);
}

std::optional<uint32_t> Reachability::readFlags() const {
    // A source given at construction replaces the system query. An empty optional means the flags
    // could not be read.
    if (source_) return source_();
    return http::reachabilityFlags(target_, http::currentInterfaces());
}

NetworkStatus Reachability::networkStatusForFlags(uint32_t flags) const {
    using namespace http::reach;
    // Checks run in this order: unreachable first, then the Wi-Fi instance (which needs a direct
    // route), then WWAN, then the remaining bits with reachable, local-address and direct removed.
    // For example, a rest of exactly transient plus connection-required is NotReachable, but
    // transient alone or with other bits is Wi-Fi.
    if (!(flags & kReachable)) return NetworkStatus::NotReachable;
    if (key() == kLocalWiFiKey) return (flags & kIsDirect) ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable;
    const uint32_t rest = flags & ~(kReachable | kIsLocalAddress | kIsDirect);
    if (flags & kIsWWAN) return NetworkStatus::ReachableViaWWAN;
    if (rest == (kTransientConnection | kConnectionRequired)) return NetworkStatus::NotReachable;
    if (rest & kTransientConnection) return NetworkStatus::ReachableViaWiFi;
    if (rest == 0) return NetworkStatus::ReachableViaWiFi;
    if (rest & kConnectionRequired) return NetworkStatus::ReachableViaWiFi;
    return NetworkStatus::NotReachable;
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    auto flags = readFlags();
    // Flags that cannot be read count as not reachable.
    return flags ? networkStatusForFlags(*flags) : NetworkStatus::NotReachable;
}

bool Reachability::isConnectionRequired() const {
    auto f = readFlags();
    return f && (*f & http::reach::kConnectionRequired);
}

bool Reachability::isConnectionOnDemand() const {
    using namespace http::reach;
    auto f = readFlags();
    return f && (*f & kConnectionRequired) && (*f & (kConnectionOnTraffic | kConnectionOnDemand));
}

bool Reachability::isInterventionRequired() const {
    using namespace http::reach;
    auto f = readFlags();
    return f && (*f & kConnectionRequired) && (*f & kInterventionRequired);
}

// Returns 0 when the flags cannot be read, which looks the same as no flags set.
uint32_t Reachability::reachabilityFlags() const { return readFlags().value_or(0); }

std::string Reachability::key() const {
    std::lock_guard lock(mutex_);
    return key_;
}

void Reachability::setKey(std::string key) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
}

bool Reachability::startNotifier() {
    // The current flags are recorded first, so polling reports only changes made after the start,
    // not the initial state.
    lastFlags_ = readFlags();
    // The phone's service calls back on change; here the interfaces are polled.
    notifier_ = foundation::RunLoop::current().addRepeatingTimer(kPollInterval, [this] { poll(); });
    // The timer captures this, so stopNotifier (also run by the destructor) must end it before the
    // object goes away.
    return notifier_.isValid();
}

void Reachability::stopNotifier() { notifier_.invalidate(); }

void Reachability::poll() {
    auto flags = readFlags();
    // Comparing the optionals also catches a switch between readable and unreadable flags.
    if (flags == lastFlags_) return;
    lastFlags_ = flags;
    foundation::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, this);
}

}  // namespace net
