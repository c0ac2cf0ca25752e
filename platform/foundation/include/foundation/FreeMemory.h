// Memory the process has freed goes back to the system on request. The allocator keeps what was
// freed in the middle of its heaps (and, where the program asks it to keep freed memory, at
// their top too) for the next allocations; for an idle process, that is memory it holds for
// nothing. Objects made by the thousand that go together take an area instead (MemoryArea.h),
// whose memory goes back by itself, without this walk.
#pragma once

namespace foundation {

// Gives the pages the allocator holds free back to the system, on the calling thread
// (ThreadSanitizer's allocator keeps them). Costs a walk of each heap with its lock held, during
// which any other thread that allocates from it waits: for a process that is idle, or alone.
void releaseFreeMemory();

}  // namespace foundation
