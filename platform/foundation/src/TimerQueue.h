// The pending timers and delayed tasks of one run loop, ordered by deadline.
// Not thread-safe: the loop guards it with its own mutex.
#pragma once

#include "foundation/RunLoop.h"

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace foundation {

struct TimerEntry {
    uint64_t id = 0;
    double interval = 0;             // 0 for a one-shot timer or delayed task
    ModeList modes;
    Task fire;
    const void* owner = nullptr;     // set for delayed tasks that can be cancelled by owner
};

class TimerQueue {
public:
    void add(std::shared_ptr<TimerEntry> entry, double deadline);
    // Removed entries are handed back so the caller can drop them outside its lock:
    // a callback's captures may unschedule other timers as they are destroyed.
    std::shared_ptr<TimerEntry> remove(uint64_t id);
    std::vector<std::shared_ptr<TimerEntry>> removeOwnedBy(const void* owner);
    bool contains(uint64_t id) const { return keys_.contains(id); }
    void clear();

    // The earliest deadline of an entry scheduled in `mode`.
    std::optional<double> nextDeadline(std::string_view mode) const;
    // The earliest deadline of any mode strictly after `time`.
    std::optional<double> nextDeadlineAfter(double time) const;

    // Sequence number the next added entry gets; entries added from here on are
    // left for the next pass.
    uint64_t nextSequence() const { return sequence_; }
    // Takes the earliest entry of `mode` due at `now` and added before `sequenceLimit`.
    // A repeating entry is put back at its next tick after `now` before it is returned.
    std::shared_ptr<TimerEntry> takeDue(std::string_view mode, double now, uint64_t sequenceLimit);

private:
    struct Key {
        double deadline;
        uint64_t sequence;   // keeps entries with equal deadlines in the order they were added
        auto operator<=>(const Key&) const = default;
    };
    void insert(std::shared_ptr<TimerEntry> entry, double deadline);

    std::map<Key, std::shared_ptr<TimerEntry>> byDeadline_;
    std::unordered_map<uint64_t, Key> keys_;
    uint64_t sequence_ = 0;
};

}  // namespace foundation
