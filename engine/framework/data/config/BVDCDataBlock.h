// A block of bytes handed to the configuration store (commands 111 and 115): the image that
// satellite and heat-map tiles store for tiles that arrive without one.
#pragma once

#include <cstdint>

#include "vi/vos/VBuffer.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

// What commands 111 and 115 take: bytes from malloc, which the store frees later.
struct tagBVDCDataBlockParam {
    void* data;
    int32_t size;
};

// Owns its bytes and frees them with free(). The tile code reads it on other threads, so
// the bytes are only handed out as a copy under the block's lock: replacing or dropping the
// block never frees bytes a reader still holds.
class CBVDCDataBlock {
public:
    CBVDCDataBlock() { mutex_.Create(); }
    ~CBVDCDataBlock() { Drop(); }
    CBVDCDataBlock(const CBVDCDataBlock&) = delete;
    CBVDCDataBlock& operator=(const CBVDCDataBlock&) = delete;

    // Takes the bytes over (the block held before is freed): 1. 0 for null data or a size
    // below 1; nothing changes then and the caller keeps the bytes.
    int Set(void* data, int32_t size);
    // Frees the bytes: size 0, flag 0.
    void Drop();
    // 1 with a copy of the bytes in out when a block is present (flag 1), else 0.
    int Copy(_tavin_vi::CVBuffer& out) const;
    int IsPresent() const;

private:
    mutable _tavin_vi::CVMutex mutex_;
    int32_t size_ = 0;
    void* data_ = nullptr;
    uint32_t flag_ = 0;
};

}  // namespace _tavin_framework
