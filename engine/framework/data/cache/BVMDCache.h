// Memory cache of decoded map data units (entities, the index tables of a city file), kept in
// least-recently-used order.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

// One cached unit. The element does not own its data; the cache frees it.
class CBVMDCacheElement {
public:
    virtual ~CBVMDCacheElement() = default;
    CBVDBID key;
    CBVDBBase* data = nullptr;  // one object made by VNew; its virtual destructor runs on eviction
};

// A plain array, oldest first: hits move to the end, a Put past the capacity evicts the oldest
// entry whose data is not the one just put (one per Put). The cache owns the objects it
// holds (any kind of data object; the caller knows what it put under a key); a pointer from
// Get is good until the next Put or Clear, or ReleaseCleared after a requested clear (or
// after an eviction, while evictions are held). No
// lock of its own: its owner (the dataset's data thread) serialises the calls; other threads
// only request a clear. Keys compare with the identifier's full equality, so the dataset
// normalises them first.
class CBVMDCache {
public:
    CBVMDCache() = default;
    CBVMDCache(const CBVMDCache&) = delete;
    CBVMDCache& operator=(const CBVMDCache&) = delete;
    virtual ~CBVMDCache() { Clear(); }

    // Clears, then keeps the capacity. 1.
    int SetCapacity(int32_t capacity);
    int32_t GetCapacity() const { return capacity_; }
    // 0 for null data or a capacity below 1; otherwise the cache takes data over. 1. Data put
    // after a clear was requested from another thread, since the owner last looked, may have
    // been read before it: it is handed back but not kept.
    int Put(const CBVDBID& key, CBVDBBase* data);
    // The data of an equal key (now the newest entry), or null.
    CBVDBBase* Get(const CBVDBID& key);
    // Lets go of every cached object.
    void Clear();
    // Any thread: from the owner's next Get or Put on the cache is empty. The objects it held
    // are set aside, not freed under a reader that may still hold one.
    void RequestClear() { clearsRequested_.fetch_add(1); }
    // Owner thread, at a point where nothing it got from the cache before is in use: lets go
    // of what requested clears (and held evictions) set aside.
    void ReleaseCleared();
    // From now on what a Put evicts is set aside until ReleaseCleared too, for an owner
    // that keeps using what it got before its next ReleaseCleared.
    void HoldEvictions() { holdEvictions_ = true; }

protected:
    // What becomes of an object the cache lets go (evicted or cleared): destroyed here. A
    // subclass that overrides it clears in its own destructor.
    virtual void Discard(CBVDBBase* data);

private:
    // Owner thread: sets every entry aside when a clear was requested since it last looked;
    // true then.
    bool TakeRequestedClear();
    // An evicted object: discarded, or set aside while evictions are held; false when it
    // cannot be set aside (it stays cached).
    bool Evict(CBVDBBase* data);

    int32_t capacity_ = 0;
    _tavin_vi::CVArray<CBVMDCacheElement> elements_;
    _tavin_vi::CVArray<CBVDBBase*> setAside_;  // by requested clears, until ReleaseCleared
    bool holdEvictions_ = false;
    std::atomic<uint32_t> clearsRequested_{0};
    uint32_t clearsTaken_ = 0;
};

}  // namespace _tavin_framework
