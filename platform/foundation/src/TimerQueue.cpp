/*
 * Keeps the timer entries in a map ordered by deadline and then by sequence number, together with
 * a map from each id to its key. An entry can then be found by id, and the next one due can be
 * found in order. Every member that changes one map also changes the other. The sequence counter
 * breaks ties between equal deadlines and lets a run pass skip entries added after the pass began.
 * takeDue puts a repeating entry back at its next tick before returning it.
 */
#include "TimerQueue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace foundation {
namespace {

bool isInMode(const TimerEntry& entry, std::string_view mode) {
    return std::find(entry.modes.begin(), entry.modes.end(), mode) != entry.modes.end();
}

}  // namespace

void TimerQueue::add(std::shared_ptr<TimerEntry> entry, double deadline) { insert(std::move(entry), deadline); }

void TimerQueue::insert(std::shared_ptr<TimerEntry> entry, double deadline) {
    // Every insert takes a new sequence number, including the reinsertion of a repeating entry.
    const Key key{deadline, sequence_++};
    keys_[entry->id] = key;
    byDeadline_.emplace(key, std::move(entry));
}

std::shared_ptr<TimerEntry> TimerQueue::remove(uint64_t id) {
    const auto found = keys_.find(id);
    if (found == keys_.end()) return nullptr;
    // The id's key always has a node, because both maps change together.
    const auto node = byDeadline_.find(found->second);
    auto entry = std::move(node->second);
    byDeadline_.erase(node);
    keys_.erase(found);
    return entry;
}

std::vector<std::shared_ptr<TimerEntry>> TimerQueue::removeOwnedBy(const void* owner) {
    std::vector<std::shared_ptr<TimerEntry>> removed;
    // A full scan: the map is ordered by deadline, not by owner.
    for (auto it = byDeadline_.begin(); it != byDeadline_.end();) {
        if (it->second->owner != owner) {
            ++it;
            continue;
        }
        keys_.erase(it->second->id);
        removed.push_back(std::move(it->second));
        it = byDeadline_.erase(it);
    }
    return removed;
}

void TimerQueue::clear() {
    byDeadline_.clear();
    keys_.clear();
}

std::optional<double> TimerQueue::nextDeadline(std::string_view mode) const {
    // Entries are visited in deadline order, so the first one in `mode` has the earliest deadline.
    for (const auto& [key, entry] : byDeadline_)
        if (isInMode(*entry, mode)) return key.deadline;
    return std::nullopt;
}

std::optional<double> TimerQueue::nextDeadlineAfter(double time) const {
    // A key with the largest sequence sorts after every key at exactly `time`; for example, with
    // entries at 5 and 7 and a time of 5, this gives 7.
    const auto it = byDeadline_.upper_bound(Key{time, std::numeric_limits<uint64_t>::max()});
    if (it == byDeadline_.end()) return std::nullopt;
    return it->first.deadline;
}

std::shared_ptr<TimerEntry> TimerQueue::takeDue(std::string_view mode, double now, uint64_t sequenceLimit) {
    // The scan ends at the first deadline after `now`, since nothing later can be due.
    for (auto it = byDeadline_.begin(); it != byDeadline_.end() && it->first.deadline <= now; ++it) {
        // Entries numbered at or past the limit were added during this pass and are left for the
        // next one.
        if (it->first.sequence >= sequenceLimit || !isInMode(*it->second, mode)) continue;
        const double deadline = it->first.deadline;
        auto entry = std::move(it->second);
        byDeadline_.erase(it);
        keys_.erase(entry->id);
        if (entry->interval > 0) {
            // Ticks that fell behind `now` are skipped, not fired in a burst.
            const double missed = std::floor((now - deadline) / entry->interval);
            // The entry goes back with a new sequence number, at or past any current pass's limit,
            // so the same pass cannot take it twice.
            insert(entry, deadline + (missed + 1) * entry->interval);
        }
        return entry;
    }
    return nullptr;
}

}  // namespace foundation
