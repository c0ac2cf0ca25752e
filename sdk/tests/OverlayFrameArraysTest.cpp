// The arrays a map view's overlay pass hands to GL: kept until the next pass, then filled again;
// arrays a pass does not take again are let go, however many frames go by.
#include "OverlaySrc/OverlayFrameArrays.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sdk;

TEST(OverlayFrameArrays, ArraysServeTheNextPassAndNoMoreAreHeldThanOnePassKept) {
    OverlayFrameArrays arrays;
    const _tavin_vi::_VPointF3 corner{1, 2, 0};
    const auto* firstMemory = arrays.keep(std::vector<_tavin_vi::_VPointF3>(1000, corner)).data();
    arrays.startFrame();
    std::vector<_tavin_vi::_VPointF3> again = arrays.emptyVertices();
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(again.data(), firstMemory);   // the same memory, filled again
    arrays.keep(std::move(again));

    // Every frame a batch takes one array again and a shape drawn alone keeps a fresh one.
    for (int frame = 0; frame < 200; ++frame) {
        arrays.startFrame();
        arrays.keep(arrays.emptyVertices());
        arrays.keep(std::vector<_tavin_vi::_VPointF3>(4, corner));
        arrays.keep(std::vector<uint16_t>{0, 1, 2});
    }
    arrays.startFrame();
    EXPECT_LE(arrays.spareArrays(), 3u);
}
