// Memory the process has freed goes back to the system on request. The allocator keeps what was
// freed in the middle of its heaps (and, where the program asks it to keep freed memory, at
// their top too) for the next allocations; after a screen that held hundreds of megabytes has
// gone, that is memory the process holds for nothing.
#pragma once

#include <cstdint>

namespace foundation {

// Gives the pages the allocator holds free back to the system, on the calling thread
// (ThreadSanitizer's allocator keeps them). Costs a walk of the heaps: for an idle process.
void releaseFreeMemory();

// The same, on a thread of its own, and only for the plain allocator (AddressSanitizer's keeps
// what was freed last in its quarantine, and its purge cost 400-600 ms of CPU there;
// ThreadSanitizer's gives nothing back):
// after 100,000 places had gone the walk took about 300 ms of CPU, too long for a step of the
// main loop. Returns at once; asks made while one waits make no more. Any thread.
void releaseFreeMemoryAside();

// How many releases the process has asked for so far, either way: a test sees that one was asked.
uint64_t freeMemoryReleases();

}  // namespace foundation
