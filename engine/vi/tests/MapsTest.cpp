#include <gtest/gtest.h>

#include <vector>

#include "ViTestSupport.h"
#include "vi/vos/vbase/VMapSimple.h"

using namespace _tavin_vi;
using vitest::U16;
using vitest::W;

namespace {

std::vector<uint32_t> KeysInOrder(const CVMapULongToULong& map) {
    std::vector<uint32_t> keys;
    void* pos = map.GetStartPosition();
    while (pos) {
        uint32_t key, value;
        map.GetNextAssoc(pos, key, value);
        keys.push_back(key);
    }
    return keys;
}

TEST(Maps, IterateByBucketThenNewestFirst) {
    CVMapULongToULong map(10);
    map[16] = 1;
    map[17] = 2;
    map[18] = 3;
    EXPECT_EQ(KeysInOrder(map), (std::vector<uint32_t>{18, 17, 16}));
    map.SetAt(2, 4);
    EXPECT_EQ(KeysInOrder(map), (std::vector<uint32_t>{2, 18, 17, 16}));
    map.SetAt(17 * 16, 5);  // bucket 17 % 17 = 0, newer than 2
    EXPECT_EQ(KeysInOrder(map), (std::vector<uint32_t>{272, 2, 18, 17, 16}));
    uint32_t v = 0;
    ASSERT_TRUE(map.Lookup(17, v));
    EXPECT_EQ(v, 2u);
    map.SetAt(17, 9);
    EXPECT_EQ(map.GetCount(), 5);
    EXPECT_TRUE(map.Lookup(17, v));
    EXPECT_EQ(v, 9u);
}

TEST(Maps, RemovingTheLastKeyFreesTheTable) {
    CVMapULongToULong map(10);
    map.InitHashTable(5, false);
    map[1] = 1;
    EXPECT_TRUE(map.RemoveKey(1));
    EXPECT_FALSE(map.RemoveKey(1));
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    EXPECT_EQ(map.GetHashTableSize(), 5u);  // the next insertion uses the last size
    for (uint32_t k = 0; k < 30; ++k) map[k * 16] = k;  // more than one block of 10
    EXPECT_EQ(KeysInOrder(map).front(), 25u * 16);  // bucket 0 of 5 holds 0, 80, ..., newest 400
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
}

TEST(Maps, StringKeysAreExactAndCaseSensitive) {
    CVMapStringToPtr map(10);
    int a = 0, b = 0;
    map.SetAt(W(u"Key"), &a);
    map.SetAt(W(u"key"), &b);
    map.SetAt(nullptr, &a);  // ignored
    EXPECT_EQ(map.GetCount(), 2);
    void* found = nullptr;
    ASSERT_TRUE(map.Lookup(W(u"key"), found));
    EXPECT_EQ(found, &b);
    EXPECT_FALSE(map.Lookup(nullptr, found));
    EXPECT_FALSE(map.Lookup(W(u"KEY"), found));
}

TEST(Maps, StringHashOrdersIteration) {
    // h = h*33 + unit: "a" = 97 -> bucket 12, "b" = 98 -> 13, "ab" = 3299 -> 1.
    CVMapStringToString map(10);
    map[W(u"b")] = CVString("2");
    map[W(u"a")] = CVString("1");
    map[W(u"ab")] = CVString("3");
    std::u16string order;
    void* pos = map.GetStartPosition();
    while (pos) {
        CVString key, value;
        map.GetNextAssoc(pos, key, value);
        order += U16(key) + u"=" + U16(value) + u";";
    }
    EXPECT_EQ(order, u"ab=3;a=1;b=2;");
    EXPECT_TRUE(map.RemoveKey(W(u"a")));
    EXPECT_EQ(map.GetCount(), 2);
}

TEST(Maps, IndexingWithoutMemoryDropsTheWriteInsteadOfCrashing) {
    // No room for the bucket table (a table too large to allocate) or for the entries (a
    // block of entries too large): operator[] has no slot to give.
    CVMapULongToULong noTable;
    noTable.InitHashTable(0xFFFFFFFF, false);
    CVMapStringToString noEntries(0x7FFFFFFF);
    noTable[5] = 7;
    noEntries[W(u"k")] = CVString("v");
    EXPECT_EQ(noTable.GetCount(), 0);
    EXPECT_EQ(noEntries.GetCount(), 0);
    EXPECT_EQ(noTable[5], 0u);  // a read gives an empty value, not the dropped one
    EXPECT_TRUE(noEntries[W(u"k")].IsEmpty());
    uint32_t value = 0;
    EXPECT_FALSE(noTable.Lookup(5, value));
}

TEST(Maps, PointerAndWordMaps) {
    CVMapPtrToPtr ptrs(10);
    int x = 0, y = 0;
    ptrs[&x] = &y;
    void* v = nullptr;
    EXPECT_TRUE(ptrs.Lookup(&x, v));
    EXPECT_EQ(v, &y);
    EXPECT_FALSE(ptrs.Lookup(&y, v));
    CVMapWordToPtr words(10);
    words.SetAt(0xFFFF, &x);
    words.SetAt(0x0010, &y);
    void* pos = words.GetStartPosition();
    unsigned short key;
    words.GetNextAssoc(pos, key, v);
    EXPECT_EQ(key, 0x0010);  // bucket 1 before bucket 0xFFF % 17 = 15
    words.GetNextAssoc(pos, key, v);
    EXPECT_EQ(key, 0xFFFF);
    EXPECT_EQ(pos, nullptr);
}

}  // namespace
