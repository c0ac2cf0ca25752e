// Memory a process running on the C library's allocator has freed goes back to the system on
// request. That allocator keeps what was freed in the middle of its heaps (and, where the program
// asks it to keep freed memory, at their top too) for the next allocations. The application's
// own program runs on an allocator that gives freed memory back by itself, on threads of its own
// (see the README), and needs none of this.
#pragma once

namespace foundation {

// Gives the pages the C library's allocator holds free back to the system, on the calling thread
// (ThreadSanitizer's allocator keeps them). Costs a walk of each heap with its lock held, during
// which any other thread that allocates from it waits: for a process that is idle and alone (the
// web view's layout process between pages), never for a thread the application's loops run.
void releaseFreeMemory();

}  // namespace foundation
