/*
 * Holds one malloc'd byte block behind a mutex. Set takes ownership of new bytes and frees the old
 * ones, Drop frees them, and readers only get a copy made under the lock.
 */
#include "framework/data/config/BVDCDataBlock.h"

#include <cstdlib>
#include <cstring>

#include "framework/data/common/BVDBScopedLock.h"

namespace _tavin_framework {

int CBVDCDataBlock::Set(void* data, int32_t size) {
    if (!data || size < 1) return 0;
    CBVDBScopedLock hold(&mutex_);
    // Freeing the old bytes under the lock means a Copy in progress on another thread never reads
    // freed memory.
    std::free(data_);
    data_ = data;
    size_ = size;
    flag_ = 1;
    return 1;
}

void CBVDCDataBlock::Drop() {
    CBVDBScopedLock hold(&mutex_);
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    flag_ = 0;
}

int CBVDCDataBlock::Copy(_tavin_vi::CVBuffer& out) const {
    CBVDBScopedLock hold(&mutex_);
    if (flag_ != 1 || !data_) return 0;
    // Copying into a buffer of size_ bytes; a failed allocation leaves the block as it is and
    // returns 0.
    uint8_t* bytes = out.GetBuffer(uint32_t(size_));
    if (!bytes) return 0;
    std::memcpy(bytes, data_, size_t(size_));
    out.SetSize(uint32_t(size_));
    return 1;
}

int CBVDCDataBlock::IsPresent() const {
    CBVDBScopedLock hold(&mutex_);
    return flag_ == 1 ? 1 : 0;
}

}  // namespace _tavin_framework
