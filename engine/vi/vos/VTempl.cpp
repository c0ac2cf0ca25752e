/*
 * Allocates CVPlex blocks and keeps them in a chain that can be freed in one call. Each new block
 * is put at the head and points to the block that was the head before it. FreeChain walks those
 * links until the head is null.
 */
#include "vi/vos/VTempl.h"

namespace _tavin_vi {

void* CVPlex::Create(CVPlex*& head, uint32_t count, uint32_t slotSize) {
    // Computed in 64 bits, so an overflowing count times slotSize is caught by the limit test
    // instead of wrapping.
    const uint64_t bytes = sizeof(CVPlex) + uint64_t(count) * slotSize;
    if (bytes > UINT32_MAX) return nullptr;
    auto* block = static_cast<CVPlex*>(CVMem::Allocate(uint32_t(bytes), V_FILE_LINE));
    if (!block) return nullptr;
    block->totalSize_ = uint32_t(bytes);
    block->previous_ = head;
    head = block;
    // The slots start right after the header.
    return block + 1;
}

// Frees from the newest block back to the oldest; head ends up null, so the chain can be reused.
void CVPlex::FreeChain(CVPlex*& head) {
    while (head) {
        CVPlex* previous = head->previous_;
        CVMem::Deallocate(head);
        head = previous;
    }
}

}  // namespace _tavin_vi
