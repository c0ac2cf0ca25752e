// What the process holds on the heap now, for tests that check what a piece of data keeps alive.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdint>

// The sanitizers' count of the bytes allocated and not yet freed; absent without a sanitizer.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace foundation::testsupport {

// Bytes allocated and not yet freed, by the sanitizer's count or else the C library's.
inline int64_t heldBytes() {
    if (&__sanitizer_get_current_allocated_bytes) return int64_t(__sanitizer_get_current_allocated_bytes());
    const struct mallinfo2 heap = mallinfo2();
    return int64_t(heap.uordblks + heap.hblkhd);
}

}  // namespace foundation::testsupport
