// The settings of the allocator the program ships with (jemalloc), read at its start. Freed
// memory goes back to the system on the allocator's background threads once it stayed unused for
// a second, never on the thread that freed it: no thread of the program, and no loop of one, walks
// or trims a heap, and memory a parse or a frame frees is reused by the next one rather than
// given back and faulted in again.
// - muzzy_decay_ms:0: what goes back leaves the resident count at once (a page only marked free
//   stays counted until the system needs it);
// - oversize_threshold:0: no arena of its own for blocks of 8 MB and more, which gives them back
//   as they are freed, and no give-back by the freeing thread of a run of freed blocks that
//   joined into 8 MB. MALLOC_CONF in the environment is read after these and wins.
#include <jemalloc/jemalloc.h>

#include <cstdint>

extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,oversize_threshold:0";
}

namespace {

// The first arena, the main thread's, was made before the settings were read and keeps the
// default bound, past which the freeing thread gives a joined run back itself: lifted at start.
const bool mainArenaSet = [] {
    size_t never = SIZE_MAX;
    return mallctl("arena.0.oversize_threshold", nullptr, nullptr, &never, sizeof never) == 0;
}();

}  // namespace
