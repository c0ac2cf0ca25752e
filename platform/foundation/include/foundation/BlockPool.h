// Storage for small objects made by the thousand and freed together: the containers of a parsed
// reply, the nodes of a mapped document and its laid-out views. The general heap keeps only a few
// freed blocks of a size at hand and walks its bins for the rest, so here each thread keeps its
// own lists of freed blocks by size class.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace foundation {

namespace block_pool {

// Blocks of up to kLargestPooled bytes come from the calling thread's lists (or the heap when
// its list is empty); larger ones from the heap. A block may be freed on any thread: it joins
// that thread's list, which keeps at most kCachedBytesPerSize bytes of a size (enough for the
// ten thousand nodes of a large document), the rest goes back to the heap. A thread's lists go
// back to the heap when the thread ends. Under AddressSanitizer a kept block is poisoned, so a
// use after free is still reported.
inline constexpr size_t kLargestPooled = 4096;
inline constexpr size_t kCachedBytesPerSize = 4 * 1024 * 1024;

void* allocate(size_t bytes);
void deallocate(void* block, size_t bytes) noexcept;

}  // namespace block_pool

// The stateless allocator of ValueArray, ValueDictionary's members and pooled shared objects.
template <class T>
struct PoolAllocator {
    using value_type = T;

    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}

    // std::vector asks for no more than max_size() elements, so the byte count cannot overflow.
    T* allocate(size_t n) { return static_cast<T*>(block_pool::allocate(n * sizeof(T))); }
    void deallocate(T* block, size_t n) noexcept { block_pool::deallocate(block, n * sizeof(T)); }

    friend bool operator==(const PoolAllocator&, const PoolAllocator&) { return true; }
};

// make_shared with the object and its reference counts in one pooled block.
template <class T, class... Args>
std::shared_ptr<T> makePooledShared(Args&&... args) {
    return std::allocate_shared<T>(PoolAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace foundation
