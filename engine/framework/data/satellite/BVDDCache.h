// The memory cache of decoded image tiles (satellite and heat map): the vector map's
// least-recently-used cache, what a requested clear set aside let go at each use.
#pragma once

#include <cstdint>

#include "framework/data/cache/BVMDCache.h"
#include "framework/data/geo/BVDBEntiy.h"

namespace _tavin_framework {

// Used on the map control's data thread. Clear may come from any thread (a command, the
// download worker when the server's data changes): the data thread's next use finds the
// cache empty, and an entity it still reads is never freed under it. An entity from Get or
// Put holds until the next Get, Put or SetCapacity.
class CBVDDCache {
public:
    // Clears, then keeps the capacity. 1.
    int SetCapacity(int32_t capacity) { return cache_.SetCapacity(capacity); }
    // The cache takes entity over; 0 (and the caller keeps it) for null or capacity 0.
    int Put(const CBVDBID& key, CBVDBEntiy* entity) {
        cache_.ReleaseCleared();
        return cache_.Put(key, entity);
    }
    CBVDBEntiy* Get(const CBVDBID& key) {
        cache_.ReleaseCleared();
        return static_cast<CBVDBEntiy*>(cache_.Get(key));
    }
    // Any thread.
    void Clear() { cache_.RequestClear(); }

private:
    CBVMDCache cache_;
};

using CBVDHCache = CBVDDCache;

}  // namespace _tavin_framework
