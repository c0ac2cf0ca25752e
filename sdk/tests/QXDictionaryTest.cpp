// The locked dictionary: its refusals, and use from two threads at once.
#include "ToolsSrc/QXDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

using namespace sdk;

// An empty key or a null object is ignored by setObject, and looking up an empty or missing key
// gives nullptr.
TEST(QXDictionary, EmptyKeysAndNullObjectsChangeNothing) {
    QXDictionary<int> d;
    d.setObject(std::make_shared<int>(1), "");
    d.setObject(nullptr, "a");
    EXPECT_EQ(d.count(), 0u);
    d.setObject(std::make_shared<int>(7), "a");
    d.setObject(std::make_shared<int>(8), "b");
    EXPECT_EQ(*d.objectForKey("a"), 7);
    EXPECT_EQ(d.objectForKey(""), nullptr);
    EXPECT_EQ(d.objectForKey("missing"), nullptr);
    auto keys = d.allKeys();
    // allKeys has no fixed order, so the keys are sorted before comparing.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
    d.removeObjectForKey("a");
    EXPECT_EQ(d.count(), 1u);
    d.removeAllObjects();
    EXPECT_EQ(d.count(), 0u);
}

TEST(QXDictionary, TwoThreadsShareIt) {
    QXDictionary<int> d;
    // Each thread writes keys offset by its base, 0 or 100000, so the two never touch the same
    // key.
    auto writer = [&](int base) {
        for (int i = 0; i < 500; ++i) {
            const std::string key = std::to_string(base + i);
            d.setObject(std::make_shared<int>(base + i), key);
            if (auto seen = d.objectForKey(key)) {
                EXPECT_EQ(*seen, base + i);
            }
            // i % 3 == 0 holds for i = 0, 3, ..., 498, removing 167 of each thread's 500 keys.
            if (i % 3 == 0) d.removeObjectForKey(key);
        }
    };
    std::thread other(writer, 100000);
    writer(0);
    other.join();
    // Each thread keeps 500 - 167 = 333 keys, so 666 remain.
    EXPECT_EQ(d.count(), 2u * (500 - 167));
}
