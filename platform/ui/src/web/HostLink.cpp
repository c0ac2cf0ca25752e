#include "web/HostLink.h"

#include <algorithm>

#include "ui/WebLoader.h"

namespace ui::web {

void Weighings::add(double now, uint64_t total) {
    weighed_.emplace_back(now, total);
    // The latest weighing at least a floor's stretch ago stays: it starts the longest stretch asked.
    const auto keep = std::find_if(weighed_.begin() + 1, weighed_.end(),
                                   [&](const auto& w) { return now - w.first < kLowSpeedSeconds; });
    weighed_.erase(weighed_.begin(), std::prev(keep));
}

std::optional<uint64_t> Weighings::over(double seconds, double now) const {
    if (weighed_.empty() || now - weighed_.front().first < seconds) return std::nullopt;
    // The latest weighing at least `seconds` ago.
    auto since = weighed_.begin();
    while (std::next(since) != weighed_.end() && now - std::next(since)->first >= seconds) ++since;
    return weighed_.back().second - since->second;
}

void HostLink::started(double now) {
    // A stretch counts only while the host has fetches under way.
    if (onTheWay_++ == 0) weighed_.add(now, brought_);
}

void HostLink::left(uint64_t bytes) {
    brought_ += bytes;
    if (--onTheWay_ > 0) return;
    // Idle, the link is weighed anew when fetches come again.
    weighed_.clear();
    trial_.reset();
    paid_ = 0;
    full_ = false;
}

void HostLink::weigh(double now) {
    if (onTheWay_ > 0) weighed_.add(now, brought_);
}

std::optional<double> HostLink::shareOver(double seconds, double now) const {
    const auto together = over(seconds, now);
    if (!together || onTheWay_ == 0) return std::nullopt;
    return double(*together) / double(onTheWay_);
}

size_t HostLink::places() const { return kMostMovingFetchesPerHost + paid_ + (trial_ ? 1 : 0); }

void HostLink::judgeTrial(double now, bool allSlow, bool wanting) {
    if (trial_) {
        if (now - trial_->since < kStallSeconds) return;
        const uint64_t lately = over(kStallSeconds, now).value_or(0);
        const uint64_t more = lately > trial_->broughtBefore ? lately - trial_->broughtBefore : 0;
        // It paid if it brought about a fetch's share more, and no less than the floor: fetches
        // that divide a full link bring what one did before.
        const double share = double(trial_->broughtBefore) / double(std::max<size_t>(trial_->onTheWayBefore, 1));
        const bool paid = double(more) >= std::max(kLowestBytesPerSecond * kStallSeconds, share / 2);
        trial_.reset();
        if (paid) ++paid_;
        else full_ = true;
        return;
    }
    if (full_ || !allSlow || !wanting || paid_ >= kMostFetchesOnTheWayPerHost) return;
    if (const auto lately = over(kStallSeconds, now)) trial_ = Trial{now, *lately, onTheWay_};
}

}  // namespace ui::web
