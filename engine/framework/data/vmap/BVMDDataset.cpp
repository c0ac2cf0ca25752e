/*
 * Looks up a vector-map block in three places in order: the memory cache, a local city file
 * through the loader, then the temporary store. Entities found in a file or the store are put into
 * the cache under a reduced key, so identifiers that differ only outside the data level and index
 * path share one entry. Commands are routed by id range to the temporary store or the loader, and
 * command 302 also empties the memory cache.
 */
#include "framework/data/vmap/BVMDDataset.h"

#include "framework/data/geo/BVDBEntiy.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVString;

namespace _tavin_framework {

CBVMDDataset::CBVMDDataset() {
    // Enabled at construction because the temporary store's Init returns 0 when it is not enabled.
    temporary_.SetEnabled(1);
    cache_.HoldEvictions();  // the query's entity sets hold the entities' objects by pointer
}

CBVMDDataset::~CBVMDDataset() = default;

// Example: two identifiers with the same dataLevel and index[0..3] but different level, bound or
// version give the same key; every other field keeps CBVDBID's default.
CBVDBID CBVMDDataset::CacheKey(const CBVDBID& id) {
    CBVDBID key;
    key.indexKind = 4;
    key.dataLevel = id.dataLevel;
    for (int d = 0; d < 4; ++d) key.index[d] = id.index[d];
    return key;
}

int CBVMDDataset::Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot,
                       const CVString& tmpPast, const CVString& importRoot, CBVDCConfig* config,
                       _tavin_vi::CVBuffer* buffer, int frameCapacity, int cacheCapacity, int storeMode, int period,
                       int tmpLimit) {
    if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || !config || !buffer || frameCapacity < 0 ||
        cacheCapacity < 0)
        return 0;
    // A second Init first drops everything the previous one set up.
    Reset();
    cache_.SetCapacity(cacheCapacity);
    // The && stops early: when the loader fails, the temporary store is not initialised, and
    // either failure resets all three parts.
    if (loader_.Init(vmpRoot, importRoot, config, buffer, frameCapacity) &&
        temporary_.Init(tmpRoot, tmpPast, config, buffer, &cache_, storeMode, period, tmpLimit))
        return 1;
    Reset();
    return 0;
}

void CBVMDDataset::Reset() {
    loader_.Reset();
    temporary_.Reset();
    cache_.Clear();
}

int CBVMDDataset::IsAvailable(CBVDBID& id, int kind, int cacheOnly) {
    if (kind != CBVMDDataVMP::kDataKindVector) return 0;
    // A cache hit answers 1 even when the block's stored version is stale, since the temporary
    // store is not asked.
    if (cache_.Get(CacheKey(id))) return 1;
    if (cacheOnly == 1) return 0;
    // A local file answers before the temporary store, so id.version is only written when no local
    // file holds the block.
    if (loader_.HasLocalBlock(id.level, id.bound, id, kind)) return 1;
    return temporary_.Has(id);
}

// On success the cache owns the entity; otherwise it is deleted and null is returned although the
// block was found.
CBVDBEntiy* CBVMDDataset::Keep(const CBVDBID& key, CBVDBEntiy* entity) {
    if (cache_.Put(key, entity)) return entity;
    _tavin_vi::VDelete(entity);  // a cache of no capacity keeps nothing to hand out
    return nullptr;
}

CBVDBEntiy* CBVMDDataset::GetEntity(const CBVDBID& id, int kind) {
    if (kind != CBVMDDataVMP::kDataKindVector) return nullptr;
    const CBVDBID key = CacheKey(id);
    if (auto* cached = static_cast<CBVDBEntiy*>(cache_.Get(key))) return cached;
    if (CBVDBEntiy* local = loader_.ReadLocalBlock(id.level, id.bound, kind)) {
        // The frame stamps the identifier it computed itself, so the caller's identifier is put
        // back before caching; the stored entity is cached as Read returned it.
        local->SetID(id);
        return Keep(key, local);
    }
    if (CBVDBEntiy* stored = temporary_.Read(id)) return Keep(key, stored);
    return nullptr;
}

CBVDBEntiy* CBVMDDataset::PeekEntity(const CBVDBID& id) { return static_cast<CBVDBEntiy*>(cache_.Get(CacheKey(id))); }

int CBVMDDataset::RequestIDs(const CBVDBID* const* ids, int count, int kind) {
    if (kind != CBVMDDataVMP::kDataKindVector) return 0;
    return temporary_.Request(ids, count);
}

int CBVMDDataset::Command(int id, void* param, void* out) {
    // The temporary store's result is returned even though the memory cache is emptied afterwards
    // for 302.
    if (id >= 300 && id <= 303) {
        const int result = temporary_.Command(id, param);
        if (id == 302) cache_.RequestClear();  // set aside: the data thread may hold an entity now
        return result;
    }
    // The loader answers every one of these ids 0.
    if (id == 100 || id == 101 || id == 102 || id == 108 || (id >= 200 && id <= 216))
        return loader_.Command(id, param, out);
    return 0;
}

}  // namespace _tavin_framework
