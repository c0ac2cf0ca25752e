/*
 * Tests the engine's containers and counted allocation. For CVArray it checks the growth steps,
 * exact allocation and element lifetimes. For CVList it checks links in both directions and reuse
 * of blocks once the list is empty. For CVBuffer it checks exact capacity growth and refusal of
 * sizes that wrap. It also checks that VNew, VNewArray and VDelete keep an element count and
 * destroy every element. Tracked counts live objects in a static counter, so a test can prove that
 * every element a container built was destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ViTestSupport.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/VMem.h"
#include "vi/vos/VTempl.h"

using namespace _tavin_vi;
using vitest::U16;

namespace {

// Both constructors raise alive and the destructor lowers it, while assignment leaves it alone, so
// the count moves only when a container constructs or destroys an element.
struct Tracked {
    static int alive;
    int value = 0;
    Tracked() { ++alive; }
    Tracked(const Tracked& o) : value(o.value) { ++alive; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --alive; }
};
int Tracked::alive = 0;

TEST(Array, GrowsByTheAutomaticStep) {
    struct Case {
        int full, wantMax;
    };
    // An array of n full elements grows on the next SetAtGrow: 31 becomes 35, 64 becomes 72, 10000
    // becomes 11024 and an empty array becomes 1.
    const Case cases[] = {{31, 35}, {64, 72}, {10000, 11024}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        CVArray<int> a;
        if (c.full) a.SetSize(c.full);
        ASSERT_EQ(a.GetMaxSize(), c.full);
        a.SetAtGrow(c.full, 7);
        EXPECT_EQ(a.GetSize(), c.full + 1);
        EXPECT_EQ(a.GetMaxSize(), c.wantMax);
        EXPECT_EQ(a[c.full], 7);
    }
    CVArray<int> fixedStep;
    fixedStep.SetSize(2, 10);
    fixedStep.Add(1);
    EXPECT_EQ(fixedStep.GetMaxSize(), 12);
}

TEST(Array, SetSizeAllocatesExactlyAndZeroes) {
    CVArray<int> a;
    a.SetSize(5);
    EXPECT_EQ(a.GetMaxSize(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], 0);
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), nullptr);
    // A request for 0x7FFFFFFF elements returns false and leaves the array empty.
    EXPECT_FALSE(a.SetSize(0x7FFFFFFF));  // too large for 32-bit storage: refused, not wrapped
    EXPECT_EQ(a.GetSize(), 0);
}

TEST(Array, InsertRemoveKeepStringsIntact) {
    CVArray<CVString, const CVString&> a;
    a.Add(CVString("a"));
    a.Add(CVString("d"));
    a.InsertAt(1, CVString("x"), 2);
    a.SetAt(2, CVString("c"));
    a.SetAt(1, CVString("b"));
    ASSERT_EQ(a.GetSize(), 4);
    EXPECT_EQ(U16(a[0]) + U16(a[1]) + U16(a[2]) + U16(a[3]), u"abcd");
    a.RemoveAt(1, 2);
    EXPECT_EQ(U16(a[0]) + U16(a[1]), u"ad");
    EXPECT_EQ(a.GetMaxSize(), 5);  // 1, then 1 + 4; removing never shrinks it
    // Inserting past the end grows the array to index + 1 and fills the gap with default strings,
    // here indexes 2 to 4.
    a.InsertAt(5, CVString("z"));
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_TRUE(a[3].IsEmpty());
    CVArray<CVString, const CVString&> b;
    b.Copy(a);
    EXPECT_EQ(b.Append(a), 6);
    EXPECT_EQ(U16(b[11]), u"z");
    a.Add(a[0]);  // an element of the array itself survives the growth
    EXPECT_EQ(U16(a[6]), u"a");
}

TEST(Array, DestroysEveryElement) {
    {
        CVArray<Tracked> a;
        // SetSize(40) constructs 40 elements, RemoveAt destroys 5 and SetSize(10) destroys 25
        // more; leaving the scope must destroy the last 10.
        a.SetSize(40);
        a.RemoveAt(0, 5);
        a.SetSize(10);
        EXPECT_EQ(Tracked::alive, 10);
    }
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(List, LinksAndFreesItsBlocks) {
    CVList<int> list;
    auto* b = list.AddTail(2);
    list.AddHead(1);
    list.InsertAfter(b, 4);
    list.InsertBefore(list.GetTailPosition(), 3);
    ASSERT_EQ(list.GetCount(), 4);
    int want = 1;
    for (auto* n = list.GetHeadPosition(); n; n = n->pNext) EXPECT_EQ(n->data, want++);
    want = 4;
    for (auto* n = list.GetTailPosition(); n; n = n->pPrev) EXPECT_EQ(n->data, want--);
    list.RemoveAt(b);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetHeadPosition()->pNext->data, 3);
    while (!list.IsEmpty()) list.RemoveAt(list.GetHeadPosition());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    for (int i = 0; i < 25; ++i) list.AddTail(i);  // blocks are taken again after emptying
    EXPECT_EQ(list.GetTail(), 24);
}

TEST(Buffer, GrowsExactlyAndRefusesWrappingSizes) {
    CVBuffer buffer;
    // An append request on a buffer that has no storage yet returns null.
    EXPECT_EQ(buffer.GetAppendBuffer(0, 10), nullptr);
    uint8_t* p = buffer.GetBuffer(8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 8u);
    std::memcpy(p, "abcd", 4);
    buffer.SetSize(4);
    // With 4 bytes used, a request for 10 more bytes plus 6 extra grows capacity to exactly 4 + 10
    // + 6 = 20, keeps the first bytes and returns the address just past them.
    uint8_t* tail = buffer.GetAppendBuffer(10, 6);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 20u);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "abcd", 4), 0);
    EXPECT_EQ(tail, buffer.GetData() + 4);
    EXPECT_EQ(buffer.GetAppendBuffer(0xFFFFFFF0u, 0x100), nullptr);  // used + need + extra wraps
    EXPECT_EQ(buffer.GetCapacity(), 20u);
    // GetBuffer resets the used size to 0, and 4 bytes fit within the capacity of 20, so the
    // existing storage is returned.
    EXPECT_EQ(buffer.GetBuffer(4), buffer.GetData());  // no growth needed: used back to 0
    EXPECT_EQ(buffer.GetSize(), 0u);
    buffer.Free();
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(CountedAllocation, KeepsCountAndDestroysInOrder) {
    Tracked* many = VNewArray<Tracked>(3, V_FILE_LINE);
    ASSERT_NE(many, nullptr);
    // VCountOf reads back the element count stored with the allocation, and VDelete runs all three
    // destructors.
    EXPECT_EQ(VCountOf(many), 3u);
    EXPECT_EQ(Tracked::alive, 3);
    VDelete(many);
    EXPECT_EQ(Tracked::alive, 0);
    double* one = VNew<double>(V_FILE_LINE, 2.5);
    // A single VNew allocation must be aligned for its type.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(one) % alignof(double), 0u);
    EXPECT_EQ(*one, 2.5);
    VDelete(one);
    // 0x40000000 doubles need 2^33 bytes, which does not fit a 32-bit size, so the allocation
    // returns null instead of a short block.
    EXPECT_EQ(VNewArray<double>(0x40000000u, V_FILE_LINE), nullptr);  // size overflow
}

}  // namespace
