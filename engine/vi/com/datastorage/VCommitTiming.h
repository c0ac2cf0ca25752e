// When a batch of changes is due for its commit: one rule for a data store's batch and for
// changes kept elsewhere on their way to one.
#pragma once

#include <algorithm>
#include <cstdint>

namespace _tavin_framework {

// Times on the data stores' milliseconds clock (CVDataStorage::ClockNow). A batch is due once
// full (its owner counts) or once its first change has waited kAgeMs. A commit that failed
// (another connection holds the file, and each try may wait for it) is tried again kAgeMs
// later, whichever bound asks, not at every change or read.
class CCommitTiming {
public:
    static constexpr uint32_t kAgeMs = 1000;
    static constexpr uint32_t kNeverDue = UINT32_MAX;

    // A change at now; the first one of a batch starts its age.
    void Changed(uint32_t now) {
        if (open_) return;
        open_ = true;
        failed_ = false;
        firstChangeAt_ = now;
    }
    bool IsDue(uint32_t now, bool full) const {
        return open_ && (full || now - firstChangeAt_ >= kAgeMs) && !IsHeldBack(now);
    }
    // A failure came less than kAgeMs ago.
    bool IsHeldBack(uint32_t now) const { return open_ && failed_ && now - failedAt_ < kAgeMs; }
    // How long until an aged batch is due: 0 when it is, kNeverDue with nothing open.
    uint32_t MsUntilDue(uint32_t now) const {
        if (!open_) return kNeverDue;
        const uint32_t age = now - firstChangeAt_;
        uint32_t wait = age < kAgeMs ? kAgeMs - age : 0;
        if (IsHeldBack(now)) wait = std::max(wait, kAgeMs - (now - failedAt_));
        return wait;
    }
    void Failed(uint32_t now) {
        failed_ = true;
        failedAt_ = now;
    }
    // Nothing waits for a commit any more.
    void Committed() { open_ = failed_ = false; }

private:
    bool open_ = false;
    bool failed_ = false;
    uint32_t firstChangeAt_ = 0;
    uint32_t failedAt_ = 0;
};

}  // namespace _tavin_framework
