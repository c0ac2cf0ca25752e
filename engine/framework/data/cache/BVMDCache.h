// Memory cache of decoded map data units, kept in least-recently-used order.
#pragma once

#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class CBVDBEntiy;

// One cached unit. The element does not own its data; the cache frees it.
class CBVMDCacheElement {
public:
    virtual ~CBVMDCacheElement() = default;
    CBVDBID key;
    CBVDBEntiy* data = nullptr;  // a counted block (VNew)
};

// A plain array, oldest first: hits move to the end, a Put past the capacity evicts the oldest
// entry whose data is not the one just put (one per Put). The cache owns the entities it
// holds; a pointer from Get is good until the next Put or Clear. No lock of its own: its
// dataset serialises the calls. Keys compare with the identifier's full equality, so the
// dataset normalises them first.
class CBVMDCache {
public:
    CBVMDCache() = default;
    CBVMDCache(const CBVMDCache&) = delete;
    CBVMDCache& operator=(const CBVMDCache&) = delete;
    virtual ~CBVMDCache() { Clear(); }

    // Clears, then keeps the capacity. 1.
    int SetCapacity(int32_t capacity);
    int32_t GetCapacity() const { return capacity_; }
    // 0 for null data or a capacity below 1; otherwise the cache takes data over. 1.
    int Put(const CBVDBID& key, CBVDBEntiy* data);
    // The data of an equal key (now the newest entry), or null.
    CBVDBEntiy* Get(const CBVDBID& key);
    // Destroys every cached entity.
    void Clear();

private:
    int32_t capacity_ = 0;
    _tavin_vi::CVArray<CBVMDCacheElement> elements_;
};

}  // namespace _tavin_framework
