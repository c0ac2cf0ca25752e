/*
 * Keeps entries in one array, oldest first: Put appends and evicts from the front, and Get moves a
 * hit to the end. A clear requested from another thread only bumps a counter. Get, Put and Clear
 * pick it up first through TakeRequestedClear, which moves every entry's data to setAside_ until
 * ReleaseCleared. Evicted, cleared and set-aside objects are all freed through the virtual
 * Discard.
 */
#include "framework/data/cache/BVMDCache.h"

#include "vi/vos/VMem.h"

namespace _tavin_framework {

int CBVMDCache::SetCapacity(int32_t capacity) {
    // Clearing first means a smaller capacity never leaves more entries than the new limit.
    Clear();
    capacity_ = capacity;
    return 1;
}

bool CBVMDCache::TakeRequestedClear() {
    const uint32_t requested = clearsRequested_.load();
    // Several requests since the last look count as one clear; equality still holds after the
    // counters wrap.
    if (requested == clearsTaken_) return false;
    clearsTaken_ = requested;
    for (int i = 0; i < elements_.GetSize(); ++i) setAside_.Add(elements_[i].data);
    elements_.RemoveAt(0, elements_.GetSize());  // the storage stays for the entries to come
    return true;
}

void CBVMDCache::ReleaseCleared() {
    for (int i = 0; i < setAside_.GetSize(); ++i) Discard(setAside_[i]);
    setAside_.RemoveAt(0, setAside_.GetSize());
}

int CBVMDCache::Put(const CBVDBID& key, CBVDBBase* data) {
    if (!data || capacity_ < 1) return 0;
    // The new data joins the set-aside entries, so a pointer the caller still holds stays good
    // until ReleaseCleared frees it.
    if (TakeRequestedClear()) {
        setAside_.Add(data);
        return 1;
    }
    CBVMDCacheElement element;
    element.key = key;
    element.data = data;
    elements_.Add(element);
    // With capacity 2, the third Put makes the size 3, so the scan below starts at the oldest
    // entry.
    if (elements_.GetSize() <= capacity_) return 1;
    for (int i = 0; i < elements_.GetSize(); ++i) {
        CBVDBBase* old = elements_[i].data;
        // Only the first other entry is tried; if Evict cannot set it aside, the cache stays one
        // over capacity.
        if (!old || old == data) continue;
        if (Evict(old)) elements_.RemoveAt(i);
        break;
    }
    return 1;
}

bool CBVMDCache::Evict(CBVDBBase* data) {
    if (holdEvictions_) return setAside_.Add(data) >= 0;
    Discard(data);
    return true;
}

CBVDBBase* CBVMDCache::Get(const CBVDBID& key) {
    TakeRequestedClear();
    // Put never merges equal keys, so searching from the newest end returns the latest data put
    // under a key.
    for (int i = elements_.GetSize() - 1; i >= 0; --i) {
        if (!(elements_[i].key == key)) continue;
        CBVDBBase* data = elements_[i].data;
        // A hit that is already the newest entry stays where it is; any other is moved to the end
        // to keep the oldest-first order.
        if (i != elements_.GetSize() - 1) {
            CBVMDCacheElement hit;
            hit.key = elements_[i].key;
            hit.data = data;
            elements_.RemoveAt(i);
            elements_.Add(hit);
        }
        return data;
    }
    return nullptr;
}

void CBVMDCache::Clear() {
    TakeRequestedClear();
    for (int i = 0; i < elements_.GetSize(); ++i) Discard(elements_[i].data);
    elements_.SetSize(0, 16);
    // Clear also frees what earlier requested clears and held evictions set aside.
    ReleaseCleared();
}

void CBVMDCache::Discard(CBVDBBase* data) { _tavin_vi::VDelete(data); }

}  // namespace _tavin_framework
