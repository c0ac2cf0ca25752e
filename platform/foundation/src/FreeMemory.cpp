/*
 * Returns freed heap memory to the system: the sanitizer's allocator is purged in address-checked
 * builds, malloc_trim runs otherwise, and thread-checked builds do nothing.
 */
#include "foundation/FreeMemory.h"

#include <malloc.h>

#include "foundation/Sanitizers.h"

#if defined(MIRAVEL_ADDRESS_CHECKED)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace foundation {

void releaseFreeMemory() {
#if defined(MIRAVEL_ADDRESS_CHECKED)
    __sanitizer_purge_allocator();
#elif !defined(MIRAVEL_THREAD_CHECKED)
    malloc_trim(0);
#endif
}

}  // namespace foundation
