#include <gtest/gtest.h>

#include "framework/data/cache/BVMDCache.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "vi/vos/VMem.h"

using _tavin_framework::CBVDBEntiy;
using _tavin_framework::CBVDBID;
using _tavin_framework::CBVMDCache;

namespace {

int liveEntities = 0;

// An entity that counts how many of its kind are alive, to see evictions free them.
struct CountedEntity : CBVDBEntiy {
    CountedEntity() { ++liveEntities; }
    ~CountedEntity() override { --liveEntities; }
};

CBVDBEntiy* NewEntity() { return _tavin_vi::VNew<CountedEntity>(V_FILE_LINE); }

CBVDBID Key(uint32_t block) {
    CBVDBID id;
    id.indexKind = 4;
    id.index[3] = block;
    return id;
}

}  // namespace

TEST(MemoryCache, KeepsTheMostRecentlyUsedAndFreesWhatItEvicts) {
    liveEntities = 0;
    {
        CBVMDCache cache;
        ASSERT_EQ(cache.SetCapacity(3), 1);
        CBVDBEntiy* a = NewEntity();
        CBVDBEntiy* c = NewEntity();
        cache.Put(Key(1), a);
        cache.Put(Key(2), NewEntity());
        cache.Put(Key(3), c);
        EXPECT_EQ(cache.Get(Key(1)), a);  // order now 2, 3, 1
        EXPECT_EQ(cache.Get(Key(1)), a);  // the newest stays where it is
        cache.Put(Key(4), NewEntity());   // evicts 2
        EXPECT_EQ(cache.Get(Key(2)), nullptr);
        EXPECT_EQ(liveEntities, 3);
        EXPECT_EQ(cache.Get(Key(3)), c);

        // The flag byte and the counter do not take part in the key.
        CBVDBID flagged = Key(3);
        flagged.flag = 7;
        flagged.counter = 9;
        EXPECT_EQ(cache.Get(flagged), c);
        flagged.version = 1;
        EXPECT_EQ(cache.Get(flagged), nullptr);

        // Resizing destroys what was cached.
        cache.SetCapacity(1);
        EXPECT_EQ(liveEntities, 0);
        CBVDBEntiy* first = NewEntity();
        cache.Put(Key(1), first);
        cache.Put(Key(2), NewEntity());
        EXPECT_EQ(cache.Get(Key(1)), nullptr);
        EXPECT_EQ(liveEntities, 1);
    }
    EXPECT_EQ(liveEntities, 0);  // the destructor frees the rest
}

TEST(MemoryCache, RefusesNullDataAndAZeroCapacity) {
    CBVMDCache cache;
    CBVDBEntiy* e = NewEntity();
    EXPECT_EQ(cache.Put(Key(1), e), 0);  // capacity 0
    EXPECT_EQ(cache.Get(Key(1)), nullptr);
    cache.SetCapacity(2);
    EXPECT_EQ(cache.Put(Key(1), nullptr), 0);
    EXPECT_EQ(cache.Get(Key(1)), nullptr);
    EXPECT_EQ(cache.Put(Key(1), e), 1);
    EXPECT_EQ(cache.Get(Key(1)), e);
}

TEST(MemoryCache, HoldsAndFreesDataObjectsOfAnyKind) {
    // A city file's index tables share the cache scheme with entities.
    static int liveTables = 0;
    struct CountedTable : _tavin_framework::CBVDBBase {
        CountedTable() { ++liveTables; }
        ~CountedTable() override { --liveTables; }
        uint8_t bytes[64] = {};
    };
    liveEntities = 0;
    {
        CBVMDCache cache;
        cache.SetCapacity(2);
        CountedTable* table = _tavin_vi::VNew<CountedTable>(V_FILE_LINE);
        cache.Put(Key(1), table);
        cache.Put(Key(2), NewEntity());
        EXPECT_EQ(cache.Get(Key(1)), table);
        cache.Put(Key(3), _tavin_vi::VNew<CountedTable>(V_FILE_LINE));  // evicts the entity
        EXPECT_EQ(liveEntities, 0);
        EXPECT_EQ(liveTables, 2);
    }
    EXPECT_EQ(liveTables, 0);
}

TEST(MemoryCache, ARequestedClearEmptiesItAtOnceAndFreesAtReleaseCleared) {
    liveEntities = 0;
    {
        CBVMDCache cache;
        cache.SetCapacity(4);
        CBVDBEntiy* held = NewEntity();
        cache.Put(Key(1), held);
        cache.Put(Key(2), NewEntity());
        cache.RequestClear();
        EXPECT_EQ(cache.Get(Key(1)), nullptr);  // empty for the owner's next look
        EXPECT_EQ(liveEntities, 2);             // but nothing freed under a reader
        EXPECT_EQ(held->GetLayerCount(), 0);

        // Read before a clear that came since the owner last looked: handed back, not kept.
        CBVDBEntiy* stale = NewEntity();
        cache.RequestClear();
        EXPECT_EQ(cache.Put(Key(3), stale), 1);
        EXPECT_EQ(cache.Get(Key(3)), nullptr);
        CBVDBEntiy* fresh = NewEntity();
        EXPECT_EQ(cache.Put(Key(3), fresh), 1);
        EXPECT_EQ(cache.Get(Key(3)), fresh);

        cache.ReleaseCleared();
        EXPECT_EQ(liveEntities, 1);
        cache.ReleaseCleared();  // nothing is let go twice
        EXPECT_EQ(liveEntities, 1);
        EXPECT_EQ(cache.Get(Key(3)), fresh);

        // What is set aside and never released goes with the cache.
        cache.RequestClear();
        EXPECT_EQ(cache.Get(Key(3)), nullptr);
    }
    EXPECT_EQ(liveEntities, 0);
}

TEST(MemoryCache, HeldEvictionsWaitForReleaseCleared) {
    liveEntities = 0;
    {
        CBVMDCache cache;
        cache.SetCapacity(2);
        cache.HoldEvictions();
        CBVDBEntiy* first = NewEntity();
        cache.Put(Key(1), first);
        cache.Put(Key(2), NewEntity());
        cache.Put(Key(3), NewEntity());  // evicts 1, which a reader may still hold
        cache.Put(Key(4), NewEntity());  // and 2
        EXPECT_EQ(cache.Get(Key(1)), nullptr);
        EXPECT_EQ(cache.Get(Key(2)), nullptr);
        EXPECT_EQ(liveEntities, 4);
        EXPECT_EQ(first->GetLayerCount(), 0);
        cache.ReleaseCleared();
        EXPECT_EQ(liveEntities, 2);
        cache.Put(Key(5), NewEntity());  // held until the next release, or the cache's end
        EXPECT_EQ(liveEntities, 3);
    }
    EXPECT_EQ(liveEntities, 0);
}
