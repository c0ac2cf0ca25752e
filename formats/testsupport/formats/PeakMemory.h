// The most memory the process holds while a piece of work runs, above what it held before:
// every allocation and release is counted as it happens, through the sanitizers' allocator
// hooks, so a decode that takes a gigabyte for a moment shows, however briefly it held it.
// Counting starts with the first measurement. Without a sanitizer there is nothing to count
// with, and the measurement gives nothing.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, size_t),
                                                         void (*free)(const volatile void*)) __attribute__((weak));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace formats::testing {
namespace peak_detail {

inline std::atomic<int64_t> held{0};
inline std::atomic<int64_t> peak{0};

inline void raisePeak(int64_t now) {
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

inline void onAllocate(const volatile void*, size_t size) {
    raisePeak(held.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size));
}

// Runs before the block is released, while its size is still known.
inline void onRelease(const volatile void* p) {
    held.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

// Installs the hooks once, the first time it is asked; false without a sanitizer.
inline bool counting() {
    static const bool installed = [] {
        if (!__sanitizer_install_malloc_and_free_hooks || !__sanitizer_get_allocated_size ||
            !__sanitizer_get_current_allocated_bytes)
            return false;
        held = int64_t(__sanitizer_get_current_allocated_bytes());
        return __sanitizer_install_malloc_and_free_hooks(onAllocate, onRelease) != 0;
    }();
    return installed;
}

}  // namespace peak_detail

// The peak of what the process held while `work` ran, less what it held when it began; nothing
// in a build without a sanitizer. Allocations of other threads meanwhile count too.
template <class Work>
std::optional<size_t> peakBytesDuring(Work&& work) {
    if (!peak_detail::counting()) {
        work();
        return std::nullopt;
    }
    const int64_t before = peak_detail::held.load();
    peak_detail::peak = before;
    work();
    return size_t(std::max<int64_t>(0, peak_detail::peak.load() - before));
}

}  // namespace formats::testing
