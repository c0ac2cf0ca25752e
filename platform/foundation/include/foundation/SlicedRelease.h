// Objects let go of by the thousand (the places a map shows, their views, the reply they came
// from), freed a slice at a time on the main loop instead of in the step that let them go:
// freeing ten thousand places with all they were made of held the main loop for over 100 ms.
// Only the freeing waits: whoever hands an object over has already taken it out of use.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

namespace foundation {

// Main thread only. What is still held when it goes is freed by the slices after, as if it stayed
// (a holder that goes is most often the one that held the most: a map closed with all its
// places); what the main loop still holds when it ends goes with it. Without a main loop an
// object handed over goes at once. The memory freed goes back to the system by the allocator's
// own threads (see platform/foundation/README.md), never in a step of this loop.
class SlicedRelease {
public:
    // Freed a slice, at most.
    static constexpr size_t kObjectsPerSlice = 2000;

    // A slice every `sliceSeconds` while anything is held.
    explicit SlicedRelease(double sliceSeconds) : queue_(std::make_shared<Queue>(sliceSeconds)) {}
    SlicedRelease(const SlicedRelease&) = delete;
    SlicedRelease& operator=(const SlicedRelease&) = delete;

    // This reference is let go by a later slice; null: nothing.
    void hold(std::shared_ptr<const void> object);

private:
    struct Queue {
        explicit Queue(double seconds) : sliceSeconds(seconds) {}
        const double sliceSeconds;
        std::deque<std::shared_ptr<const void>> held;
        bool sliceDue = false;
    };
    // The slice's task holds the queue: it may outlive this.
    static void scheduleSlice(const std::shared_ptr<Queue>& queue);
    static void releaseSlice(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> queue_;
};

}  // namespace foundation
