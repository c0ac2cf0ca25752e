#include "foundation/FreeMemory.h"

#include <malloc.h>

#include <atomic>

#include "foundation/Sanitizers.h"

#if defined(MIRAVEL_ADDRESS_CHECKED)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace foundation {
namespace {

std::atomic<uint64_t> releases{0};

}  // namespace

void releaseFreeMemory() {
    releases.fetch_add(1, std::memory_order_relaxed);
#if defined(MIRAVEL_ADDRESS_CHECKED)
    __sanitizer_purge_allocator();
#elif !defined(MIRAVEL_THREAD_CHECKED)
    malloc_trim(0);
#endif
}

void releaseFreeHeapMemory() {
    releases.fetch_add(1, std::memory_order_relaxed);
#if !defined(MIRAVEL_ADDRESS_CHECKED) && !defined(MIRAVEL_THREAD_CHECKED)
    malloc_trim(0);
#endif
}

uint64_t freeMemoryReleases() { return releases.load(std::memory_order_relaxed); }

}  // namespace foundation
