// The traffic caches: they only keep alive the entities they were last given.
#pragma once

#include "framework/data/cache/BVMDCache.h"

namespace _tavin_framework {

class CBVDBEntiySet;

// The memory cache's scheme, used only by Put and Clear. The query object's entity set lists
// entities of this cache by pointer, and a small cache (the tile cache keeps one) lets go
// of entities that set still lists when it is asked for several; such an entity is handed
// to the set (its keeper), which frees it when it is cleared. Data thread only.
class CBVIDCache : public CBVMDCache {
public:
    CBVIDCache() = default;
    ~CBVIDCache() override { Clear(); }

    void SetKeeper(CBVDBEntiySet* keeper) { keeper_ = keeper; }

protected:
    void Discard(CBVDBBase* data) override;

private:
    CBVDBEntiySet* keeper_ = nullptr;
};

}  // namespace _tavin_framework
