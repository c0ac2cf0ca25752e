/*
 * Exercises the disk cache on its own and the memory cache layered over it, driving them through
 * their public calls and then checking the raw index and block files byte by byte. The block file
 * is a row of 2048-byte blocks with block 0 reserved, and each value is a chain of blocks linked
 * by next-block numbers. The index holds a 64-byte header, then 104-byte records with the most
 * recent first, then a free-block list. Each test gets its own scratch directory holding one index
 * and one block file, and reopens that pair to see what survived a close. Later tests damage the
 * files, make writes fail through the global fault plan, and share one cache across threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "StorageTestSupport.h"
#include "vi/com/datastorage/GridDataCache.h"
#include "vi/com/datastorage/GridDataFileCache.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVMem;
using _tavin_vi::CVString;
using vitest::P;
using vitest::U16;

namespace {

const unsigned short* K(const char16_t* key) { return vitest::W(key); }

// Copies the returned bytes and then frees the buffer, so the caller of Read or Get owns what it
// gets back. Each non-null result must pass through here exactly once.
std::string Value(uint8_t* data, uint32_t length) {
    std::string bytes(reinterpret_cast<const char*>(data), length);
    CVMem::Deallocate(data);
    return bytes;
}

// Views the string's bytes without copying, so the string must outlive the Put that reads them.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class GridDataCacheTest : public ::testing::Test {
protected:
    // A started engine and a non-empty scratch path are preconditions for every test; an ASSERT
    // here stops the test before any file is touched.
    void SetUp() override {
        ASSERT_TRUE(vitest::EngineStarted());
        ASSERT_FALSE(dir_.path().empty());
    }
    std::string idx() const { return dir_.file("s.idx"); }
    std::string dat() const { return dir_.file("s.dat"); }
    // Defaults to 16 index records and a 1 MiB block-file limit. Each test reopens the same two
    // paths, so a second Load sees whatever the previous cache left on disk.
    bool Load(CGridDataFileCache& cache, int capacity = 16, int sizeLimit = 1 << 20) {
        return cache.Load(P(idx()), P(dat()), capacity, sizeLimit);
    }
    // memory is the in-memory entry capacity and file is the disk record capacity. The remaining
    // arguments match Load.
    bool Init(CGridDataCache& cache, int memory, int file = 16, int sizeLimit = 1 << 20) {
        return cache.Init(P(idx()), P(dat()), memory, file, sizeLimit);
    }
    // Returns keys in the order GetAllKeys reports them, which several tests compare against an
    // exact expected recency order.
    std::vector<std::u16string> Keys(CGridDataCache& cache) {
        CVArray<CVString> keys;
        cache.GetAllKeys(keys);
        std::vector<std::u16string> out;
        for (int i = 0; i < keys.GetSize(); ++i) out.push_back(U16(keys[i]));
        return out;
    }
    std::string Get(CGridDataFileCache& cache, const char16_t* key) {
        uint32_t length = 0;
        uint8_t* data = cache.Read(K(key), length);
        return data ? Value(data, length) : "<none>";
    }
    std::string Get(CGridDataCache& cache, const char16_t* key) {
        uint32_t length = 0;
        uint8_t* data = cache.Get(K(key), length);
        return data ? Value(data, length) : "<none>";
    }

    vitest::ScratchDir dir_;
};

// Checks the exact chain layout at the points where the block count changes. A first block has 64
// bytes of key after its two header words, leaving 2048 - 72 = 1976 data bytes, and each later
// block leaves 2040. So 1977 bytes need two blocks, 1976 + 2040 = 4016 fill two exactly, and 4017
// spill one byte into a third.
TEST_F(GridDataCacheTest, ValueChainsFollowTheBlockLayout) {
    struct Case {
        uint32_t length;
        uint32_t blocks;
    };
    const Case cases[] = {{1, 1}, {1976, 1}, {1977, 2}, {4016, 2}, {4017, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string value = vitest::Pattern(c.length, c.length);
        {
            CGridDataFileCache cache;
            ASSERT_TRUE(Load(cache));
            // Clear empties both files for each case, so the key's chain always starts at block 1
            // and the file size depends only on this case.
            ASSERT_TRUE(cache.Clear());
            ASSERT_TRUE(cache.Put(K(u"key"), Bytes(value), c.length));
            ASSERT_TRUE(cache.Commit());
            EXPECT_EQ(Get(cache, u"key"), value);
        }
        const std::string file = vitest::ReadFile(dat());
        ASSERT_EQ(file.size(), (1 + c.blocks) * 2048u) << "block 0 is reserved, then the chain";
        std::string reassembled;
        for (uint32_t i = 0; i < c.blocks; ++i) {
            const size_t at = (1 + i) * 2048;
            const bool first = i == 0;
            // Only the first block of a chain stores the value length; every later block stores 0
            // there.
            EXPECT_EQ(vitest::U32At(file, at), first ? c.length : 0u);
            // Blocks are handed out in order from 1, so block i + 1 links to i + 2. The last block
            // holds 0xFFFFFFFF as its end marker.
            EXPECT_EQ(vitest::U32At(file, at + 4), i + 1 == c.blocks ? 0xFFFFFFFFu : 2 + i);
            if (first) {
                EXPECT_EQ(file.substr(at + 8, 64), vitest::KeyField(u"key"));
            }
            const size_t start = first ? 72 : 8;
            // The last block is read only up to the remaining length, so any padding after the
            // value is ignored.
            reassembled += file.substr(at + start, std::min<size_t>(2048 - start, c.length - reassembled.size()));
        }
        EXPECT_EQ(reassembled, value);
    }
}

// Three 10-byte values each take one block, in put order: a gets 1, bb gets 2, ccc gets 3. The
// read of a moves it to the front, so the records come out as a, ccc, bb, and the file is 64 + 3 *
// 104 plus a 4-byte free count.
TEST_F(GridDataCacheTest, IndexHoldsHeaderAndRecordsMostRecentFirst) {
    {
        CGridDataFileCache cache;
        ASSERT_TRUE(Load(cache));
        for (const char16_t* key : {u"a", u"bb", u"ccc"}) ASSERT_TRUE(cache.Put(K(key), Bytes("0123456789"), 10));
        EXPECT_EQ(Get(cache, u"a"), "0123456789");  // a becomes the most recent
    }
    const std::string index = vitest::ReadFile(idx());
    ASSERT_EQ(index.size(), 64u + 3 * 104 + 4);
    EXPECT_EQ(vitest::U32At(index, 0), 0u);
    // A cache closed cleanly leaves 1010 at offset 4. The unclean-index test below shows that a 0
    // here makes the next load discard everything.
    EXPECT_EQ(vitest::U32At(index, 4), 1010u);
    // The third header word is the record count, and the header is zero after it.
    EXPECT_EQ(vitest::U32At(index, 8), 3u);
    EXPECT_EQ(index.substr(12, 52), std::string(52, '\0'));
    struct Record {
        const char16_t* key;
        uint32_t firstBlock;
    };
    const Record expected[] = {{u"a", 1}, {u"ccc", 3}, {u"bb", 2}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string record = index.substr(64 + 104 * i, 104);
        EXPECT_EQ(record.substr(0, 64), vitest::KeyField(expected[i].key));
        EXPECT_EQ(vitest::U32At(record, 64), expected[i].firstBlock);
        // Inside each 104-byte record, only the key, the first-block number at 64 and the length
        // at 80 are non-zero.
        EXPECT_EQ(record.substr(68, 12), std::string(12, '\0'));
        EXPECT_EQ(vitest::U32At(record, 80), 10u);
        EXPECT_EQ(record.substr(84, 20), std::string(20, '\0'));
    }
    EXPECT_EQ(vitest::U32At(index, 64 + 3 * 104), 0u) << "no free blocks";
}

// A new index is a zeroed header followed by capacity zeroed records (5 here), and a new block
// file is only the reserved block 0.
TEST_F(GridDataCacheTest, FreshIndexIsZeroHeaderAndRecordArray) {
    CGridDataFileCache cache;
    ASSERT_TRUE(Load(cache, 5));
    EXPECT_EQ(vitest::ReadFile(idx()), std::string(64 + 5 * 104, '\0'));
    EXPECT_EQ(vitest::ReadFile(dat()), std::string(2048, '\0'));
}

// Memory holds two entries, so after four puts only k2 and k3 are in memory and k0 and k1 are on
// disk only. Reading k1 from disk makes it the most recent, and the reload shows that order was
// saved: k1, k3, k2, k0.
TEST_F(GridDataCacheTest, CleanSaveAndReloadKeepsRecencyOrder) {
    {
        CGridDataCache cache;
        ASSERT_TRUE(Init(cache, 2));
        for (const char16_t* key : {u"k0", u"k1", u"k2", u"k3"}) {
            // The pattern is seeded by the key's second character ('0' to '3'), so each value
            // differs and k2's value can be rebuilt after the reload.
            const std::string value = vitest::Pattern(3000, U16(CVString(K(key)))[1]);
            ASSERT_TRUE(cache.Put(K(key), Bytes(value), uint32_t(value.size()), true));
        }
        EXPECT_NE(Get(cache, u"k1"), "<none>");  // read back from disk: now the most recent
    }
    CGridDataCache reloaded;
    ASSERT_TRUE(Init(reloaded, 2));
    EXPECT_EQ(Keys(reloaded), (std::vector<std::u16string>{u"k1", u"k3", u"k2", u"k0"}));
    EXPECT_EQ(Get(reloaded, u"k2"), vitest::Pattern(3000, u'2'));
}

// The header's clean mark is cleared by hand, so the reload must not trust any record and
// recreates both files empty.
TEST_F(GridDataCacheTest, UncleanIndexResetsBothFiles) {
    {
        CGridDataCache cache;
        ASSERT_TRUE(Init(cache, 2));
        ASSERT_TRUE(cache.Put(K(u"k"), Bytes("value"), 5, true));
    }
    std::string index = vitest::ReadFile(idx());
    vitest::SetU32At(index, 4, 0);  // left "in use"
    vitest::WriteFile(idx(), index);
    CGridDataCache reloaded;
    ASSERT_TRUE(Init(reloaded, 2));
    EXPECT_TRUE(Keys(reloaded).empty());
    EXPECT_EQ(Get(reloaded, u"k"), "<none>");
    EXPECT_EQ(vitest::ReadFile(dat()), std::string(2048, '\0'));
    EXPECT_EQ(vitest::ReadFile(idx()), std::string(64 + 16 * 104, '\0')) << "a fresh index for 16 records";
}

// Chains freed by a remove are listed after the records, in the order they were freed,
// and a reload hands them out again in that order before the file grows.
TEST_F(GridDataCacheTest, FreedChainsAreListedAndReusedInOrder) {
    // 3000 bytes is more than 1976, so this value takes two blocks.
    const std::string twoBlocks = vitest::Pattern(3000, 9);
    {
        CGridDataFileCache cache;
        ASSERT_TRUE(Load(cache));
        ASSERT_TRUE(cache.Put(K(u"a"), Bytes("0123456789"), 10));                 // block 1
        ASSERT_TRUE(cache.Put(K(u"bb"), Bytes(twoBlocks), 3000));                 // blocks 2, 3
        ASSERT_TRUE(cache.Put(K(u"ccc"), Bytes("0123456789"), 10));               // block 4
        ASSERT_TRUE(cache.Remove(K(u"bb")));
    }
    const std::string index = vitest::ReadFile(idx());
    // Two records remain (ccc is now first), then a free count of 2 and two free block numbers,
    // each 4 bytes.
    ASSERT_EQ(index.size(), 64u + 2 * 104 + 4 + 2 * 4);
    EXPECT_EQ(vitest::U32At(index, 8), 2u);
    EXPECT_EQ(index.substr(64, 64), vitest::KeyField(u"ccc"));
    EXPECT_EQ(index.substr(64 + 104, 64), vitest::KeyField(u"a"));
    EXPECT_EQ(vitest::U32At(index, 64 + 2 * 104), 2u) << "free block count";
    // The free list keeps bb's chain in order, 2 then 3.
    EXPECT_EQ(vitest::U32At(index, 68 + 2 * 104), 2u);
    EXPECT_EQ(vitest::U32At(index, 72 + 2 * 104), 3u);

    CGridDataFileCache cache;
    ASSERT_TRUE(Load(cache));
    const std::string other = vitest::Pattern(3000, 10);
    // The reloaded cache takes free blocks before growing the file: dd's two blocks become 2 -> 3,
    // and the file keeps its five blocks 0 to 4.
    ASSERT_TRUE(cache.Put(K(u"dd"), Bytes(other), 3000));
    ASSERT_TRUE(cache.Commit());
    const std::string blocks = vitest::ReadFile(dat());
    ASSERT_EQ(blocks.size(), 5 * 2048u) << "no new blocks";
    EXPECT_EQ(vitest::U32At(blocks, 2 * 2048), 3000u);
    EXPECT_EQ(blocks.substr(2 * 2048 + 8, 64), vitest::KeyField(u"dd"));
    EXPECT_EQ(vitest::U32At(blocks, 2 * 2048 + 4), 3u);
    EXPECT_EQ(vitest::U32At(blocks, 3 * 2048), 0u);
    EXPECT_EQ(vitest::U32At(blocks, 3 * 2048 + 4), 0xFFFFFFFFu);
    EXPECT_EQ(Get(cache, u"dd"), other);
    EXPECT_EQ(Get(cache, u"a"), "0123456789");
    EXPECT_EQ(Get(cache, u"ccc"), "0123456789");
}

// The value of k grows from one block to three (5000 = 1976 + 2040 + 984) and then shrinks back.
// Each replacement must free the old chain and leave exactly one key.
TEST_F(GridDataCacheTest, PuttingAnExistingKeyReplacesItsValue) {
    {
        CGridDataCache cache;
        ASSERT_TRUE(Init(cache, 2));
        ASSERT_TRUE(cache.Put(K(u"k"), Bytes("old"), 3, true));
        const std::string longer = vitest::Pattern(5000, 7);
        ASSERT_TRUE(cache.Put(K(u"k"), Bytes(longer), 5000, true));
        EXPECT_EQ(Get(cache, u"k"), longer);
        ASSERT_TRUE(cache.Put(K(u"k"), Bytes("new"), 3, true));
        EXPECT_EQ(Get(cache, u"k"), "new");
        EXPECT_EQ(Keys(cache), std::vector<std::u16string>{u"k"});
    }
    CGridDataCache reloaded;
    ASSERT_TRUE(Init(reloaded, 2));
    EXPECT_EQ(Get(reloaded, u"k"), "new");
    // Blocks 1 (old) and 2-4 (longer) were freed by the replacements: a new three-block
    // value reuses them instead of growing the file.
    const size_t before = vitest::ReadFile(dat()).size();
    const std::string other = vitest::Pattern(5000, 8);
    ASSERT_TRUE(reloaded.Put(K(u"other"), Bytes(other), 5000, true));
    ASSERT_TRUE(reloaded.Commit());
    // A three-block value placed without growing the file shows that the freed chains survived the
    // close and reload.
    EXPECT_EQ(vitest::ReadFile(dat()).size(), before);
    EXPECT_EQ(Get(reloaded, u"k"), "new");
}

// With empty paths and a file capacity of 0, Init still succeeds. A memory capacity of 0 or 1
// keeps two entries: the third put evicts only the least recent one, a.
TEST_F(GridDataCacheTest, MemoryCapacityBelowTwoHoldsTwo) {
    for (int capacity : {0, 1}) {
        SCOPED_TRACE(capacity);
        CGridDataCache cache;
        ASSERT_TRUE(cache.Init(CVString(), CVString(), capacity, 0, 0));
        for (const char16_t* key : {u"a", u"b", u"c"}) ASSERT_TRUE(cache.Put(K(key), Bytes("v"), 1, true));
        EXPECT_FALSE(cache.Exists(K(u"a")));
        EXPECT_TRUE(cache.Exists(K(u"b")));
        EXPECT_TRUE(cache.Exists(K(u"c")));
    }
}

// Memory capacity 2 with three disk-backed puts leaves a on disk only.
TEST_F(GridDataCacheTest, DiskReadBecomesTheMostRecentMemoryEntry) {
    CGridDataCache cache;
    ASSERT_TRUE(Init(cache, 2));
    for (const char16_t* key : {u"a", u"b", u"c"}) ASSERT_TRUE(cache.Put(K(key), Bytes("v"), 1, true));
    // Memory holds b and c; a comes from disk and pushes b (the least recent) out.
    EXPECT_EQ(Get(cache, u"a"), "v");
    // The false flag limits Remove to memory, so c stays on disk and stays listed.
    cache.Remove(K(u"c"), false);  // memory only
    // Disk-listed keys first, then memory-only ones: a memory-only key shows last.
    ASSERT_TRUE(cache.Put(K(u"m"), Bytes("x"), 1, false));
    // a, c, b is the disk recency order (a was just read from disk). m was put with false, so it
    // is in memory only and comes last.
    EXPECT_EQ(Keys(cache), (std::vector<std::u16string>{u"a", u"c", u"b", u"m"}));
}

// A 4 * 2048 size limit gives three usable blocks. A fourth one-block put must evict the least
// recent chain, a, so GetSize never goes beyond the limit.
TEST_F(GridDataCacheTest, FullBlockLimitFreesLeastRecentChains) {
    CGridDataFileCache cache;
    ASSERT_TRUE(Load(cache, 10, 4 * 2048));  // blocks 1..3 usable
    for (const char16_t* key : {u"a", u"b", u"c", u"d"}) ASSERT_TRUE(cache.Put(K(key), Bytes("v"), 1));
    EXPECT_FALSE(cache.Exists(K(u"a")));
    for (const char16_t* key : {u"b", u"c", u"d"}) EXPECT_EQ(Get(cache, key), "v");
    EXPECT_EQ(cache.GetSize(), 4 * 2048u);
    const std::string twoBlocks = vitest::Pattern(3000, 1);
    // After the reads the order is d, c, b (most recent first). Two blocks are needed, so b and c
    // are freed, leaving d and e.
    ASSERT_TRUE(cache.Put(K(u"e"), Bytes(twoBlocks), 3000));
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(Get(cache, u"e"), twoBlocks);
    // 6057 = 1976 + 2 * 2040 + 1 needs four blocks, more than the three the limit allows. The put
    // is refused before anything is evicted.
    const std::string tooLong = vitest::Pattern(6057, 1);
    EXPECT_FALSE(cache.Put(K(u"f"), Bytes(tooLong), 6057)) << "four blocks can never fit";
    EXPECT_EQ(Get(cache, u"e"), twoBlocks) << "a refused put evicts nothing";
}

// Chains through scattered free blocks read back whole: blocks read ahead in one run
// never stand in for the blocks a chain jumps to.
TEST_F(GridDataCacheTest, ChainsThroughScatteredBlocksReadBack) {
    CGridDataFileCache cache;
    ASSERT_TRUE(Load(cache));
    // The six one-byte values take blocks 1 to 6 in put order.
    for (const char16_t* key : {u"a", u"b", u"c", u"d", u"e", u"f"}) ASSERT_TRUE(cache.Put(K(key), Bytes("v"), 1));
    for (const char16_t* key : {u"b", u"d", u"e"}) ASSERT_TRUE(cache.Remove(K(key)));  // blocks 2, 4, 5
    ASSERT_TRUE(cache.Commit());
    // 1976 + 3 * 2040 = 8096 bytes fills exactly four blocks. The freed blocks 2, 4 and 5 are used
    // first, then the file grows by block 7.
    const std::string value = vitest::Pattern(1976 + 3 * 2040, 11);  // four blocks
    ASSERT_TRUE(cache.Put(K(u"x"), Bytes(value), uint32_t(value.size())));
    ASSERT_TRUE(cache.Commit());
    const std::string blocks = vitest::ReadFile(dat());
    ASSERT_EQ(blocks.size(), 8 * 2048u);
    EXPECT_EQ(vitest::U32At(blocks, 2 * 2048 + 4), 4u);
    EXPECT_EQ(vitest::U32At(blocks, 4 * 2048 + 4), 5u);
    EXPECT_EQ(vitest::U32At(blocks, 5 * 2048 + 4), 7u);
    EXPECT_EQ(vitest::U32At(blocks, 7 * 2048 + 4), 0xFFFFFFFFu);
    EXPECT_EQ(Get(cache, u"x"), value);
    EXPECT_EQ(Get(cache, u"f"), "v");
    EXPECT_EQ(Get(cache, u"c"), "v");
}

// A cache whose blocks are all in use frees room for many puts at once: the index
// (rewritten whole each time chains are freed) is not rewritten for every put.
TEST_F(GridDataCacheTest, FullBlockFileIsNotReindexedOnEveryPut) {
    // failAt is set far beyond any write count here, so the plan only counts writes and never
    // fails one. The plan is global and must be reset to null before it goes out of scope.
    CGridDataFaultPlan counter{1 << 30, false};  // counts writes, fails none
    SetGridDataFaultPlan(&counter);
    constexpr int kPuts = 1000;
    {
        CGridDataFileCache cache;
        // 257 blocks minus reserved block 0 gives 256 one-block values. About 744 of the 1000 puts
        // therefore have to evict, which is the case being measured.
        ASSERT_TRUE(Load(cache, 1000, 257 * 2048));  // blocks 1..256
        for (int i = 0; i < kPuts; ++i) {
            // Each key gets one distinct character from 0x4E00 on, so all 1000 keys differ.
            const std::u16string key = u"k" + std::u16string(1, char16_t(0x4E00 + i));
            const std::string value = vitest::Pattern(100, uint32_t(i));
            ASSERT_TRUE(cache.Put(K(key.c_str()), Bytes(value), 100));
        }
        // Eviction can free more room than a single put needs, so the count stays between 200 and
        // the 256-block ceiling.
        EXPECT_LE(cache.GetCount(), 256);
        EXPECT_GE(cache.GetCount(), 200);
        // The 20 newest puts are never the least recent, so they must all still read back.
        for (int i = kPuts - 20; i < kPuts; ++i) {
            const std::u16string key = u"k" + std::u16string(1, char16_t(0x4E00 + i));
            EXPECT_EQ(Get(cache, key.c_str()), vitest::Pattern(100, uint32_t(i)));
        }
    }
    SetGridDataFaultPlan(nullptr);
    // One block write per put, the fresh files (53 writes), a few index commits (2
    // writes each); an index rewrite for every put would take about 3000.
    EXPECT_LT(counter.writes, 1300);
}

// Files damaged on disk: every damaged record is dropped, the rest still read right,
// and the blocks found free are really free (a new value does not overwrite them).
TEST_F(GridDataCacheTest, DamagedFilesAreNeverTrusted) {
    // 5000 bytes need three blocks, so chained takes 1 to 3 and small, put next, takes 4. small is
    // the most recent, so its record is first.
    const std::string chained = vitest::Pattern(5000, 3);  // blocks 1, 2, 3
    const std::string small = vitest::Pattern(100, 4);     // block 4
    struct Case {
        const char* name;
        void (*damage)(std::string& index, std::string& blocks);
        bool chainedSurvives;
        bool smallSurvives;
    };
    // Records: 0 = small (most recent), 1 = chained.
    const size_t small0 = 64, chained1 = 64 + 104;
    // Each case flips, cuts or overwrites one field and states which of the two values must
    // survive. Damage that breaks the count or the index length drops both; damage confined to one
    // chain or record drops only that one.
    const Case cases[] = {
        {"chain loops back", [](std::string&, std::string& b) { vitest::SetU32At(b, 2 * 2048 + 4, 1); }, false, true},
        {"next block past the file", [](std::string&, std::string& b) { vitest::SetU32At(b, 2 * 2048 + 4, 999); }, false, true},
        {"next block is 0", [](std::string&, std::string& b) { vitest::SetU32At(b, 1 * 2048 + 4, 0); }, false, true},
        {"chain ends early", [](std::string&, std::string& b) { vitest::SetU32At(b, 2 * 2048 + 4, 0xFFFFFFFF); }, false, true},
        {"chain runs on", [](std::string&, std::string& b) { vitest::SetU32At(b, 3 * 2048 + 4, 4); }, false, true},
        {"block file cut short", [](std::string&, std::string& b) { b.resize(3 * 2048 + 100); }, false, false},
        {"first block length differs", [](std::string&, std::string& b) { vitest::SetU32At(b, 4 * 2048, 99); }, true, false},
        {"first block key differs", [](std::string&, std::string& b) { b[4 * 2048 + 8] = 'x'; }, true, false},
        {"record points past the file",
         [](std::string& i, std::string&) { vitest::SetU32At(i, small0 + 64, 70000); }, true, false},
        {"key without terminator", [](std::string& i, std::string&) { std::fill_n(&i[small0], 64, 'k'); }, true, false},
        {"record count past the file", [](std::string& i, std::string&) { vitest::SetU32At(i, 8, 40); }, false, false},
        {"index cut inside a record", [](std::string& i, std::string&) { i.resize(64 + 150); }, false, false},
        {"huge length", [](std::string& i, std::string&) { vitest::SetU32At(i, chained1 + 80, 0xFFFFFFF0); }, false, true},
    };
    // Each case rebuilds both files from scratch (Load, Clear, two puts, close), so the damage
    // from one case never carries into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CGridDataFileCache cache;
            ASSERT_TRUE(Load(cache));
            ASSERT_TRUE(cache.Clear());
            ASSERT_TRUE(cache.Put(K(u"chained"), Bytes(chained), 5000));
            ASSERT_TRUE(cache.Put(K(u"small"), Bytes(small), 100));
        }
        std::string index = vitest::ReadFile(idx());
        std::string blocks = vitest::ReadFile(dat());
        ASSERT_EQ(vitest::U32At(index, small0 + 64), 4u);
        c.damage(index, blocks);
        vitest::WriteFile(idx(), index);
        vitest::WriteFile(dat(), blocks);

        CGridDataFileCache cache;
        ASSERT_TRUE(Load(cache));
        EXPECT_EQ(Get(cache, u"chained"), c.chainedSurvives ? chained : "<none>");
        EXPECT_EQ(Get(cache, u"small"), c.smallSurvives ? small : "<none>");
        // 9000 bytes need five blocks. If blocks still used by a surviving chain were wrongly
        // listed as free, this put would overwrite them, and the second round of reads would catch
        // it.
        const std::string fresh = vitest::Pattern(9000, 5);
        ASSERT_TRUE(cache.Put(K(u"fresh"), Bytes(fresh), 9000));
        EXPECT_EQ(Get(cache, u"fresh"), fresh);
        EXPECT_EQ(Get(cache, u"chained"), c.chainedSurvives ? chained : "<none>");
        EXPECT_EQ(Get(cache, u"small"), c.smallSurvives ? small : "<none>");
    }
}

// Every write the disk cache makes fails in turn (once, then from then on): the files
// must still hold the old or the new value, the new one whenever success was reported,
// and the untouched key in any case.
TEST_F(GridDataCacheTest, FailedWritesLeaveOldOrNewValue) {
    const std::string oldValue = vitest::Pattern(3000, 1), newValue = vitest::Pattern(5000, 2);
    const std::string other = vitest::Pattern(100, 3);
    // keepFailing false fails only write number failAt. true fails that write and every write
    // after it.
    for (bool keepFailing : {false, true}) {
        // failAt rises one step per pass until the plan never fires, so every write of the Init,
        // Put and Commit sequence gets its turn to fail.
        for (int failAt = 1;; ++failAt) {
            SCOPED_TRACE(testing::Message() << "write " << failAt << (keepFailing ? " and after" : " once"));
            // Removing both files lets the seed cache start from an empty pair on every pass.
            std::remove(idx().c_str());
            std::remove(dat().c_str());
            {
                CGridDataCache seed;
                ASSERT_TRUE(Init(seed, 2));
                ASSERT_TRUE(seed.Put(K(u"k"), Bytes(oldValue), 3000, true));
                ASSERT_TRUE(seed.Put(K(u"other"), Bytes(other), 100, true));
            }
            CGridDataFaultPlan plan{failAt, keepFailing};
            SetGridDataFaultPlan(&plan);
            bool saved = false;
            {
                CGridDataCache cache;
                // saved is true only when both the put and the commit report success. Only then
                // must the new value be on disk.
                if (Init(cache, 2)) saved = cache.Put(K(u"k"), Bytes(newValue), 5000, true) && cache.Commit();
            }
            SetGridDataFaultPlan(nullptr);
            CGridDataCache check;
            ASSERT_TRUE(Init(check, 2));
            const std::string value = Get(check, u"k");
            // A failure may leave either value but never a mix. The size is printed to tell the
            // two apart in the failure message.
            EXPECT_TRUE(value == oldValue || value == newValue) << value.size();
            if (saved) {
                EXPECT_EQ(value, newValue);
            }
            EXPECT_EQ(Get(check, u"other"), other);
            // When the plan did not fire, failAt is past the last write and every failure point
            // has been tried.
            if (!plan.fired) break;
        }
    }
}

// Four threads write their own twelve keys through one cache, and every thread must at once read
// back exactly what it put. Thread 0 also commits while the others write.
TEST_F(GridDataCacheTest, ThreadsShareOneCache) {
    CGridDataCache cache;
    ASSERT_TRUE(Init(cache, 8, 64, 1 << 20));
    constexpr int kThreads = 4;
    constexpr int kKeys = 12;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (int k = 0; k < kKeys; ++k) {
                    // The thread digit is part of each key, so no two threads ever write the same
                    // key and each Get has only one correct answer.
                    std::u16string key = u"t" + std::u16string(1, char16_t('0' + t)) + u"k" + char16_t('a' + k);
                    // Sizes run from 100 to 3400 bytes, so values use both one-block and two-block
                    // chains.
                    const std::string value = vitest::Pattern(100 + 300 * k, uint32_t(t * 1000 + k * 10 + round));
                    if (!cache.Put(K(key.c_str()), Bytes(value), uint32_t(value.size()), true)) ++failures;
                    uint32_t length = 0;
                    uint8_t* data = cache.Get(K(key.c_str()), length);
                    if (!data || Value(data, length) != value) ++failures;
                }
                if (t == 0) cache.Commit();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // 4 * 12 = 48 keys fit under both the 64-record file capacity and the 1 MiB limit, so none may
    // be evicted from disk.
    EXPECT_EQ(Keys(cache).size(), size_t(kThreads * kKeys));
}

}  // namespace
