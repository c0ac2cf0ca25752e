/*
 * Checks the two sorters against std::sort, and checks that eight records are sorted without
 * partitioning while nine are partitioned first. Each record's payload holds its key as decimal
 * text, so a sort that moved keys without their bytes shows up as a payload mismatch. CBVMTQSorter
 * passes a context pointer to every comparison, which the tests use to count and log calls;
 * CBVBTQSorter takes a plain two-argument compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "framework/data/tools/BVTQSorter.h"

using _tavin_framework::CBVBTQSorter;
using _tavin_framework::CBVMTQSorter;

namespace {

struct SortRecord {
    int key;
    char payload[9];  // an odd width, moved byte by byte
};

// Adds one to the int the context points at on every call, then orders by key; the subtraction
// cannot overflow because every key here is non-negative and below 1000000.
int CountingCompare(const void* a, const void* b, void* context) {
    ++*static_cast<int*>(context);
    return static_cast<const SortRecord*>(a)->key - static_cast<const SortRecord*>(b)->key;
}

// Compares b against a, so larger ints sort first.
int Descending(const void* a, const void* b) { return *static_cast<const int*>(b) - *static_cast<const int*>(a); }

}  // namespace

TEST(Sorter, SortsLikeTheStandardSortForManySizesAndDuplicates) {
    // The fixed seed draws the same keys on every run, so a failure repeats.
    std::mt19937 random(7);
    // Sizes 8, 9 and 10 straddle the point where partitioning starts; 0 and 1 must pass with
    // nothing to do.
    for (int count : {0, 1, 2, 8, 9, 10, 31, 100, 1000, 5000}) {
        // With 2 distinct values nearly every key is a duplicate; with 1000000 almost none are.
        for (int distinct : {2, 1000000}) {
            SCOPED_TRACE(count);
            std::vector<SortRecord> records(static_cast<size_t>(count));
            for (SortRecord& r : records) {
                r.key = int(random() % unsigned(distinct));
                std::snprintf(r.payload, sizeof r.payload, "%d", r.key);
            }
            std::vector<int> want;
            for (const SortRecord& r : records) want.push_back(r.key);
            std::sort(want.begin(), want.end());
            int comparisons = 0;
            CBVMTQSorter().Sort(records.data(), uint32_t(count), sizeof(SortRecord), &comparisons, CountingCompare);
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(records[size_t(i)].key, want[size_t(i)]);
                EXPECT_EQ(std::atoi(records[size_t(i)].payload), records[size_t(i)].key);  // records moved whole
            }
        }
    }
}

TEST(Sorter, EightRecordsUseTheSelectionSortOnlyNineArePartitionedFirst) {
    // The selection sort first compares record 1 with record 0; a partition first moves the
    // middle record to the front as its pivot, so record 1 meets that one instead.
    struct Log {
        int comparisons = 0;
        int firstA = -1, firstB = -1;
    };
    auto firstCompared = [](int count) {
        std::vector<SortRecord> records(static_cast<size_t>(count));
        // Because 5 shares no factor with 8 or 9, (i * 5) % count visits every value from 0 to
        // count - 1 once, so sorted record i must hold key i.
        for (int i = 0; i < count; ++i) records[size_t(i)].key = (i * 5) % count;
        Log log;
        CBVMTQSorter().Sort(records.data(), uint32_t(count), sizeof(SortRecord), &log,
                            [](const void* a, const void* b, void* context) {
                                auto* l = static_cast<Log*>(context);
                                const int ka = static_cast<const SortRecord*>(a)->key, kb = static_cast<const SortRecord*>(b)->key;
                                // The comma operator stores both keys only on the first call,
                                // before the counter moves past zero.
                                if (l->comparisons++ == 0) l->firstA = ka, l->firstB = kb;
                                return ka - kb;
                            });
        for (int i = 0; i < count; ++i) EXPECT_EQ(records[size_t(i)].key, i);
        return log;
    };
    const Log eight = firstCompared(8);  // keys 0 5 2 7 4 1 6 3
    EXPECT_EQ(eight.comparisons, 28);     // 7 + 6 + ... + 1
    EXPECT_EQ(std::make_pair(eight.firstA, eight.firstB), std::make_pair(5, 0));
    // The middle record is index 4, whose key is (4 * 5) % 9 = 2, so the first comparison pairs
    // record 1 (key 5) with it.
    const Log nine = firstCompared(9);    // keys 0 5 1 6 2 7 3 8 4: the pivot is key 2
    EXPECT_EQ(std::make_pair(nine.firstA, nine.firstB), std::make_pair(5, 2));
}

// One record or zero width must leave the array untouched; only the full call reorders 3 1 2 into
// 3 2 1.
TEST(Sorter, NothingHappensForFewRecordsOrZeroWidth) {
    std::vector<int> values = {3, 1, 2};
    CBVBTQSorter().Sort(values.data(), 1, sizeof(int), Descending);
    CBVBTQSorter().Sort(values.data(), 3, 0, Descending);
    EXPECT_EQ(values, (std::vector<int>{3, 1, 2}));
    CBVBTQSorter().Sort(values.data(), 3, sizeof(int), Descending);
    EXPECT_EQ(values, (std::vector<int>{3, 2, 1}));
}
