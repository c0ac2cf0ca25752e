// The vector-map dataset: per data block, is it at hand and what is its entity. It looks in
// the memory cache, then a local city file, then the temporary store, and has the temporary
// store download what is missing.
#pragma once

#include <cstdint>

#include "framework/data/cache/BVMDCache.h"
#include "framework/data/vmap/BVMDDataTMP.h"
#include "framework/data/offline/BVMDDataVMP.h"

namespace _tavin_framework {

class CBVDBEntiy;
class CBVDCConfig;

// Used from the map control's data thread (its parts lock their own state for the HTTP
// worker). kind must be 1 (vector map) everywhere. Entities handed out stay owned by the
// memory cache and are good until the next ReleaseCleared: what the cache evicts or clears
// waits for it.
class CBVMDDataset {
public:
    CBVMDDataset();
    virtual ~CBVMDDataset();
    CBVMDDataset(const CBVMDDataset&) = delete;
    CBVMDDataset& operator=(const CBVMDDataset&) = delete;

    // 0 for an empty cfgRoot, vmpRoot or tmpRoot, a null configuration or buffer, or a
    // negative capacity; and when the loader or the temporary store cannot start (the three
    // parts are then reset). cacheCapacity sizes the memory cache, frameCapacity the city
    // file reader's table cache.
    int Init(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot, const _tavin_vi::CVString& tmpRoot,
             const _tavin_vi::CVString& tmpPast, const _tavin_vi::CVString& importRoot, CBVDCConfig* config,
             _tavin_vi::CVBuffer* buffer, int frameCapacity, int cacheCapacity, int storeMode, int period, int tmpLimit);
    void Reset();

    // 1 when the block is cached, or (unless cacheOnly) in a local city file or current in
    // the temporary store. A stale stored block leaves its stamp in id.version.
    int IsAvailable(CBVDBID& id, int kind, int cacheOnly);
    // The block's entity, loaded into the memory cache when it was not there; null.
    CBVDBEntiy* GetEntity(const CBVDBID& id, int kind);
    // The cached entity only; nothing is loaded.
    CBVDBEntiy* PeekEntity(const CBVDBID& id);
    // Hands the identifiers to the temporary store's download.
    int RequestIDs(const CBVDBID* const* ids, int count, int kind);
    // 300-303 the temporary store (302 then empties the memory cache: the data thread's next
    // look finds nothing, and the entities it held go at its next ReleaseCleared); 100, 101,
    // 102, 108 and 200-216 the loader; anything else 0. Any thread.
    int Command(int id, void* param, void* out);
    // Data thread, where no entity handed out before is in use any more: the entities a
    // clear of command 302 or an eviction set aside go.
    void ReleaseCleared() { cache_.ReleaseCleared(); }

    CBVMDDataVMP& GetLoader() { return loader_; }
    CBVMDDataTMP& GetTemporaryStore() { return temporary_; }
    int32_t GetCacheCapacity() const { return cache_.GetCapacity(); }
    // For tests and benchmarks: the memory cache (data thread only).
    CBVMDCache& GetCache() { return cache_; }

    // The memory cache's key of a block: index kind 4, data level and index path only.
    static CBVDBID CacheKey(const CBVDBID& id);

private:
    CBVDBEntiy* Keep(const CBVDBID& key, CBVDBEntiy* entity);

    CBVMDDataTMP temporary_;
    CBVMDDataVMP loader_;
    CBVMDCache cache_;
};

}  // namespace _tavin_framework
