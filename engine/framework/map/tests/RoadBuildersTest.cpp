// Thin lines, road ribbons (strips and indexed triangles), casings, square caps, mitres,
// textured ribbons and icons repeated along lines.
#include <gtest/gtest.h>

#include <cmath>

#include "BaseMapTestSupport.h"
#include "framework/map/basemap/GridBuilders.h"
#include "framework/map/basemap/Ribbons.h"

using namespace _tavin_framework;
using maptest::LayerMaker;
using maptest::TableStyle;
using maptest::UnitId;

namespace {

// Style id given to every line style the fixture adds; arcs built with any other id find no style
// at the level and draw nothing, as the last-but-one test checks.
constexpr uint32_t kRoadStyle = 7;

// Expected vertex position; only x and y are compared, never z.
struct XY {
    float x, y;
};

// ribbonTexCoords holds two floats per vertex, u then v, so vertex i's v sits at index 2i + 1;
// plain strips keep v at 0.5, textured and icon ribbons count repeats along the line in it.
float V(const GridDrawObj& object, int vertex) { return object.ribbonTexCoords[2 * vertex + 1]; }
// u runs across the ribbon: 0 on the P − N side and 1 on the P + N side.
float U(const GridDrawObj& object, int vertex) { return object.ribbonTexCoords[2 * vertex]; }

// Each test adds a line style to the table, makes arcs with LayerMaker, builds into object and
// reads back its vertex, index and key arrays; texture references are counted on owner.
class RoadBuilders : public testing::Test {
protected:
    // object points at owner, which reads the table style, so the builders see the styles added
    // later by each test.
    RoadBuilders() {
        EXPECT_TRUE(maptest::EngineStarted());
        object.owner = &owner;
    }
    // Sets the same cap on the end and on the casing; capEnd 0 gives square caps and the default 1
    // gives none. The body colour has red in its lowest byte and the casing green, as the colour
    // checks below read them.
    LineStyle& Line(uint8_t width, uint8_t flags, uint8_t capEnd = 1) {
        LineStyle& line = style.Add<LineStyle>(kRoadStyle);
        line.width = width;
        line.flags = flags;
        line.capEnd = capEnd;
        line.capCasing = capEnd;
        line.colour = 0xFF0000FF;
        line.casingColour = 0xFF00FF00;
        return line;
    }
    // Thin lines and roads go into the same object, thin lines first; withBuffers false makes the
    // indexed ribbon form with no bridge vertices, and a lower level makes each pixel of width
    // more local units.
    void Build(const CBVDBGeoLayer& layer, bool withBuffers = true, int level = 18) {
        BuildThinLines(object, UnitId(), layer, level, 0);
        BuildRoads(object, UnitId(), layer, level, 0, withBuffers);
    }

