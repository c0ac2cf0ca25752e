// Memory the process has freed goes back to the system on request. The allocator keeps what was
// freed in the middle of its heaps (and, where the program asks it to keep freed memory, at
// their top too) for the next allocations; after a screen that held hundreds of megabytes has
// gone, that is memory the process holds for nothing. Objects made by the thousand that go
// together take a memory area instead (MemoryArea.h), whose memory goes back by itself.
#pragma once

#include <cstdint>

namespace foundation {

// Gives the pages the allocator holds free back to the system, on the calling thread
// (ThreadSanitizer's allocator keeps them). Costs a walk of each heap with its lock held, during
// which any other thread that allocates from it waits: for a process that is idle, or alone.
void releaseFreeMemory();

// The same for the plain allocator only (the sanitizers' keep what was freed for their checks,
// and AddressSanitizer's purge costs hundreds of ms), on the calling thread. Where the objects by
// the thousand lived in memory areas, what is left in the heaps is walked quickly: after 100,000
// places on the footprint map, 7-17 ms, which gave 100 MB back. On the main thread, in a step of
// its own: from another thread, the walk of the main thread's heap held the main loop's next
// allocation for as long (close to a second beside busy cores). Any thread.
void releaseFreeHeapMemory();

// How many releases the process has asked for so far, either way: a test sees that one was asked.
uint64_t freeMemoryReleases();

}  // namespace foundation
