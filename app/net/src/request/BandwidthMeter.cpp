/*
 * Meters the bytes moved per second, keeps an average over recent one-second totals, and works out
 * how long throttled transfers must wait. Bytes are added with incrementBandwidthUsedInLastSecond.
 * measureBandwidthUsage closes a window once its end has passed, recording its total in samples_
 * and setting the next end, and maxUploadReadLength hands out read sizes from what is left.
 * Throttling holds while wwanActive_ is set, or when a maximum is set outside WWAN-only mode;
 * reachability notifications refresh wwanActive_. Counters and settings are read and written under
 * lock_.
 */
#include "net/request/BandwidthMeter.h"

#include <foundation/Clock.h>

#include <numeric>

#include "net/request/HTTPRequest.h"
#include "net/request/Reachability.h"

namespace net {

BandwidthMeter::BandwidthMeter(foundation::Clock& clock) : clock_(clock) {
    // The default probe asks reachability whether the internet connection is over WWAN;
    // setWWANProbe can replace it.
    wwanProbe_ = [] { return Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() == NetworkStatus::ReachableViaWWAN; };
}

BandwidthMeter::~BandwidthMeter() = default;

BandwidthMeter& BandwidthMeter::shared() {
    // Never destroyed: the request thread may still meter while the process exits.
    static BandwidthMeter* meter = new BandwidthMeter(HTTPRequest::clock());
    return *meter;
}

void BandwidthMeter::incrementBandwidthUsedInLastSecond(unsigned long bytes) {
    std::lock_guard lock(lock_);
    bytesThisSecond_ += bytes;
}

// Closes the current one-second window, with lock_ already held by the caller. An idle window with
// zero bytes clears the history, so the average becomes 0.
void BandwidthMeter::recordBandwidthUsage() {
    const double now = clock_.now();
    if (bytesThisSecond_ == 0) {
        samples_.clear();
    } else {
        // t is how far the window end lies from now, negative when late. One old sample is dropped
        // per started second of lateness, and also while the list is full. Example: window end
        // 10.0, now 12.5, so t is -2.5 and three samples go as t steps through -1.5, -0.5 and 0.5.
        double t = measurementDate_ ? *measurementDate_ - now : -1.0;
        while (!samples_.empty() && (t < 0 || samples_.size() >= kMaxSamples)) {
            samples_.pop_front();
            t += 1.0;
        }
    }
    samples_.push_back(bytesThisSecond_);
    // The next window ends one second after now, not after the old end, so a late measurement
    // never leaves a run of past windows.
    measurementDate_ = now + 1.0;
    bytesThisSecond_ = 0;
    average_ = samples_.empty() ? 0 : std::accumulate(samples_.begin(), samples_.end(), 0UL) / samples_.size();
}

void BandwidthMeter::measureBandwidthUsage() {
    std::lock_guard lock(lock_);
    if (!measurementDate_ || *measurementDate_ <= clock_.now()) recordBandwidthUsage();
    const bool throttled = wwanActive_ || (maximum_ > 0 && !wwanOnly_);
    if (!throttled) return;
    const long left = static_cast<long>(maximum_) - static_cast<long>(bytesThisSecond_);
    // Over the limit, the wake-up is pushed past the window end by the overshoot's share of a
    // second: with maximum 1000 and 1500 used, left is -500 and the wake-up is the end plus 0.5.
    if (left < 0) wakeUpTime_ = *measurementDate_ + static_cast<double>(-left) / static_cast<double>(maximum_);
}

unsigned long BandwidthMeter::averageBandwidthUsedPerSecond() {
    std::lock_guard lock(lock_);
    return average_;
}

bool BandwidthMeter::isBandwidthThrottled() {
    std::lock_guard lock(lock_);
    return wwanActive_ || (!wwanOnly_ && maximum_ > 0);
}

unsigned long BandwidthMeter::maxBandwidthPerSecond() {
    std::lock_guard lock(lock_);
    return maximum_;
}

void BandwidthMeter::setMaxBandwidthPerSecond(unsigned long bytes) {
    std::lock_guard lock(lock_);
    maximum_ = bytes;
}

unsigned long BandwidthMeter::bytesUsedThisSecond() {
    std::lock_guard lock(lock_);
    return bytesThisSecond_;
}

long BandwidthMeter::bytesLeftThisSecond() {
    std::lock_guard lock(lock_);
    return static_cast<long>(maximum_) - static_cast<long>(bytesThisSecond_);
}

std::optional<double> BandwidthMeter::throttleWakeUpTime() {
    std::lock_guard lock(lock_);
    return wakeUpTime_;
}

unsigned long BandwidthMeter::maxUploadReadLength() {
    std::lock_guard lock(lock_);
    // A read may take a quarter of the maximum, cut to what is left this second and never below
    // zero: with maximum 1000 and 900 used, it gives 100 instead of 250.
    long allowance = static_cast<long>(maximum_ / 4);
    if (maximum_ > 0 && bytesThisSecond_ + static_cast<unsigned long>(allowance) > maximum_)
        allowance = std::max(0L, static_cast<long>(maximum_) - static_cast<long>(bytesThisSecond_));
    // When nothing may be read, or the window has run out, the window end becomes the wake-up
    // time.
    if (allowance == 0 || !measurementDate_ || *measurementDate_ <= clock_.now()) wakeUpTime_ = measurementDate_;
    return static_cast<unsigned long>(allowance);
}

void BandwidthMeter::setShouldThrottleBandwidthForWWAN(bool on) {
    if (on) {
        throttleBandwidthForWWANUsingLimit(kWWANLimit);
        return;
    }
    // setMaxBandwidthPerSecond takes lock_ itself, so it runs before this function locks.
    unsubscribeFromNetworkReachabilityNotifications();
    setMaxBandwidthPerSecond(0);
    std::lock_guard lock(lock_);
    wwanActive_ = false;
    wwanOnly_ = false;
}

void BandwidthMeter::throttleBandwidthForWWANUsingLimit(unsigned long limit) {
    {
        std::lock_guard lock(lock_);
        // In WWAN-only mode the limit counts only while wwanActive_ is set.
        wwanOnly_ = true;
        maximum_ = limit;
    }
    registerForNetworkReachabilityNotifications();
    // Probes once right away, so wwanActive_ is current without waiting for a notification.
    reachabilityChanged();
}

void BandwidthMeter::reachabilityChanged() {
    std::function<bool()> probe;
    {
        std::lock_guard lock(lock_);
        // The probe is copied under lock_ and then called with the lock released.
        probe = wwanProbe_;
    }
    const bool wwan = probe();
    std::lock_guard lock(lock_);
    wwanActive_ = wwan;
}

void BandwidthMeter::setWWANProbe(std::function<bool()> probe) {
    std::lock_guard lock(lock_);
    wwanProbe_ = std::move(probe);
}

void BandwidthMeter::registerForNetworkReachabilityNotifications() {
    // The reachability object is kept while subscribed, so its notifier keeps running.
    reachability_ = Reachability::reachabilityForInternetConnection();
    reachability_->startNotifier();
    reachabilityObservation_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kReachabilityChangedNotification, nullptr, [this](const foundation::Notification&) { reachabilityChanged(); });
}

void BandwidthMeter::unsubscribeFromNetworkReachabilityNotifications() {
    reachabilityObservation_.remove();
    if (reachability_) reachability_->stopNotifier();
    reachability_.reset();
}

}  // namespace net
