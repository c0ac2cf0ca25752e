#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/data/tools/BVDBLineSimplifier.h"

using _tavin_framework::CBVDBLineSimplifier;

namespace {

struct Result {
    int changed;
    std::vector<int16_t> points;
    uint16_t count;
    uint32_t length;
};

// Runs the 16-bit simplifier over points laid out with stride values a point.
Result Simplify16(std::vector<int16_t> points, int stride, int32_t tolerance) {
    _tavin_vi::CVBuffer scratch;
    uint16_t count = uint16_t(points.size() / size_t(stride));
    uint32_t length = uint32_t(points.size() * 2);
    const int changed = CBVDBLineSimplifier().Simplify16(points.data(), length, count, tolerance, scratch);
    points.resize(length / 2);
    return {changed, points, count, length};
}

}  // namespace

TEST(LineSimplifier, LeavesShortListsAndNonPositiveTolerancesAlone) {
    struct Case {
        const char* name;
        std::vector<int16_t> points;
        int32_t tolerance;
    };
    const Case cases[] = {
        {"two points", {0, 0, 10, 10}, 4},
        {"tolerance 0", {0, 0, 5, 0, 10, 0}, 0},
        {"negative tolerance", {0, 0, 5, 0, 10, 0}, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Simplify16(c.points, 2, c.tolerance);
        EXPECT_EQ(r.changed, 0);
        EXPECT_EQ(r.points, c.points);
    }
}

TEST(LineSimplifier, DropsPointsCloserThanTheToleranceAndKeepsTies) {
    // The middle point of three collinear ones goes; the length shrinks by one stride.
    Result r = Simplify16({0, 0, 5, 0, 10, 0}, 2, 1);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.length, 8u);
    EXPECT_EQ(r.points, (std::vector<int16_t>{0, 0, 10, 0}));
    // At squared distance exactly the tolerance (3^2 = 9) the point stays.
    r = Simplify16({0, 0, 5, 3, 10, 0}, 2, 9);
    EXPECT_EQ(r.changed, 0);
    EXPECT_EQ(r.count, 3);
    r = Simplify16({0, 0, 5, 3, 10, 0}, 2, 10);
    EXPECT_EQ(r.changed, 1);
}

TEST(LineSimplifier, TriplesKeepTheirHeights) {
    // Length 6 x count: (x, y, z) triples; z of every kept point survives.
    const Result r = Simplify16({0, 0, 7, 5, 0, 8, 10, 20, 9, 11, 21, 10, 20, 40, 11}, 3, 4);
    EXPECT_EQ(r.changed, 1);
    // (5, 0) is far from every chord and stays; (11, 21) lies within 1 of its chord and goes.
    EXPECT_EQ(r.points, (std::vector<int16_t>{0, 0, 7, 5, 0, 8, 10, 20, 9, 20, 40, 11}));
    EXPECT_EQ(r.length, 24u);
}

TEST(LineSimplifier, KeepsTheFurthestPointOfEachSpan) {
    // A zig-zag: the peaks stay (the first of two equally far ones is split at first), the
    // points on the chords between them go.
    const Result r = Simplify16({0, 0, 5, 25, 10, 50, 15, 25, 20, 0, 25, 25, 30, 50}, 2, 16);
    EXPECT_EQ(r.points, (std::vector<int16_t>{0, 0, 10, 50, 20, 0, 30, 50}));
}

TEST(LineSimplifier, LongListsNeedNoRecursionAndNoOverflow) {
    // 65535 points in a sine wave: a deep split everywhere, done without a recursion limit.
    std::vector<int16_t> wave;
    for (int i = 0; i < 65535; ++i) {
        wave.push_back(int16_t(i / 2 - 16000));
        wave.push_back(int16_t((i % 64 < 32 ? i % 32 : 32 - i % 32) * 1000 - 16000));
    }
    const Result r = Simplify16(wave, 2, 4);
    EXPECT_EQ(r.changed, 1);
    EXPECT_LT(r.count, 65535);
    EXPECT_EQ(r.points.front(), wave.front());
    EXPECT_EQ(r.points[r.points.size() - 2], wave[wave.size() - 2]);

    // 32-bit world points 2^31 apart: products past 64 bits still compare correctly.
    std::vector<int32_t> world = {INT32_MIN, 0, 0, 7, INT32_MAX, 0};
    uint16_t count = 3;
    uint32_t length = 24;
    _tavin_vi::CVBuffer scratch;
    EXPECT_EQ(CBVDBLineSimplifier().Simplify32(world.data(), length, count, 100, scratch), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(world[0], INT32_MIN);
    EXPECT_EQ(world[2], INT32_MAX);
}

TEST(LineSimplifier, SegmentDistanceCases) {
    struct Case {
        const char* name;
        int32_t p[2], a[2], b[2];
        double want;
    };
    const Case cases[] = {
        {"perpendicular", {5, 3}, {0, 0}, {10, 0}, 9},
        {"beyond B", {13, 4}, {0, 0}, {10, 0}, 25},
        {"before A", {-3, 4}, {0, 0}, {10, 0}, 25},
        {"degenerate segment", {3, 4}, {0, 0}, {0, 0}, 25},
        {"huge coordinates", {0, 1 << 30}, {INT32_MIN, 0}, {INT32_MAX, 0}, double(1 << 30) * double(1 << 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(CBVDBLineSimplifier::SegmentDistanceSquared(c.p[0], c.p[1], c.a[0], c.a[1], c.b[0], c.b[1]),
                         c.want);
    }
}
