// Engine allocator entry points and counted allocation of engine objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace _tavin_vi {

// Raw storage for the engine. File and line name the caller. Allocate returns null on
// exhaustion.
class CVMem {
public:
    // Answers true for an allocation that is to fail as if memory had run out.
    using FailureFilter = bool (*)(uint32_t size, const char* file, int line);

    static void* Allocate(uint32_t size, const char* file, int line);
    static void Deallocate(void* p);
    static void* Reallocate(void* p, uint32_t size);
    // Fault tests: from now on (any thread) every Allocate the filter picks by its
    // caller's file and line returns null, until the filter is set to null.
    static void SetFailureFilter(FailureFilter filter);
};

#define V_FILE_LINE __FILE__, __LINE__

// Counted allocation: a 32-bit element count sits in the 4 bytes right before the
// first element. The header is padded to the strictest alignment so elements of any
// type stay aligned.
namespace counted_detail {
constexpr size_t kHeader = alignof(std::max_align_t);
inline uint32_t* CountSlot(void* first) { return static_cast<uint32_t*>(first) - 1; }
}  // namespace counted_detail

// Allocates n elements, value-initialised, or null on exhaustion or size overflow.
template <class T>
T* VNewArray(uint32_t n, const char* file, int line) {
    using namespace counted_detail;
    if (n > (UINT32_MAX - kHeader) / (sizeof(T) ? sizeof(T) : 1)) return nullptr;
    char* block = static_cast<char*>(CVMem::Allocate(uint32_t(kHeader + size_t(n) * sizeof(T)), file, line));
    if (!block) return nullptr;
    T* first = reinterpret_cast<T*>(block + kHeader);
    *CountSlot(first) = n;
    for (uint32_t i = 0; i < n; ++i) new (first + i) T();
    return first;
}

// A single object created as a counted array of one.
template <class T, class... Args>
T* VNew(const char* file, int line, Args&&... args) {
    using namespace counted_detail;
    char* block = static_cast<char*>(CVMem::Allocate(uint32_t(kHeader + sizeof(T)), file, line));
    if (!block) return nullptr;
    T* first = reinterpret_cast<T*>(block + kHeader);
    *CountSlot(first) = 1;
    new (first) T(std::forward<Args>(args)...);
    return first;
}

// Destroys every element in order and frees the block; null does nothing.
template <class T>
void VDelete(T* first) {
    using namespace counted_detail;
    if (!first) return;
    const uint32_t n = *CountSlot(first);
    for (uint32_t i = 0; i < n; ++i) first[i].~T();
    CVMem::Deallocate(reinterpret_cast<char*>(first) - kHeader);
}

template <class T>
uint32_t VCountOf(const T* first) {
    return *counted_detail::CountSlot(const_cast<T*>(first));
}

}  // namespace _tavin_vi
