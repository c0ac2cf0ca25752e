// Whether the map server's host can be reached, watched on the run loop that started the
// watch; every change is posted on the SDK's private centre.
#pragma once

#include <foundation/RunLoop.h>
#include <http/ReachabilityFlags.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sdk {

inline constexpr const char* kTVQNetworkReachabilityChangedNotification = "TVQNetworkReachabilityChangedNotification";

// Lives on the thread that made it (the main thread). The flags come from the host's
// interfaces (or a source a test hands in); nothing is ever sent to the host. While the
// watch runs the flags are read every kPollInterval seconds on the run loop's clock, and
// kTVQNetworkReachabilityChangedNotification is posted, with this object as sender, when
// they differ from the last read; the first read after the start always counts as a change,
// as the phone reports the first resolution of a host.
class QXReachability {
public:
    using FlagSource = std::function<std::optional<uint32_t>()>;
    static constexpr double kPollInterval = 2.0;

    // Nothing for an empty host name.
    static std::unique_ptr<QXReachability> reachabilityWithHostName(const std::string& hostName, FlagSource source = {});
    static std::unique_ptr<QXReachability> reachabilityWithAddress(uint32_t ipv4HostOrder, FlagSource source = {});
    // The internet at large (0.0.0.0).
    static std::unique_ptr<QXReachability> reachabilityForInternetConnection(FlagSource source = {});
    // The local link (169.254.0.0), judged by the local Wi-Fi rule.
    static std::unique_ptr<QXReachability> reachabilityForLocalWiFi(FlagSource source = {});

    QXReachability(http::ReachabilityTarget target, FlagSource source);
    ~QXReachability();
    QXReachability(const QXReachability&) = delete;
    QXReachability& operator=(const QXReachability&) = delete;

    // Starts the watch on the current run loop (names spelt so). True.
    bool startNotifer();
    void stopNotifer();

    // 1 reachable, 0 not (or the flags cannot be read).
    int currentReachabilityStatus() const;
    bool connectionRequired() const;

    // Reachable, and directly or without a connection to make (or over a cellular link).
    static int networkStatusForFlags(uint32_t flags);
    // Reachable and direct.
    static int localWiFiStatusForFlags(uint32_t flags);

private:
    std::optional<uint32_t> readFlags() const;
    void poll();

    http::ReachabilityTarget target_;
    FlagSource source_;
    bool localWiFiRef_ = false;
    foundation::Timer notifier_;
    foundation::TaskToken firstRead_;
    std::optional<uint32_t> lastFlags_;
};

}  // namespace sdk
