// The vertex work of GL overlays: wide-line strips at ends, mitred and hairpin turns, round
// caps, and polygons cut into 16-bit indexed triangles.
#include "OverlaySrc/OverlayGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace sdk;

namespace {

std::vector<_VPointF3> line(std::initializer_list<std::pair<float, float>> points) {
    std::vector<_VPointF3> out;
    for (auto [x, y] : points) out.push_back({x, y, 0});
    return out;
}

void expectVertex(const _VPointF3& v, float x, float y) {
    EXPECT_NEAR(v.x, x, 1e-4) << "y " << v.y;
    EXPECT_NEAR(v.y, y, 1e-4) << "x " << v.x;
}

// Twice the signed area of the triangles, summed.
double triangleArea(const IndexedTriangles& batch) {
    double area = 0;
    for (size_t i = 0; i + 2 < batch.indices.size(); i += 3) {
        const _VPointF3& a = batch.vertices[batch.indices[i]];
        const _VPointF3& b = batch.vertices[batch.indices[i + 1]];
        const _VPointF3& c = batch.vertices[batch.indices[i + 2]];
        area += std::abs(double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
}

}  // namespace

TEST(OverlayGeometry, StripsHaveAPairAtEachEndAndOneOrTwoPairsAtEachTurn) {
    struct Case {
        const char* name;
        std::vector<_VPointF3> points;
        size_t vertices;
    };
    const Case cases[] = {
        {"one point", line({{0, 0}}), 0},
        {"two points", line({{0, 0}, {10, 0}}), 4},
        {"straight on", line({{0, 0}, {10, 0}, {20, 0}}), 6},
        {"right angle: mitre", line({{0, 0}, {10, 0}, {10, 10}}), 6},
        {"hairpin: two pairs", line({{0, 0}, {10, 0}, {0, 1}}), 8},
        {"repeated point: two pairs", line({{0, 0}, {0, 0}, {10, 0}}), 8},
        {"four points, one of each turn", line({{0, 0}, {10, 0}, {10, 10}, {0, 9}}), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<_VPointF3> strip;
        appendWideLineStrip(c.points, 2, strip);
        EXPECT_EQ(strip.size(), c.vertices);
        for (const _VPointF3& v : strip) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
}

TEST(OverlayGeometry, ARightAngleIsMitredAtHalfWidthTimesRootTwoAndAHairpinIsNot) {
    std::vector<_VPointF3> strip;
    appendWideLineStrip(line({{0, 0}, {10, 0}, {10, 10}}), 2, strip);
    ASSERT_EQ(strip.size(), 6u);
    expectVertex(strip[0], 0, -2);  // right of the way first
    expectVertex(strip[1], 0, 2);
    expectVertex(strip[2], 12, -2);  // the outer corner, 2 * sqrt 2 from the turn
    expectVertex(strip[3], 8, 2);
    EXPECT_NEAR(std::hypot(strip[2].x - 10, strip[2].y), 2 * std::numbers::sqrt2, 1e-4);
    expectVertex(strip[4], 12, 10);
    expectVertex(strip[5], 8, 10);

    strip.clear();
    appendWideLineStrip(line({{0, 0}, {10, 0}, {0, 1}}), 2, strip);
    ASSERT_EQ(strip.size(), 8u);
    // At the turn: the pair across the way in, then the pair across the way out.
    expectVertex(strip[2], 10, -2);
    expectVertex(strip[3], 10, 2);
    const float across = 2 / std::sqrt(101.0f);
    expectVertex(strip[4], 10 + across, 10 * across);
    expectVertex(strip[5], 10 - across, -10 * across);
}

TEST(OverlayGeometry, CapsAreHalfDiscsInDegreeStepsFacingAwayFromTheLine) {
    const std::pair<float, float> aways[] = {{10, 0}, {-10, 0}, {0, 10}, {0, -10}, {3, -4}, {-3, 4}};
    for (auto [ax, ay] : aways) {
        SCOPED_TRACE(testing::Message() << "away " << ax << ", " << ay);
        std::vector<_VPointF3> fan;
        appendHalfDisc(ax, ay, 2, fan);
        ASSERT_GE(fan.size(), 180u);
        ASSERT_LE(fan.size(), 181u);
        for (const _VPointF3& v : fan) {
            EXPECT_NEAR(std::hypot(v.x, v.y), 2, 1e-5);
            // Nothing on the line's side, beyond rounding at the rim's two ends.
            EXPECT_LE((v.x * ax + v.y * ay) / std::hypot(ax, ay), 0.04);
        }
        // The rim starts and ends across the line.
        EXPECT_NEAR((fan.front().x * ax + fan.front().y * ay) / std::hypot(ax, ay), 0, 1e-5);
    }
}

// A cap a few pixels wide needs a few steps, not 180: its rim keeps within half a pixel of
// the circle with the fewest equal steps that do (two at the least); a huge one takes degrees.
TEST(OverlayGeometry, CapsStepAsFinelyAsTheirSizeOnScreenNeeds) {
    const struct {
        float pixels;
        int segments;
    } cases[] = {{0, 2}, {0.5f, 2}, {4, 4}, {50, 12}, {20000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels);
        const int n = capSegmentsFor(c.pixels);
        EXPECT_EQ(n, c.segments);
        if (n == 0 || c.pixels == 0) continue;
        const auto gap = [&](int steps) { return c.pixels * (1 - std::cos(std::numbers::pi / (2 * steps))); };
        EXPECT_LE(gap(n), 0.5);
        if (n > 2) {
            EXPECT_GT(gap(n - 1), 0.5);
        }
    }
    const std::pair<float, float> aways[] = {{10, 0}, {-10, 0}, {0, 10}, {3, -4}, {-3, 4}};
    for (auto [ax, ay] : aways) {
        SCOPED_TRACE(testing::Message() << "away " << ax << ", " << ay);
        std::vector<_VPointF3> fan;
        appendHalfDisc(ax, ay, 2, fan, 4);
        ASSERT_EQ(fan.size(), 5u);
        for (const _VPointF3& v : fan) {
            EXPECT_NEAR(std::hypot(v.x, v.y), 2, 1e-5);
            EXPECT_LE((v.x * ax + v.y * ay) / std::hypot(ax, ay), 1e-5);
        }
        // From one side of the line to the other, through the point straight away from it.
        EXPECT_NEAR((fan.front().x * ax + fan.front().y * ay) / std::hypot(ax, ay), 0, 1e-5);
        EXPECT_NEAR((fan.back().x * ax + fan.back().y * ay) / std::hypot(ax, ay), 0, 1e-5);
        EXPECT_NEAR((fan[2].x * ax + fan[2].y * ay) / std::hypot(ax, ay), -2, 1e-5);
    }
}

TEST(OverlayGeometry, PolygonsFillWithTrianglesAndLongStripsSplitIntoBatches) {
    EXPECT_TRUE(tessellatePolygon(line({{0, 0}, {10, 0}})).empty());
    EXPECT_TRUE(tessellatePolygon({}).empty());

    // An L: 300 square units, the notch left out.
    const auto ell = tessellatePolygon(line({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}));
    ASSERT_EQ(ell.size(), 1u);
    EXPECT_NEAR(triangleArea(ell[0]), 300, 1e-3);
    EXPECT_EQ(ell[0].indices.size(), 3u * 4);  // n - 2 triangles

    // A round polygon of 70000 corners: its strip needs more vertices than 16-bit indices
    // reach, so it goes on in a further batch, and the disc is still covered once.
    const int corners = 70000;
    const double radius = 1e6;
    std::vector<_VPointF3> round;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * std::numbers::pi * i / corners;
        round.push_back({float(radius * std::cos(a)), float(radius * std::sin(a)), 0});
    }
    const auto batches = tessellatePolygon(round);
    ASSERT_GE(batches.size(), 2u);
    double area = 0;
    for (const IndexedTriangles& batch : batches) {
        ASSERT_LE(batch.vertices.size(), 65536u);
        for (uint16_t index : batch.indices) ASSERT_LT(index, batch.vertices.size());
        area += triangleArea(batch);
    }
    EXPECT_NEAR(area, std::numbers::pi * radius * radius, 1e-4 * std::numbers::pi * radius * radius);
}
