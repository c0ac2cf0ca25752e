/*
 * Tests GDI_ClipLine and GDI_ClipPolyline against an axis-aligned rectangle. Clip wraps the
 * polyline call over flat x, y pairs and returns only the points written. Clipped polylines come
 * back as pieces separated by the pair -1, -1. The tests also check rounding, coordinates near the
 * int limits, that the input is left unchanged, and that null buffers yield 0.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "vi/com/gdi/GDI_Clip.h"

using namespace _tavin_vi;

namespace {

using Points = std::vector<int>;

Points Clip(const Points& polyline, int xMin, int yMin, int xMax, int yMax) {
    const int minCorner[2] = {xMin, yMin};
    const int maxCorner[2] = {xMax, yMax};
    const int count = int(polyline.size() / 2);
    // Leaves room for two points (4 ints) per segment, or one point for a lone point. The 12345
    // fill is cut away by the resize to the returned point count.
    Points out(size_t(4 * (count > 1 ? count - 1 : 1)), 12345);
    const int written = GDI_ClipPolyline(minCorner, maxCorner, polyline.data(), out.data(), count);
    out.resize(size_t(2 * written));
    return out;
}

TEST(ClipTest, LineAgainstRectangle) {
    const int rect[4] = {0, 0, 20, 20};
    struct Case {
        int p0[2], p1[2];
        int visible;
        int o0[2], o1[2];
    } cases[] = {
        {{-10, 5}, {10, 5}, 1, {0, 5}, {10, 5}},
        {{-10, -10}, {-1, 30}, 0, {}, {}},
        {{5, 5}, {15, 15}, 1, {5, 5}, {15, 15}},
        {{-10, 0}, {30, 40}, 1, {0, 10}, {10, 20}},
        {{10, 30}, {10, -30}, 1, {10, 20}, {10, 0}},
        {{-5, 1}, {6, 0}, 1, {0, 1}, {6, 0}},  // y = 1 - 5/11 rounds to 1
    };
    for (const Case& c : cases) {
        int o0[2] = {}, o1[2] = {};
        // Returns 1 with the clipped ends when any part is visible. For example, (-10, 0) to (30,
        // 40) lies on y = x + 10, so it enters at (0, 10) and leaves at (10, 20).
        ASSERT_EQ(GDI_ClipLine(rect, c.p0, c.p1, o0, o1), c.visible) << c.p0[0] << "," << c.p0[1];
        if (!c.visible) continue;
        EXPECT_EQ(o0[0], c.o0[0]);
        EXPECT_EQ(o0[1], c.o0[1]);
        EXPECT_EQ(o1[0], c.o1[0]);
        EXPECT_EQ(o1[1], c.o1[1]);
    }
}

TEST(ClipTest, PolylinePiecesAndSeparators) {
    // Leaves the rectangle, stays out for two segments, comes back.
    EXPECT_EQ(Clip({5, 5, 15, 5, 30, 5, 30, 15, 15, 15, 5, 15}, 0, 0, 20, 20),
              (Points{5, 5, 15, 5, 20, 5, -1, -1, 20, 15, 15, 15, 5, 15}));
    // Starts outside.
    EXPECT_EQ(Clip({-10, -10, -5, -5, 5, 5}, 0, 0, 20, 20), (Points{-1, -1, 0, 0, 5, 5}));
    // Wholly outside: nothing, though a separator was written.
    EXPECT_EQ(Clip({-10, -10, -5, -5, -1, -20}, 0, 0, 20, 20), Points{});
    // A single point has no segment, so nothing is written.
    EXPECT_EQ(Clip({1, 1}, 0, 0, 20, 20), Points{});
}

TEST(ClipTest, PolylineLeavesTheCallersPointsAndHandlesLargeCoordinates) {
    const Points input = {-2000000000, 10, 2000000000, 10, 2000000000, 2000000000};
    const Points copy = input;
    // The polyline leaves the rectangle at its end, so the output closes with a separator.
    EXPECT_EQ(Clip(input, -100, 0, 100, 20), (Points{-100, 10, 100, 10, -1, -1}));
    EXPECT_EQ(input, copy);
    // The full int range clips to the corners of a 2 by 2 box without overflow.
    EXPECT_EQ(Clip({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, -1, -1, 1, 1), (Points{-1, -1, 1, 1}));

    const int minCorner[2] = {0, 0};
    int out[2];
    // Null points or a null output buffer give 0.
    EXPECT_EQ(GDI_ClipPolyline(minCorner, minCorner, nullptr, out, 2), 0);
    EXPECT_EQ(GDI_ClipPolyline(minCorner, minCorner, input.data(), nullptr, 2), 0);
}

}  // namespace
