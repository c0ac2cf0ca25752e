// Roof and region triangles, and building walls with their shades.
#include "framework/map/tess/RegionTessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MapTestSupport.h"

using namespace _tavin_framework;
using maptest::TriangleArea;

namespace {

unsigned ShadeOf(unsigned colour) { return colour & 0xFF; }

}  // namespace

TEST(RegionTessellator, FillsTheRingAtItsScaledHeight) {
    // An L shape (area 300 + 200) at height 40, after two vertices already in the arrays.
    const _VPointS3 ring[] = {{0, 0, 40}, {30, 0, 40}, {30, 10, 40}, {10, 10, 40}, {10, 30, 40}, {0, 30, 40}};
    VertexArray vertices;
    IndexArray indices;
    vertices.Add({7, 7, 7});
    vertices.Add({8, 8, 8});
    TessellateRegion(vertices, indices, ring, 6, 0, 1.5f);
    ASSERT_GT(indices.GetSize(), 0);
    ASSERT_EQ(indices.GetSize() % 3, 0);
    double area = 0;
    for (int i = 0; i < indices.GetSize(); i += 3) {
        ASSERT_GE(indices[i], 2);  // counted after the vertices that were there
        ASSERT_LT(indices[i + 2], vertices.GetSize());
        area += TriangleArea(vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]);
    }
    EXPECT_EQ(area, 500);
    for (int v = 2; v < vertices.GetSize(); ++v) EXPECT_EQ(vertices[v].z, 60);  // trunc(40 x 1.5)
}

TEST(RegionTessellator, ConsecutiveTrianglesOfAStripShareTwoVertices) {
    const _VPointS3 quad[] = {{0, 0, 5}, {100, 20, 5}, {120, 110, 5}, {-10, 80, 5}};
    VertexArray vertices;
    IndexArray indices;
    TessellateRegion(vertices, indices, quad, 4, 0, 1.0f);
    ASSERT_EQ(vertices.GetSize(), 4);  // one strip of four
    const unsigned short want[] = {0, 1, 2, 1, 2, 3};  // no alternation of the winding
    ASSERT_EQ(indices.GetSize(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[i], want[i]);
    EXPECT_EQ(vertices[0].z, 5);
}

TEST(RegionTessellator, RefusesARingWhoseIndicesWouldReach65536InTheRun) {
    // A quad needs four vertices: after 65,532 vertices its last index is 65,535; after
    // 65,533 it would be 65,536 (wrapped to 0 in 16 bits), so nothing is appended until
    // the caller counts from a later vertex.
    const _VPointS3 quad[] = {{0, 0, 5}, {100, 20, 5}, {120, 110, 5}, {-10, 80, 5}};
    for (const int before : {65532, 65533}) {
        SCOPED_TRACE(before);
        VertexArray vertices;
        IndexArray indices;
        ASSERT_TRUE(vertices.SetSize(before));
        const bool fits = before == 65532;
        EXPECT_EQ(TessellateRegion(vertices, indices, quad, 4, 0, 1.0f), fits);
        EXPECT_EQ(vertices.GetSize(), fits ? before + 4 : before);
        EXPECT_EQ(indices.GetSize(), fits ? 6 : 0);
        if (fits) {
            EXPECT_EQ(indices[5], 65535);
        }
        // Counted from the vertices already there, a new run takes it.
        if (!fits) {
            ASSERT_TRUE(TessellateRegion(vertices, indices, quad, 4, 0, 1.0f, before));
            const unsigned short want[] = {0, 1, 2, 1, 2, 3};
            for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[i], want[i]);
        }
    }
    // Rings with nothing to draw are no failure.
    VertexArray vertices;
    IndexArray indices;
    EXPECT_TRUE(TessellateRegion(vertices, indices, nullptr, 3, 0, 1.0f));
}

TEST(RegionTessellator, RingsBelowTheMinimumOrTooShortAddNothing) {
    const _VPointS3 low[] = {{0, 0, 9}, {10, 0, 50}, {10, 10, 50}};
    VertexArray vertices;
    IndexArray indices;
    ColourArray colours;
    TessellateRegion(vertices, indices, low, 3, 10, 1.0f);
    ExtrudeWalls(vertices, colours, low, 3, 0xFF000000u, 10, 1.0f);
    TessellateRegion(vertices, indices, low, 2, 0, 1.0f);
    TessellateRegion(vertices, indices, nullptr, 3, 0, 1.0f);
    EXPECT_EQ(vertices.GetSize(), 0);
    EXPECT_EQ(indices.GetSize(), 0);
    EXPECT_EQ(colours.GetSize(), 0);
    TessellateRegion(vertices, indices, low, 3, 9, 1.0f);  // at the minimum: drawn
    EXPECT_EQ(vertices.GetSize(), 3);
}

TEST(RegionTessellator, WallsSkipTileBordersAndKeepTheirPointsHeights) {
    // A square with its left side on x = 0: three walls, six vertices each.
    const _VPointS3 square[] = {{0, 100, 30}, {0, 10, 30}, {100, 10, 30}, {100, 100, 30}};
    VertexArray vertices;
    ColourArray colours;
    ExtrudeWalls(vertices, colours, square, 4, 0x80123456u, 0, 2.0f);
    ASSERT_EQ(vertices.GetSize(), 18);
    ASSERT_EQ(colours.GetSize(), 18);
    for (int v = 0; v < 18; ++v) {
        EXPECT_TRUE(vertices[v].z == 0 || vertices[v].z == 60) << v;
        EXPECT_EQ(colours[v] >> 24, 0x80u);  // the given colour's alpha
        EXPECT_EQ(colours[v] & 0xFF, (colours[v] >> 8) & 0xFF);  // grey
    }
    // Bottom P, bottom Q, top P; top Q, top P, bottom Q for the first wall (0,10)->(100,10).
    const _VPointS3 first[6] = {{0, 10, 0}, {100, 10, 0}, {0, 10, 60}, {100, 10, 60}, {0, 10, 60}, {100, 10, 0}};
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(vertices[v].x, first[v].x) << v;
        EXPECT_EQ(vertices[v].y, first[v].y) << v;
        EXPECT_EQ(vertices[v].z, first[v].z) << v;
    }
    // A ring on all four borders of a tile has no walls.
    const _VPointS3 tile[] = {{0, 0, 9}, {1024, 0, 9}, {1024, 1024, 9}, {0, 1024, 9}};
    VertexArray none;
    ExtrudeWalls(none, colours, tile, 4, 0, 0, 1.0f);
    EXPECT_EQ(none.GetSize(), 0);
}

TEST(RegionTessellator, WallShadeFollowsItsDirection) {
    struct Case { short dx, dy; unsigned shade; };
    const Case cases[] = {
        {866, 500, 225},    // 30 degrees: fully lit
        {-500, 866, 180},   // 120 degrees: the floor
        {100, 0, 194},      // 0 degrees: cos(-30) x 225 = 194.9
        {-866, -500, 225},  // 210 degrees: |cos| lights it as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        const _VPointS3 ring[] = {{1, 1, 10}, {short(1 + c.dx), short(1 + c.dy), 10}, {2, 900, 10}};
        VertexArray vertices;
        ColourArray colours;
        ExtrudeWalls(vertices, colours, ring, 3, 0xFF000000u, 0, 1.0f);
        ASSERT_GE(colours.GetSize(), 6);
        EXPECT_EQ(ShadeOf(colours[0]), c.shade);
    }
}
