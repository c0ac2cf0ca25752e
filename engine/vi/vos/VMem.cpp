/*
 * Wraps malloc, free and realloc, with a test hook that can make chosen Allocate calls fail as if
 * memory had run out.
 */
#include "vi/vos/VMem.h"

#include <atomic>
#include <cstdlib>

namespace _tavin_vi {
namespace {

std::atomic<CVMem::FailureFilter> g_failureFilter{nullptr};

}  // namespace

void* CVMem::Allocate(uint32_t size, const char* file, int line) {
    // The filter is read once and consulted before any memory is taken; a zero size is raised to
    // 1, so a successful call returns a usable pointer.
    if (FailureFilter filter = g_failureFilter; filter && filter(size, file, line)) return nullptr;
    return std::malloc(size ? size : 1);
}

void CVMem::Deallocate(void* p) { std::free(p); }

// Size 0 is raised to 1 so that realloc keeps a block instead of possibly freeing it.
void* CVMem::Reallocate(void* p, uint32_t size) { return std::realloc(p, size ? size : 1); }

void CVMem::SetFailureFilter(FailureFilter filter) { g_failureFilter = filter; }

}  // namespace _tavin_vi
