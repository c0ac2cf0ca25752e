#include "vi/vos/VMem.h"

#include <cstdlib>

namespace _tavin_vi {

void* CVMem::Allocate(uint32_t size, const char*, int) { return std::malloc(size ? size : 1); }

void CVMem::Deallocate(void* p) { std::free(p); }

void* CVMem::Reallocate(void* p, uint32_t size) { return std::realloc(p, size ? size : 1); }

}  // namespace _tavin_vi
