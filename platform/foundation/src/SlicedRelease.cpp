/*
 * Delays the release of objects and drops them in batches of at most kObjectsPerSlice, from
 * delayed tasks on the main loop, so a large release is spread over several turns of the loop.
 * hold appends to the shared queue, and scheduleSlice posts a slice task only when none is
 * pending, which sliceDue tracks. Each slice frees one batch and, while anything is still held,
 * schedules the next.
 */
#include "foundation/SlicedRelease.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "foundation/RunLoop.h"

namespace foundation {

void SlicedRelease::hold(std::shared_ptr<const void> object) {
    // With no main loop, nothing is queued: the reference is released when this call returns.
    if (!object || !RunLoop::hasMain()) return;
    queue_->held.push_back(std::move(object));
    if (!queue_->sliceDue) scheduleSlice(queue_);
}

void SlicedRelease::scheduleSlice(const std::shared_ptr<Queue>& queue) {
    queue->sliceDue = true;
    // The task captures the queue's shared pointer, so the queue outlives the SlicedRelease that
    // scheduled it.
    RunLoop::main().postDelayed(queue->sliceSeconds, [queue] { releaseSlice(queue); });
}

void SlicedRelease::releaseSlice(const std::shared_ptr<Queue>& queue) {
    // Cleared before the batch is freed, so a destructor that calls hold schedules a new slice,
    // and the check at the end then avoids a second one.
    queue->sliceDue = false;
    const auto end = queue->held.begin() + ptrdiff_t(std::min(queue->held.size(), kObjectsPerSlice));
    {
        // Taken out before any is freed: a destructor may hand over more.
        std::vector<std::shared_ptr<const void>> slice(std::make_move_iterator(queue->held.begin()),
                                                       std::make_move_iterator(end));
        queue->held.erase(queue->held.begin(), end);
    }
    // sliceDue may already be set here by a hold made from one of the destructors just run.
    if (!queue->held.empty() && !queue->sliceDue) scheduleSlice(queue);
}

}  // namespace foundation
