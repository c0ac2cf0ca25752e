/*
 * Derives reachability flags from the host's interfaces and watches a routing socket on a thread
 * of its own for changes. startNotifier opens the event descriptor and a wake pipe, records the
 * current flags and starts WatchLoop. Each event calls checkForChange, which compares against
 * lastFlags_ and posts, through a weak reference, a task onto the main queue that calls the
 * process-wide notifier. stopNotifier wakes and joins the thread before closing the descriptors.
 * The notifier is shared under a lock; lastFlags_ and watching_ are atomics shared by the two
 * threads.
 */
#include "vi/vos/vsi/posix/Tavin_Reachability.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "vi/vos/vsi/posix/VMainLoop.h"
#include "vi/vos/vsi/posix/VNetStateObservable.h"

namespace _tavin_vi {
namespace {

// Function-local statics are built on first use, and their initialisation is thread-safe.
std::mutex& NotifierLock() {
    static std::mutex lock;
    return lock;
}

VReachabilityNotifier& Notifier() {
    static VReachabilityNotifier notifier;
    return notifier;
}

bool IsCellularName(const char* name) {
    // A prefix match: "rmnet0" and "wwan1" count as cellular.
    for (const char* prefix : {"wwan", "rmnet", "ppp", "ccmni", "pdp_ip"})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

bool HasInternetAddress(const ifaddrs* entry) {
    return entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
}

}  // namespace

bool V_ReadInterfaceFlags(uint32_t& flags) {
    flags = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool any = false;
    bool direct = false;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        const unsigned state = entry->ifa_flags;
        // getifaddrs gives one entry per address, so one interface may pass several times; the
        // flags only accumulate, so repeats change nothing.
        if ((state & IFF_LOOPBACK) || !(state & IFF_UP) || !(state & IFF_RUNNING) || !HasInternetAddress(entry)) continue;
        any = true;
        if (!(state & IFF_POINTOPOINT) && !IsCellularName(entry->ifa_name)) direct = true;
    }
    freeifaddrs(list);
    // eth0 with IPv4 plus rmnet0 gives Reachable|IsDirect; rmnet0 alone gives Reachable|IsWWAN. No
    // usable entry still returns true, with flags 0.
    if (any) flags = kVReachReachable | (direct ? kVReachIsDirect : kVReachIsWWAN);
    return true;
}

int V_OpenRoutingSocket() {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Joins the link, IPv4-address and IPv6-address multicast groups; a zero nl_pid lets the
    // kernel choose the port.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

void V_SetReachabilityNotifier(VReachabilityNotifier notifier) {
    std::lock_guard<std::mutex> hold(NotifierLock());
    // Replaced under the lock that checkForChange copies under, so a copy never sees a
    // half-assigned function.
    Notifier() = std::move(notifier);
}

std::shared_ptr<Tavin_Reachability> Tavin_Reachability::reachabilityWithHostName(const CVString& hostName,
                                                                                  VReachabilityFlagSource source,
                                                                                  VReachabilityEventSource events) {
    // Also null when either source is empty.
    if (hostName.IsEmpty() || !source || !events) return nullptr;
    // Made can be named only inside the class, so outside callers cannot reach the public
    // constructor that make_shared needs.
    auto reachability = std::make_shared<Tavin_Reachability>(Made{}, std::move(source), std::move(events));
    reachability->setKey(hostName);
    return reachability;
}

CVString Tavin_Reachability::makeAddressKey(uint32_t addressNetworkOrder) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&addressNetworkOrder);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return CVString(text);
}

Tavin_Reachability::Tavin_Reachability(Made, VReachabilityFlagSource source, VReachabilityEventSource events)
    : source_(std::move(source)), events_(std::move(events)) {}

Tavin_Reachability::~Tavin_Reachability() { stopNotifier(); }

int Tavin_Reachability::networkStatusForFlags(uint32_t flags) const {
    if (!(flags & kVReachReachable)) return kVNotReachable;
    // The local-WiFi key counts only a direct link.
    if (key_.Compare(kVLocalWiFiKey) == 0) return (flags & kVReachIsDirect) ? kVReachableViaWiFi : kVNotReachable;
    if (flags & kVReachIsWWAN) return kVReachableViaWWAN;
    const uint32_t rest = flags & ~(kVReachReachable | kVReachIsLocalAddress | kVReachIsDirect);
    // Reachable|Transient|ConnectionRequired leaves rest = 0x5, not reachable.
    if (rest == (kVReachTransientConnection | kVReachConnectionRequired)) return kVNotReachable;
    if ((flags & kVReachTransientConnection) || rest == 0) return kVReachableViaWiFi;
    // Reachable|ConnectionOnTraffic leaves rest 0x8 without ConnectionRequired, so not reachable;
    // adding ConnectionRequired gives WiFi.
    return (flags & kVReachConnectionRequired) ? kVReachableViaWiFi : kVNotReachable;
}