    TableStyle style;
    maptest::OwnerLayer owner{&style};
    GridDrawObj object;
};

TEST_F(RoadBuilders, AStraightUntexturedLineIsOneStripOfSixVertices) {
    Line(4, LineStyle::kUntextured);
    LayerMaker arcs(4);
    arcs.Arc(kRoadStyle, {{10, 20, 0}, {50, 20, 0}});
    Build(arcs.layer);
    // Width 4 is 2 either side of y 20, so 18 and 22; the first and last vertices repeat their
    // neighbours as bridges, giving six.
    const std::vector<XY> want = {{10, 18}, {10, 18}, {10, 22}, {50, 18}, {50, 22}, {50, 22}};
    ASSERT_EQ(object.ribbonVerts.GetSize(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(object.ribbonVerts[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(object.ribbonVerts[i].y, want[i].y) << i;
        EXPECT_FLOAT_EQ(V(object, i), 0.5f) << i;
    }
    EXPECT_EQ(U(object, 1), 0);  // P - N
    EXPECT_EQ(U(object, 2), 1);  // P + N
    // One key for the whole set, starting at vertex 0 and counting all six vertices; the line is
    // not cased and wider than one pixel, so no casing or thin-line key exists.
    ASSERT_EQ(object.roadKeys.GetSize(), 1);
    EXPECT_EQ(object.roadKeys[0].start, 0u);
    EXPECT_EQ(object.roadKeys[0].count, 6u);
    EXPECT_FLOAT_EQ(object.roadKeys[0].colour[0], 1.0f);  // red in the lowest byte
    EXPECT_FLOAT_EQ(object.roadKeys[0].colour[2], 0.0f);
    EXPECT_TRUE(object.roadKeys[0].name1.IsEmpty());
    EXPECT_EQ(object.casingKeys.GetSize(), 0);
    EXPECT_EQ(object.thinLineKeys.GetSize(), 0);
}

TEST_F(RoadBuilders, SquareCapsReachHalfTheWidthBeyondEachEnd) {
    Line(4, LineStyle::kUntextured, 0);
    LayerMaker arcs(4);
    arcs.Arc(kRoadStyle, {{10, 20, 0}, {50, 20, 0}});
    Build(arcs.layer);
    // Half of width 4 is 2, so the caps reach x 8 and 52, one extra pair at each end between the
    // bridges and the line's own pairs.
    const std::vector<XY> want = {{8, 18}, {8, 18}, {8, 22}, {10, 18}, {10, 22},
                                  {50, 18}, {50, 22}, {52, 18}, {52, 22}, {52, 22}};
    ASSERT_EQ(object.ribbonVerts.GetSize(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(object.ribbonVerts[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(object.ribbonVerts[i].y, want[i].y) << i;
    }
    // The bridges and the cap pairs carry v 1, unlike the 0.5 of the plain pairs.
    for (int i : {0, 1, 2, 7, 8, 9}) EXPECT_FLOAT_EQ(V(object, i), 1.0f) << i;

    // 3-D arcs never get them.
    GridDrawObj lifted;
    lifted.owner = &owner;
    // Arcs with z from 5 to 7 get six vertices, the uncapped count, and each end keeps its own z.
    LayerMaker arcs3D(12);
    arcs3D.Arc(kRoadStyle, {{10, 20, 5}, {50, 20, 7}});
    BuildRoads(lifted, UnitId(), arcs3D.layer, 18, 0, true);
    ASSERT_EQ(lifted.ribbonVerts.GetSize(), 6);
    EXPECT_FLOAT_EQ(lifted.ribbonVerts[0].z, 5);
    EXPECT_FLOAT_EQ(lifted.ribbonVerts[5].z, 7);
}

TEST_F(RoadBuilders, ARightAngleIsMitredAndASharperTurnGetsTwoPairs) {
    Line(4, LineStyle::kUntextured);
    LayerMaker arcs(4);
    arcs.Arc(kRoadStyle, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    Build(arcs.layer);
    ASSERT_EQ(object.ribbonVerts.GetSize(), 8);  // bridge, pair, one corner pair, pair, bridge
    // The mitred corner pair lies half width × √2 = 2 × 1.414 ≈ 2.83 from the corner (100, 0) for
    // a 90° turn.
    for (int i : {3, 4}) {
        const float dx = object.ribbonVerts[i].x - 100, dy = object.ribbonVerts[i].y;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 2 * std::sqrt(2.0f), 1e-4) << i;
    }
    // The outer corner is on the u = 0 side of a left turn.
    EXPECT_NEAR(object.ribbonVerts[3].x, 102, 1e-4);
    EXPECT_NEAR(object.ribbonVerts[3].y, -2, 1e-4);

    GridDrawObj sharp;
    sharp.owner = &owner;
    LayerMaker back(4);
    // Turning from east back toward (0, 10) is sharper than a right angle, so the corner takes two
    // vertex pairs instead of one mitred pair: 8 + 2 = 10.
    back.Arc(kRoadStyle, {{0, 0, 0}, {100, 0, 0}, {0, 10, 0}});
    BuildRoads(sharp, UnitId(), back.layer, 18, 0, true);
    EXPECT_EQ(sharp.ribbonVerts.GetSize(), 10);
}

TEST_F(RoadBuilders, WidthsArePixelsAtTheDisplayLevel) {
    Line(4, LineStyle::kUntextured);
    LayerMaker arcs(4);
    arcs.Arc(kRoadStyle, {{10, 20, 0}, {50, 20, 0}});
    Build(arcs.layer, true, 16);  // a local unit is a quarter pixel at level 16
    ASSERT_EQ(object.ribbonVerts.GetSize(), 6);
    // Half width 2 pixels is 8 units at a quarter pixel each, so the sides lie at y 12 and 28.
    EXPECT_FLOAT_EQ(object.ribbonVerts[1].y, 20 - 8);
    EXPECT_FLOAT_EQ(object.ribbonVerts[2].y, 20 + 8);
}

TEST_F(RoadBuilders, IndexedRibbonsLeaveTheBridgesOutAndIndexEachPairAfterTheFirst) {
    Line(4, LineStyle::kUntextured);
    LayerMaker arcs(4);
    arcs.Arc(kRoadStyle, {{10, 20, 0}, {50, 20, 0}}).Arc(kRoadStyle, {{0, 0, 0}, {0, 40, 0}});
    Build(arcs.layer, false);
    ASSERT_EQ(object.ribbonVerts.GetSize(), 8);
    // Each two-point arc adds two pairs with no bridges; its quad is the triangles (1, 0, 2) and
    // (1, 2, 3), and the second arc repeats them offset by 4.
    const uint16_t want[] = {1, 0, 2, 1, 2, 3, 5, 4, 6, 5, 6, 7};
    ASSERT_EQ(object.ribbonIndices.GetSize(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(object.ribbonIndices[i], want[i]) << i;
    ASSERT_EQ(object.roadKeys.GetSize(), 1);
    // In the indexed form a key counts indices, not vertices.
    EXPECT_EQ(object.roadKeys[0].count, 12u);  // indices
    EXPECT_FALSE(object.HasBufferNames());
}

TEST_F(RoadBuilders, CasedLinesAddEqualRoadAndCasingKeysOverACasingWideRibbon) {
    LineStyle& line = Line(4, LineStyle::kCased | LineStyle::kUntextured);
    line.casingWidth = 6;
    LayerMaker arcs(4);
    arcs.Arc(kRoadStyle, {{10, 20, 0}, {50, 20, 0}}).Arc(kRoadStyle, {{0, 0, 0}, {0, 40, 0}, {30, 40, 0}});
    Build(arcs.layer);
    ASSERT_EQ(object.roadKeys.GetSize(), 1);
    ASSERT_EQ(object.casingKeys.GetSize(), 1);
    EXPECT_EQ(object.roadKeys[0].start, object.casingKeys[0].start);
    EXPECT_EQ(object.roadKeys[0].count, object.casingKeys[0].count);
    EXPECT_EQ(object.roadKeys[0].count, uint32_t(object.ribbonVerts.GetSize()));
    // The shared ribbon takes the casing's width: half of 6 below y 20 is 17; the road and casing
    // keys draw the same range in their two colours.
    EXPECT_FLOAT_EQ(object.ribbonVerts[1].y, 17);  // casing width 6
    EXPECT_FLOAT_EQ(object.casingKeys[0].colour[1], 1.0f);
    EXPECT_FLOAT_EQ(object.roadKeys[0].colour[0], 1.0f);
}

TEST_F(RoadBuilders, TexturedRibbonsRepeatAlongTheLineAndEndAtAWholeRepeatBelowAHalf) {
    struct Case {
        int length;
        float lastV;
    };
    // Here v grows by one every 10 units: 26 units gives 2.6 and is kept, while 24 gives 2.4,
    // whose part past the whole repeat is below a half, so the end is pulled back to 2.0.
    for (const Case c : {Case{24, 2.0f}, Case{26, 2.6f}}) {
        SCOPED_TRACE(c.length);
        GridDrawObj ribbon;
        const _VPointS3 points[] = {{0, 0, 0}, {short(c.length), 0, 0}};
        AppendTexturedRibbon(ribbon, points, 2, 10, 1);
        ASSERT_EQ(ribbon.ribbonVerts.GetSize(), 6);
        EXPECT_FLOAT_EQ(V(ribbon, 0), 0);
        EXPECT_NEAR(V(ribbon, 4), c.lastV, 1e-5);
        // The trailing bridge repeats the last vertex's v.
        EXPECT_NEAR(V(ribbon, 5), c.lastV, 1e-5);
    }
    // 4n - 2 vertices for n points; the joints repeat v on both sides.
    GridDrawObj ribbon;
    const _VPointS3 points[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}, {20, 30, 0}};
    AppendTexturedRibbon(ribbon, points, 5, 10, 1);
    EXPECT_EQ(ribbon.ribbonVerts.GetSize(), 4 * 5 - 2);
    EXPECT_FLOAT_EQ(V(ribbon, 3), 1.0f);
    // Vertices 3 and 5 sit at the first joint, 10 units along, so both carry v 1.
    EXPECT_FLOAT_EQ(V(ribbon, 5), 1.0f);
    // The indexed form leaves the leading bridge out and keeps one unreferenced copy.
    GridDrawObj indexed;
    AppendTexturedRibbonIndexed(indexed, points, 5, 10, 1, 0);
    EXPECT_EQ(indexed.ribbonVerts.GetSize(), 4 * 5 - 3);
    // 42 indices are six for each of seven quads.
    EXPECT_EQ(indexed.ribbonIndices.GetSize(), 6 * 7);
}

TEST_F(RoadBuilders, IconsRepeatAlongTheLineWithTheirOwnTextureReference) {
    Line(3, LineStyle::kUntextured);
    style.AddIcon(kRoadStyle, "MapRes/ties.png").value = 0x80FFFFFF;
    style.AddImage("MapRes/ties.png", 8, 4);
    LayerMaker arcs(4);
    arcs.Arc(kRoadStyle, {{0, 0, 0}, {0, 40, 0}});
    Build(arcs.layer);
    ASSERT_EQ(object.decorationKeys.GetSize(), 1);
    const tagDrawKey& key = object.decorationKeys[0];
    EXPECT_EQ(maptest::Narrow(key.name1), "MapRes/ties.png");
    EXPECT_EQ(key.styleId, kRoadStyle);
    EXPECT_EQ(key.level, 18);
    // The icon's value 0x80FFFFFF carries alpha 0x80, so colour[3] is 128 / 255.
    EXPECT_NEAR(key.colour[3], 128 / 255.0, 1e-6);
    EXPECT_EQ(key.count, 6u);
    // The image is 8 wide and 4 tall: the ribbon spans half of 8 each side, and v repeats every 4
    // units, 40 / 4 = 10.
    EXPECT_NEAR(V(object, 4), 10.0f, 1e-5);  // 40 units of a 4-unit repeat
    EXPECT_FLOAT_EQ(object.ribbonVerts[1].x, 4);  // half the icon's width across
    EXPECT_EQ(owner.TextureRefs("MapRes/ties.png"), 1);
    // The body follows the icons in the same ribbon arrays.
    ASSERT_EQ(object.roadKeys.GetSize(), 1);
    // The icon ribbon takes vertices 0 to 5, so the body's key starts at 6.
    EXPECT_EQ(object.roadKeys[0].start, 6u);
}

TEST_F(RoadBuilders, AnIconWhoseArcsMakeNothingGivesItsReferenceBack) {
    Line(3, LineStyle::kUntextured);
    style.AddIcon(kRoadStyle, "MapRes/ties.png");
    style.AddImage("MapRes/ties.png", 8, 4);
    LayerMaker arcs(4);
    // A single-point arc makes no ribbon; the icon's texture reference, taken while building, must
    // be given back, leaving the count at 0.
    arcs.Arc(kRoadStyle, {{0, 0, 0}});
    Build(arcs.layer);
    EXPECT_EQ(object.decorationKeys.GetSize(), 0);
    EXPECT_EQ(object.roadKeys.GetSize(), 0);
    EXPECT_EQ(owner.TextureRefs("MapRes/ties.png"), 0);
}

TEST_F(RoadBuilders, ATexturedBodyTakesItsTextureOnceAndIsDrawnWhite) {
    // Flags 0 leaves out kUntextured, so the body uses textureName; the 4 × 16 image repeats every
    // 16 units along the line.
    LineStyle& line = Line(4, 0);
    line.textureName = "MapRes/rail.png";
    style.AddImage("MapRes/rail.png", 4, 16);
    LayerMaker arcs(4);
    arcs.Arc(kRoadStyle, {{0, 0, 0}, {0, 64, 0}}).Arc(kRoadStyle, {{10, 0, 0}, {10, 32, 0}});
    Build(arcs.layer);
    ASSERT_EQ(object.roadKeys.GetSize(), 1);
    EXPECT_EQ(maptest::Narrow(object.roadKeys[0].name1), "MapRes/rail.png");
    // Two straight arcs of six strip vertices each give 12, and both share one texture reference.
    EXPECT_EQ(object.roadKeys[0].count, 12u);
    EXPECT_FLOAT_EQ(V(object, 4), 4.0f);  // 64 units, a repeat every 16
    EXPECT_EQ(owner.TextureRefs("MapRes/rail.png"), 1);
    // No such image: no body.
    GridDrawObj missing;
    missing.owner = &owner;
    line.textureName = "MapRes/none.png";
    BuildRoads(missing, UnitId(), arcs.layer, 18, 0, true);
    EXPECT_EQ(missing.roadKeys.GetSize(), 0);
    EXPECT_EQ(missing.ribbonVerts.GetSize(), 0);
}

TEST_F(RoadBuilders, OnePixelLinesBecomeLinePairsAndWiderOnesRibbons) {
    Line(1, LineStyle::kUntextured);
    LayerMaker arcs(4);
    arcs.Arc(kRoadStyle, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}).Arc(kRoadStyle, {{5, 5, 0}});
    Build(arcs.layer);
    EXPECT_EQ(object.ribbonVerts.GetSize(), 0);
    // The two-segment arc gives index pairs 0–1 and 1–2; the single-point arc adds vertex 3 but no
    // index pair.
    ASSERT_EQ(object.shortVerts.GetSize(), 4);  // the lone point is kept, without a pair
    const uint16_t want[] = {0, 1, 1, 2};
    ASSERT_EQ(object.shortIndices.GetSize(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(object.shortIndices[i], want[i]);
    ASSERT_EQ(object.thinLineKeys.GetSize(), 1);
    EXPECT_FLOAT_EQ(object.thinLineKeys[0].width, 1.0f);
    EXPECT_EQ(object.thinLineKeys[0].count, 4u);
}

TEST_F(RoadBuilders, SetsWithoutAStyleAtTheLevelAreNotDrawn) {
    Line(4, LineStyle::kUntextured);
    LayerMaker arcs(4);
    arcs.Arc(kRoadStyle + 1, {{10, 20, 0}, {50, 20, 0}});
    Build(arcs.layer);
    EXPECT_EQ(object.ribbonVerts.GetSize(), 0);
    EXPECT_EQ(object.roadKeys.GetSize() + object.thinLineKeys.GetSize(), 0);
}

// Runs of 16-bit indices: a set whose geometry needs more than 65,536 vertices is split
// into keys that each count from their own vertex, and no index reaches 65,536.
TEST_F(RoadBuilders, IndexedGeometryBeyond65536VerticesIsSplitIntoRunsNeverWrapped) {
    Line(4, LineStyle::kUntextured);
    LayerMaker arcs(4);
    // Each straight 500-point arc gives 1000 vertices, so 70 arcs need 70,000, more than 16-bit
    // indices reach.
    for (int i = 0; i < 70; ++i) {
        std::vector<_VPointS3> points;  // straight on: one vertex pair a point
        for (int p = 0; p < 500; ++p) points.push_back({short(2 * p), short(10 * i), 0});
        arcs.Arc(kRoadStyle, points);
    }
    BuildRoads(object, UnitId(), arcs.layer, 18, 0, false);
    ASSERT_EQ(object.ribbonVerts.GetSize(), 70000);
    ASSERT_EQ(object.roadKeys.GetSize(), 2);
    uint32_t covered = 0;
    for (int k = 0; k < 2; ++k) {
        const tagDrawKey& key = object.roadKeys[k];
        EXPECT_EQ(key.start, covered);
        covered += key.count;
        for (uint32_t i = key.start; i < key.start + key.count; ++i)
            ASSERT_LT(key.vertexBase + object.ribbonIndices[int(i)], uint32_t(object.ribbonVerts.GetSize()));
    }
    EXPECT_EQ(covered, uint32_t(object.ribbonIndices.GetSize()));
    EXPECT_EQ(object.roadKeys[0].vertexBase, 0u);
    EXPECT_EQ(object.roadKeys[1].vertexBase % 1000, 0u);  // a ribbon is never cut
    // The first run is filled until the next arc might not fit: it holds at least 65,536 minus the
    // bound for a 500-point arc.
    EXPECT_GE(object.roadKeys[1].vertexBase, 65536u - uint32_t(RibbonVertexBound(500)));

    // Thin lines the same.
    GridDrawObj thin;
    thin.owner = &owner;
    style.Add<LineStyle>(kRoadStyle + 1).width = 1;
    LayerMaker lines(4);
    // Each 1000-point thin line adds 1000 vertices; 65 arcs make 65,000, and a 66th would pass
    // 65,536, so the second run starts at 65,000.
    for (int i = 0; i < 70; ++i) {
        std::vector<_VPointS3> points;
        for (int p = 0; p < 1000; ++p) points.push_back({short(p % 1024), short(i), 0});
        lines.Arc(kRoadStyle + 1, points);
    }
    BuildThinLines(thin, UnitId(), lines.layer, 18, 0);
    ASSERT_EQ(thin.thinLineKeys.GetSize(), 2);
    EXPECT_EQ(thin.thinLineKeys[1].vertexBase, 65000u);
    for (int k = 0; k < 2; ++k) {
        const tagDrawKey& key = thin.thinLineKeys[k];
        for (uint32_t i = key.start; i < key.start + key.count; ++i)
            ASSERT_LT(key.vertexBase + thin.shortIndices[int(i)], uint32_t(thin.shortVerts.GetSize()));
    }
}

}  // namespace
