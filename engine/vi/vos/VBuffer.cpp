/*
 * Manages one heap block from CVMem with a capacity and a used count. GetBuffer reuses or replaces
 * the block and resets the used count. GetAppendBuffer grows the block while keeping the used
 * bytes, and callers record what they wrote through SetSize. Free, which the destructor also
 * calls, returns the buffer to its empty state.
 */
#include "vi/vos/VBuffer.h"

#include <cstring>

#include "vi/vos/VMem.h"

namespace _tavin_vi {

CVBuffer::~CVBuffer() { Free(); }

void CVBuffer::Free() {
    CVMem::Deallocate(data_);
    data_ = nullptr;
    capacity_ = 0;
    used_ = 0;
}

uint8_t* CVBuffer::GetBuffer(uint32_t size) {
    // The block only grows: a smaller request reuses the current one, and its old bytes are not
    // cleared.
    if (capacity_ < size) {
        Free();
        data_ = static_cast<uint8_t*>(CVMem::Allocate(size, V_FILE_LINE));
        if (!data_) return nullptr;
        capacity_ = size;
    }
    used_ = 0;
    return data_;
}

uint8_t* CVBuffer::GetAppendBuffer(uint32_t need, uint32_t extra) {
    // A request for zero bytes gives null even when there is room.
    if (need == 0) return nullptr;
    // The pointer reserves nothing. The caller must call SetSize after writing.
    if (capacity_ - used_ >= need) return data_ + used_;
    // used + need + extra must not wrap: a wrapped size would hand out a short block.
    const uint64_t wanted = uint64_t(used_) + need + extra;
    // For example, 4,000,000,000 used plus 300,000,000 needed exceeds 32 bits and fails with the
    // old block still intact.
    if (wanted > UINT32_MAX) return nullptr;
    auto* grown = static_cast<uint8_t*>(CVMem::Allocate(uint32_t(wanted), V_FILE_LINE));
    if (!grown) return nullptr;
    // Only the used bytes are copied, before the old block is released.
    if (used_) std::memcpy(grown, data_, used_);
    CVMem::Deallocate(data_);
    data_ = grown;
    capacity_ = uint32_t(wanted);
    return data_ + used_;
}

}  // namespace _tavin_vi
