// The per-thread block lists behind values and pooled shared objects.
#include "foundation/Sanitizers.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace foundation {
namespace {

TEST(BlockPool, EveryBlockHoldsTheBytesAskedFor) {
    // AddressSanitizer reports a write past a block that a size class made too small.
    for (size_t bytes = 1; bytes <= block_pool::kLargestPooled + 64; ++bytes) {
        void* block = block_pool::allocate(bytes);
        std::memset(block, 0xa5, bytes);
        block_pool::deallocate(block, bytes);
    }
    // A block taken from the list again is whole.
    void* first = block_pool::allocate(100);
    block_pool::deallocate(first, 100);
    void* again = block_pool::allocate(100);
    std::memset(again, 0, 100);
    block_pool::deallocate(again, 100);
}

// Replies are parsed on one thread and released on another; every block must find its way back
// (LeakSanitizer checks at exit that threads gave their kept blocks back).
TEST(BlockPool, ContainersMayDieOnAnotherThread) {
    std::vector<Value> made(4);
    std::vector<std::thread> makers;
    for (size_t t = 0; t < made.size(); ++t) {
        makers.emplace_back([&made, t] {
            Value list;
            for (int i = 0; i < 300; ++i)
                list.append(Value::dictionary({{"id", i}, {"tags", Value::array({"a", "b"})}}));
            made[t] = std::move(list);
            Value scratch = Value::array({1, 2, 3});   // made and freed here, kept in this thread's lists
        });
    }
    for (auto& maker : makers) maker.join();
    std::vector<std::thread> releasers;
    for (auto& value : made) {
        EXPECT_EQ(value.size(), 300u);
        EXPECT_EQ(value[299]["tags"][1].string(), "b");
        releasers.emplace_back([v = std::move(value)]() mutable { v = Value(); });
    }
    for (auto& releaser : releasers) releaser.join();
}

#if defined(MIRAVEL_ADDRESS_CHECKED)
TEST(BlockPoolDeathTest, AKeptBlockStillCountsAsFreed) {
    EXPECT_DEATH(
        {
            const Value* element;
            {
                Value list = Value::array({1, 2, 3});
                element = &list[size_t{1}];
            }
            (void)element->intValue();   // the array's block sits in the thread's list now
        },
        "use-after-poison");
}

// A pooled shared object's block goes back to the list only when the last weak reference is
// gone too; reading the object after that is still reported.
TEST(BlockPoolDeathTest, APooledObjectOutlivedByAWeakReferenceIsFreedAfterIt) {
    struct Node {
        int value = 7;
    };
    auto node = makePooledShared<Node>();
    std::weak_ptr<Node> watcher = node;
    const Node* raw = node.get();
    node.reset();
    EXPECT_TRUE(watcher.expired());
    EXPECT_DEATH(
        {
            watcher.reset();
            volatile int read = raw->value;
            (void)read;
        },
        "use-after-poison");
}
#endif

}  // namespace
}  // namespace foundation
