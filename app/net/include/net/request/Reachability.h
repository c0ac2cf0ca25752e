// Whether a host or the network at large can be reached, and how (WWAN or
// Wi-Fi), with an optional notifier that posts on every change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <foundation/RunLoop.h>
#include <http/ReachabilityFlags.h>

namespace net {

enum class NetworkStatus : unsigned { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

inline constexpr char kReachabilityChangedNotification[] = "NetworkReachabilityChangedNotification";

// One target. Flags come from the host's interfaces (http::reachabilityFlags);
// a flags source can be given for tests. The notifier polls on the run loop it
// was started on and posts kReachabilityChangedNotification, with this object
// as sender, through the default notification centre whenever the flags change.
class Reachability {
public:
    using FlagsSource = std::function<std::optional<uint32_t>()>;

    static std::unique_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    // Address in network byte order.
    static std::unique_ptr<Reachability> reachabilityWithAddress(uint32_t ipv4NetworkOrder);
    static std::unique_ptr<Reachability> reachabilityForInternetConnection();
    static std::unique_ptr<Reachability> reachabilityForLocalWiFi();
    static std::string makeAddressKey(uint32_t ipv4NetworkOrder);

    Reachability(std::string key, http::ReachabilityTarget target, FlagsSource source = {});
    ~Reachability();

    bool startNotifier();
    void stopNotifier();

    NetworkStatus currentReachabilityStatus() const;
    NetworkStatus networkStatusForFlags(uint32_t flags) const;
    bool isReachable() const { return currentReachabilityStatus() != NetworkStatus::NotReachable; }
    bool isReachableViaWWAN() const { return currentReachabilityStatus() == NetworkStatus::ReachableViaWWAN; }
    bool isReachableViaWiFi() const { return currentReachabilityStatus() == NetworkStatus::ReachableViaWiFi; }
    bool isConnectionRequired() const;
    bool connectionRequired() const { return isConnectionRequired(); }
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;
    uint32_t reachabilityFlags() const;

    std::string key() const;
    void setKey(std::string key);
    bool operator==(const Reachability& other) const { return key() == other.key(); }

    static constexpr double kPollInterval = 2.0;

private:
    std::optional<uint32_t> readFlags() const;
    void poll();

    mutable std::mutex mutex_;
    std::string key_;
    http::ReachabilityTarget target_;
    FlagsSource source_;
    foundation::Timer notifier_;
    std::optional<uint32_t> lastFlags_;
};

}  // namespace net
