// The library's bandwidth meter and throttle: bytes counted per second over
// the last six seconds, an optional limit per second (or only on WWAN), and
// the wake-up time until which throttled streams stay off the run loop.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include <foundation/NotificationCenter.h>

namespace foundation {
class Clock;
}

namespace net {

class Reachability;

// Thread-safe. Times are the clock's monotonic seconds.
class BandwidthMeter {
public:
    static constexpr unsigned long kWWANLimit = 14800;   // bytes per second
    static constexpr size_t kMaxSamples = 6;

    explicit BandwidthMeter(foundation::Clock& clock);
    ~BandwidthMeter();
    // The meter every request uses (on HTTPRequest's clock).
    static BandwidthMeter& shared();

    bool isBandwidthThrottled();
    unsigned long maxBandwidthPerSecond();
    void setMaxBandwidthPerSecond(unsigned long bytes);
    void incrementBandwidthUsedInLastSecond(unsigned long bytes);
    unsigned long averageBandwidthUsedPerSecond();
    void measureBandwidthUsage();
    unsigned long maxUploadReadLength();
    // Room left in this second for a response read, for the read-size rule.
    long bytesLeftThisSecond();
    unsigned long bytesUsedThisSecond();
    std::optional<double> throttleWakeUpTime();

    void setShouldThrottleBandwidthForWWAN(bool on);
    void throttleBandwidthForWWANUsingLimit(unsigned long limit);
    // Re-reads whether the device is on WWAN (the reachability handler).
    void reachabilityChanged();
    // Replaces the WWAN question (tests).
    void setWWANProbe(std::function<bool()> probe);

private:
    void recordBandwidthUsage();   // lock held
    void registerForNetworkReachabilityNotifications();
    void unsubscribeFromNetworkReachabilityNotifications();

    foundation::Clock& clock_;
    std::mutex lock_;
    std::deque<unsigned long> samples_;
    unsigned long bytesThisSecond_ = 0;
    std::optional<double> measurementDate_;
    unsigned long average_ = 0;
    unsigned long maximum_ = 0;
    std::optional<double> wakeUpTime_;
    bool wwanActive_ = false;
    bool wwanOnly_ = false;
    std::function<bool()> wwanProbe_;
    std::unique_ptr<Reachability> reachability_;   // kept alive while subscribed
    foundation::ObserverToken reachabilityObservation_;
};

}  // namespace net
