// Storage for the elements of array and dictionary values. A reply becomes hundreds of small
// containers at once and goes away at once; the general heap keeps only a few freed blocks of a
// size at hand, so here each thread keeps its own lists of freed blocks by size class.
#pragma once

#include <cstddef>

namespace foundation {

namespace value_storage {

// Blocks of up to kLargestPooled bytes come from the calling thread's lists (or the heap when
// its list is empty); larger ones from the heap. A block may be freed on any thread: it joins
// that thread's list, which keeps at most kCachedBytesPerSize bytes of a size, the rest goes
// back to the heap. A thread's lists go back to the heap when the thread ends. Under
// AddressSanitizer a kept block is poisoned, so a use after free is still reported.
inline constexpr size_t kLargestPooled = 4096;
inline constexpr size_t kCachedBytesPerSize = 64 * 1024;

void* allocate(size_t bytes);
void deallocate(void* block, size_t bytes) noexcept;

}  // namespace value_storage

// The stateless allocator of ValueArray and of ValueDictionary's members.
template <class T>
struct ValueAllocator {
    using value_type = T;

    ValueAllocator() = default;
    template <class U>
    ValueAllocator(const ValueAllocator<U>&) noexcept {}

    // std::vector asks for no more than max_size() elements, so the byte count cannot overflow.
    T* allocate(size_t n) { return static_cast<T*>(value_storage::allocate(n * sizeof(T))); }
    void deallocate(T* block, size_t n) noexcept { value_storage::deallocate(block, n * sizeof(T)); }

    friend bool operator==(const ValueAllocator&, const ValueAllocator&) { return true; }
};

}  // namespace foundation