uint32_t Tavin_Reachability::reachabilityFlags() const {
    uint32_t flags = 0;
    // A failing source reads as 0, which is not reachable.
    return source_(flags) ? flags : 0;
}

int Tavin_Reachability::currentReachabilityStatus() const { return networkStatusForFlags(reachabilityFlags()); }

bool Tavin_Reachability::isConnectionRequired() const { return (reachabilityFlags() & kVReachConnectionRequired) != 0; }

bool Tavin_Reachability::isConnectionOnDemand() const {
    const uint32_t flags = reachabilityFlags();
    return (flags & kVReachConnectionRequired) && (flags & (kVReachConnectionOnTraffic | kVReachConnectionOnDemand));
}

bool Tavin_Reachability::isInterventionRequired() const {
    const uint32_t flags = reachabilityFlags();
    return (flags & kVReachConnectionRequired) && (flags & kVReachInterventionRequired);
}

void Tavin_Reachability::checkForChange() {
    const uint32_t flags = reachabilityFlags();
    // exchange stores the new flags and returns the old ones in one step, so concurrent callers
    // each see a distinct predecessor.
    if (lastFlags_.exchange(flags) == flags) return;
    // The weak reference keeps the queued task from holding the watcher alive. weak_from_this is
    // empty unless a shared_ptr owns the object.
    V_PostToMain([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;  // the watcher's owner let it go before the change arrived
        VReachabilityNotifier notifier;
        {
            std::lock_guard<std::mutex> hold(NotifierLock());
            notifier = Notifier();
        }
        // Called outside the lock, so a notifier may install another one without deadlock.
        if (notifier) notifier(kVReachabilityChangedNotification, self.get());
    });
}

bool Tavin_Reachability::startNotifier() {
    // An active watch is kept as it is.
    if (eventFd_ >= 0 && watching_) return true;
    stopNotifier();  // a watch that ended on a failed descriptor starts again afresh
    eventFd_ = events_();
    if (eventFd_ >= 0 && pipe2(wakePipe_, O_CLOEXEC) == 0) {
        // The baseline is read before the thread starts, so only a real change is posted.
        lastFlags_ = reachabilityFlags();
        // Set before the thread starts so the loop can clear it when it ends; cleared again if
        // creation fails.
        watching_ = true;
        if (watcher_.CreateThread(&Tavin_Reachability::WatchLoop, this)) return true;
        watching_ = false;
    }
    // Closes whatever was opened before the failure.
    stopNotifier();
    return false;
}

void Tavin_Reachability::stopNotifier() {
    // One byte makes WatchLoop's poll return and leave.
    if (wakePipe_[1] >= 0) {
        const char stop = 1;
        (void)!write(wakePipe_[1], &stop, 1);
    }
    // The join comes before closing, so the thread never polls a closed or reused descriptor.
    watcher_.Close();  // joins
    // Reset to -1, so a second call, as from the destructor, closes nothing twice.
    for (int* fd : {&eventFd_, &wakePipe_[0], &wakePipe_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void* Tavin_Reachability::WatchLoop(void* argument) {
    auto* self = static_cast<Tavin_Reachability*>(argument);
    char buffer[8192];
    for (;;) {
        // Rebuilt each round because poll overwrites revents.
        pollfd watched[2] = {{self->eventFd_, POLLIN, 0}, {self->wakePipe_[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;  // cannot wait any more
        }
        // A stop request wins over pending events.
        if (watched[1].revents) break;
        if (!watched[0].revents) continue;
        // An overrun (ENOBUFS) shows as an error without data: the receive clears it,
        // and since events were lost the flags are read again as for any event.
        const ssize_t got = recv(self->eventFd_, buffer, sizeof buffer, MSG_DONTWAIT);
        // MSG_DONTWAIT keeps a spurious readiness from blocking the thread, where the wake pipe
        // could not reach it.
        const int error = got < 0 ? errno : 0;
        if (got > 0 || error == ENOBUFS) {
            self->checkForChange();
            continue;
        }
        // EAGAIN with plain POLLIN is a spurious wake. EAGAIN alongside POLLERR or POLLHUP would
        // keep waking at once, so it ends the watch.
        if (error == EINTR || ((error == EAGAIN || error == EWOULDBLOCK) && watched[0].revents == POLLIN)) continue;
        // Any other error or the end of the socket would wake the poll again at once,
        // and nothing more comes from it: a last look at the flags, and the watch ends.
        self->checkForChange();
        break;
    }
    // Cleared so a later startNotifier starts afresh after the loop has ended on its own.
    self->watching_ = false;
    return nullptr;
}

CVNetworkStatusMonitor& CVNetworkStatusMonitor::sharedInstance() {
    static CVNetworkStatusMonitor instance;
    return instance;
}

// The object is not used: every change notifies all observers alike.
void CVNetworkStatusMonitor::reachabilityChanged(Tavin_Reachability*) { CVNetStateObservable::GetInstance()->Notify(); }

}  // namespace _tavin_vi
