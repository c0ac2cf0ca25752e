// Objects handed over for freeing go a slice a period on the main loop, oldest first, however they
// are handed over: from a slice's own destructors, or to a holder that goes before they are freed.
#include "foundation/SlicedRelease.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"

namespace foundation {
namespace {

constexpr double kSliceSeconds = 0.02;

// Runs its last words when it is freed.
struct Watched {
    std::function<void()> lastWords;
    ~Watched() {
        if (lastWords) lastWords();
    }
};

class SlicedReleaseTest : public ::testing::Test {
protected:
    size_t alive(const std::vector<std::weak_ptr<Watched>>& objects) const {
        return size_t(std::count_if(objects.begin(), objects.end(), [](const auto& o) { return !o.expired(); }));
    }
    // Hands over `count` objects, watched through the returned links.
    std::vector<std::weak_ptr<Watched>> handOver(SlicedRelease& release, size_t count) {
        std::vector<std::weak_ptr<Watched>> objects;
        for (size_t i = 0; i < count; ++i) {
            auto object = std::make_shared<Watched>();
            objects.push_back(object);
            release.hold(std::move(object));
        }
        return objects;
    }
    void slice() {
        clock.advance(kSliceSeconds);
        loop.loop().runUntilIdle();
    }

    VirtualClock clock;
    MainLoop loop{clock};
};

TEST_F(SlicedReleaseTest, ObjectsAreFreedASliceAPeriodOldestFirst) {
    SlicedRelease release(kSliceSeconds);
    const size_t count = 2 * SlicedRelease::kObjectsPerSlice + 10;
    const auto objects = handOver(release, count);
    loop.loop().runUntilIdle();
    EXPECT_EQ(alive(objects), count);
    clock.advance(kSliceSeconds / 2);
    loop.loop().runUntilIdle();
    EXPECT_EQ(alive(objects), count);

    for (size_t left : {count - SlicedRelease::kObjectsPerSlice, size_t(10), size_t(0)}) {
        slice();
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(objects[i].expired(), i < count - left) << i << " of " << left;
    }
}

// A freed object may hand over more: they go with a later slice, and nothing is freed twice.
TEST_F(SlicedReleaseTest, WhatASliceHandsOverGoesWithALaterSlice) {
    SlicedRelease release(kSliceSeconds);
    std::vector<std::weak_ptr<Watched>> handedOverLater;
    auto first = std::make_shared<Watched>();
    first->lastWords = [&] { handedOverLater = handOver(release, 3); };
    release.hold(std::move(first));
    slice();
    ASSERT_EQ(handedOverLater.size(), 3u);
    EXPECT_EQ(alive(handedOverLater), 3u);
    slice();
    EXPECT_EQ(alive(handedOverLater), 0u);
}

// A holder that goes does not free what it still holds in its last step: its slices go on after it.
TEST_F(SlicedReleaseTest, WhatIsHeldWhenTheHolderGoesIsStillFreedASliceAPeriod) {
    std::vector<std::weak_ptr<Watched>> objects;
    {
        SlicedRelease release(kSliceSeconds);
        objects = handOver(release, SlicedRelease::kObjectsPerSlice + 5);
    }
    EXPECT_EQ(alive(objects), SlicedRelease::kObjectsPerSlice + 5);
    slice();
    EXPECT_EQ(alive(objects), 5u);
    slice();
    EXPECT_EQ(alive(objects), 0u);
}

}  // namespace
}  // namespace foundation
