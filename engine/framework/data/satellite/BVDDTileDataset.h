// What the satellite and heat-map datasets share: a temporary store and loader with a
// memory cache in front of it.
#pragma once

#include <cstdint>

#include "framework/data/satellite/BVDDCache.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

class CBVDCConfig;

// Store is the dataset's temporary store (a CBVDDTileStore). Used on the map control's
// data thread; the store guards itself against its download worker.
template <class Store>
class CBVDDTileDataset {
public:
    // 0 for an empty cfgRoot, vmpRoot or tmpRoot, a null configuration or buffer, or a
    // negative reserved value or capacity. Otherwise starts afresh: the store over tmpRoot
    // (and the previous run's tmpPast), the cache with cacheCapacity entries; when the store
    // cannot start both are reset (0).
    int Init(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot, const _tavin_vi::CVString& tmpRoot,
             const _tavin_vi::CVString& tmpPast, CBVDCConfig* config, _tavin_vi::CVBuffer* buffer, int reserved,
             int cacheCapacity, int storeA, int storeB, int storeC) {
        if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || !config || !buffer || reserved < 0 ||
            cacheCapacity < 0)
            return 0;
        Reset();
        cache_.SetCapacity(cacheCapacity);
        if (store_.Init(tmpRoot, tmpPast, config, buffer, &cache_, storeA, storeB, storeC)) return 1;
        Reset();
        return 0;
    }
    void Reset() {
        store_.Reset();
        cache_.SetCapacity(0);
    }
    // The cache holds the tile, or the store has a value under its key.
    int HasData(const CBVDBID& id) { return cache_.Get(id) || store_.IsStored(id) ? 1 : 0; }
    int Request(const CBVDBID* const* ids, int count) { return store_.Request(ids, count); }
    int Command(int id, void* param, void* out) { return store_.Command(id, param, out); }
    Store& GetStore() { return store_; }

protected:
    Store store_;
    CBVDDCache cache_;
};

}  // namespace _tavin_framework
