// Reachability watcher of the engine over the host's network interfaces, and the
// process-wide monitor that relays changes to the network-state observers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {

// Reachability flags, with the bit values the map SDK's callers know.
enum : uint32_t {
    kVReachTransientConnection = 0x1,
    kVReachReachable = 0x2,
    kVReachConnectionRequired = 0x4,
    kVReachConnectionOnTraffic = 0x8,
    kVReachInterventionRequired = 0x10,
    kVReachConnectionOnDemand = 0x20,
    kVReachIsLocalAddress = 0x10000,
    kVReachIsDirect = 0x20000,
    kVReachIsWWAN = 0x40000,
};

// networkStatusForFlags results.
enum : int { kVNotReachable = 0, kVReachableViaWWAN = 1, kVReachableViaWiFi = 2 };

inline constexpr const char* kVReachabilityChangedNotification = "TVQNetworkReachabilityChangedNotification";
inline constexpr const char* kVLocalWiFiKey = "LocalWiFiConnection";

// Reads the current flags; false when they cannot be read.
using VReachabilityFlagSource = std::function<bool(uint32_t& flags)>;
// Opens the descriptor whose readable data means the interfaces may have changed; -1
// when it cannot. The watcher owns what it gets and closes it.
using VReachabilityEventSource = std::function<int()>;

// Flags of the host's interfaces (getifaddrs); nothing is sent anywhere. Reachable when
// a non-loopback interface is up and running with an address; is-direct when one of
// them is a broadcast-capable local link; WWAN when all of them are point-to-point or
// cellular-named links.
bool V_ReadInterfaceFlags(uint32_t& flags);
// A routing netlink socket that hears link and address changes.
int V_OpenRoutingSocket();

class Tavin_Reachability;

// Where the change notification goes: the sdk layer installs a poster onto its
// notification centre. Without one, changes are dropped. Called on the main thread.
using VReachabilityNotifier = std::function<void(const char* name, Tavin_Reachability* object)>;
void V_SetReachabilityNotifier(VReachabilityNotifier notifier);

// Watches one host name. The flags come from the host's interfaces (or an injected
// source), never from a probe of the host. Lives on the thread that made it; the
// notifier's watcher thread only reads flags and posts to the main queue, and a change
// reaching the main thread after the watcher is gone is dropped. Made only by
// reachabilityWithHostName: a change is posted through the shared owner, so a watcher
// made any other way could never deliver one.
class Tavin_Reachability : public std::enable_shared_from_this<Tavin_Reachability> {
    struct Made {
        explicit Made() = default;
    };

public:
    // Null for an empty host name.
    static std::shared_ptr<Tavin_Reachability> reachabilityWithHostName(
        const CVString& hostName, VReachabilityFlagSource source = V_ReadInterfaceFlags,
        VReachabilityEventSource events = V_OpenRoutingSocket);
    // "%d.%d.%d.%d" of an IPv4 address in network byte order.
    static CVString makeAddressKey(uint32_t addressNetworkOrder);

    Tavin_Reachability(Made, VReachabilityFlagSource source, VReachabilityEventSource events);
    ~Tavin_Reachability();
    Tavin_Reachability(const Tavin_Reachability&) = delete;
    Tavin_Reachability& operator=(const Tavin_Reachability&) = delete;

    const CVString& key() const { return key_; }
    void setKey(const CVString& key) { key_ = key; }
    bool isEqual(const Tavin_Reachability& other) const { return key_ == other.key_; }

    // Watches interface changes (a routing netlink socket) on a thread of its own and
    // posts kVReachabilityChangedNotification on the main queue when the flags change.
    // A descriptor that fails (an error other than a lost-events overrun, or its end)
    // ends the watch after one last look at the flags.
    bool startNotifier();
    // Stops and joins the watcher.
    void stopNotifier();
    // true while the watcher thread waits for changes.
    bool isWatching() const { return watching_; }
    // Reads the flags and posts the notification when they differ from the last read.
    void checkForChange();

    int networkStatusForFlags(uint32_t flags) const;
    int currentReachabilityStatus() const;
    bool isReachable() const { return currentReachabilityStatus() != kVNotReachable; }
    bool isReachableViaWWAN() const { return currentReachabilityStatus() == kVReachableViaWWAN; }
    bool isReachableViaWiFi() const { return currentReachabilityStatus() == kVReachableViaWiFi; }
    bool isConnectionRequired() const;
    bool connectionRequired() const { return isConnectionRequired(); }
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;
    uint32_t reachabilityFlags() const;

private:
    static void* WatchLoop(void* self);

    VReachabilityFlagSource source_;
    VReachabilityEventSource events_;
    CVString key_;
    CVThread watcher_;
    std::atomic<bool> watching_{false};
    int eventFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::atomic<uint32_t> lastFlags_{0};
};

// The process-wide relay from reachability changes to the engine's network-state
// observers (CVNetStateObservable). Used from the main thread.
class CVNetworkStatusMonitor {
public:
    static CVNetworkStatusMonitor& sharedInstance();

    const std::shared_ptr<Tavin_Reachability>& reachability() const { return reachability_; }
    void setReachability(std::shared_ptr<Tavin_Reachability> reachability) { reachability_ = std::move(reachability); }
    // Notifies every network-state observer, newest first.
    void reachabilityChanged(Tavin_Reachability* object);

private:
    CVNetworkStatusMonitor() = default;
    std::shared_ptr<Tavin_Reachability> reachability_;
};

}  // namespace _tavin_vi
