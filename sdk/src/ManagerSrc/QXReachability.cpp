/*
 * Each factory builds a target, either a host name or an IPv4 address, together with an optional
 * flag source. startNotifer reads the flags once on the next loop turn and then every
 * kPollInterval seconds. poll compares each read with the last one and posts the change
 * notification when they differ. The status functions turn one read of the flags into 1 or 0,
 * using the local Wi-Fi rule only for objects from reachabilityForLocalWiFi.
 */
#include "ManagerSrc/QXReachability.h"

#include "ManagerSrc/TVQNotificationCenter.h"

namespace sdk {
namespace {

namespace reach = http::reach;

http::ReachabilityTarget addressTarget(uint32_t ipv4HostOrder) {
    http::ReachabilityTarget target;
    target.isAddress = true;
    // The address is stored in host byte order, as it was given.
    target.ipv4 = ipv4HostOrder;
    return target;
}

}  // namespace

std::unique_ptr<QXReachability> QXReachability::reachabilityWithHostName(const std::string& hostName,
                                                                         FlagSource source) {
    if (hostName.empty()) return nullptr;
    http::ReachabilityTarget target;
    target.hostName = hostName;
    return std::make_unique<QXReachability>(target, std::move(source));
}

std::unique_ptr<QXReachability> QXReachability::reachabilityWithAddress(uint32_t ipv4HostOrder, FlagSource source) {
    return std::make_unique<QXReachability>(addressTarget(ipv4HostOrder), std::move(source));
}

std::unique_ptr<QXReachability> QXReachability::reachabilityForInternetConnection(FlagSource source) {
    return reachabilityWithAddress(0, std::move(source));
}

std::unique_ptr<QXReachability> QXReachability::reachabilityForLocalWiFi(FlagSource source) {
    auto reachability = reachabilityWithAddress(0xA9FE0000u, std::move(source));
    // This flag makes currentReachabilityStatus use localWiFiStatusForFlags in place of
    // networkStatusForFlags.
    reachability->localWiFiRef_ = true;
    return reachability;
}

QXReachability::QXReachability(http::ReachabilityTarget target, FlagSource source)
    : target_(std::move(target)), source_(std::move(source)) {}

// Stopping here cancels the timer and the posted read, both of which capture this.
QXReachability::~QXReachability() { stopNotifer(); }

bool QXReachability::startNotifer() {
    // Restarting first drops the old timer and clears lastFlags_, so the first poll after a
    // restart always posts.
    stopNotifer();
    foundation::RunLoop& loop = foundation::RunLoop::current();
    notifier_ = loop.addRepeatingTimer(kPollInterval, [this] { poll(); });
    // A delay of 0 gives the first read on the next loop turn instead of after the first interval.
    firstRead_ = loop.postDelayed(0, [this] { poll(); }, this);
    return true;
}

void QXReachability::stopNotifer() {
    notifier_.invalidate();
    firstRead_.cancel();
    lastFlags_.reset();
}

void QXReachability::poll() {
    const std::optional<uint32_t> flags = readFlags();
    // An unreadable read counts as 0. A failed read after flags of 0 therefore posts nothing,
    // while a failed read after nonzero flags posts.
    const bool changed = !lastFlags_ || flags.value_or(0) != *lastFlags_;
    lastFlags_ = flags.value_or(0);
    if (changed)
        TVQNotificationCenter::sharedInstance().defaultCenter().post(kTVQNetworkReachabilityChangedNotification, this);
}

std::optional<uint32_t> QXReachability::readFlags() const {
    // A source that was handed in replaces the interface read entirely.
    if (source_) return source_();
    return http::reachabilityFlags(target_, http::currentInterfaces());
}

int QXReachability::currentReachabilityStatus() const {
    const std::optional<uint32_t> flags = readFlags();
    if (!flags) return 0;
    return localWiFiRef_ ? localWiFiStatusForFlags(*flags) : networkStatusForFlags(*flags);
}

bool QXReachability::connectionRequired() const {
    const std::optional<uint32_t> flags = readFlags();
    return flags && (*flags & reach::kConnectionRequired);
}

int QXReachability::networkStatusForFlags(uint32_t flags) {
    // For example, reachable with connection-required and on-demand set but no intervention gives
    // 1. The same flags with intervention-required give 0, unless the cellular bit is also set.
    if (!(flags & reach::kReachable)) return 0;
    bool reachable = !(flags & reach::kConnectionRequired);
    if (flags & (reach::kConnectionOnDemand | reach::kConnectionOnTraffic))
        reachable = reachable || !(flags & reach::kInterventionRequired);
    return reachable || (flags & reach::kIsWWAN) ? 1 : 0;
}

int QXReachability::localWiFiStatusForFlags(uint32_t flags) {
    // Both the reachable bit and the direct bit must be set.
    return (flags & reach::kReachable) && (flags & reach::kIsDirect) ? 1 : 0;
}

}  // namespace sdk
