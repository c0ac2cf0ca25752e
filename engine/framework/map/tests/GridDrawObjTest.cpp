// Base-map draw objects: buffer names, the references they give back, regions, buildings
// and image sprites, and a tile of the synthetic city counted independently.
#include <gtest/gtest.h>

#include <cmath>

#include "BaseMapTestSupport.h"
#include "framework/map/basemap/GridBuilders.h"
#include "framework/map/basemap/GridData.h"

using namespace _tavin_framework;
using maptest::TriangleArea;
using _tavin_vi::CVArray;
using maptest::LayerMaker;
using maptest::Narrow;
using maptest::TableStyle;
using maptest::UnitId;

namespace {

constexpr uint32_t kPark = 2001;
constexpr uint32_t kHousing = 3001;

// Each test gets its own style table, an owner layer reading it, and an object whose owner is that
// layer, so texture references taken by builders and released on destruction are counted by the
// owner.
class GridDrawObjTest : public testing::Test {
protected:
    GridDrawObjTest() {
        EXPECT_TRUE(maptest::EngineStarted());
        object.owner = &owner;
    }
    // Registers the housing style with the given minimum height and height scale and fixed
    // colours; the roof colour's low bytes all being 0xF0 is what the roof key's first channel is
    // checked against.
    BuildingStyle& Building(uint16_t minHeight = 0, float heightScale = 1.0f) {
        BuildingStyle& b = style.Add<BuildingStyle>(kHousing);
        b.minHeight = minHeight;
        b.heightScale = heightScale;
        b.wallColour = 0xFF808080;
        b.roofColour = 0xFFF0F0F0;
        b.outlineColour = 0xFF404040;
        return b;
    }

    TableStyle style;
    maptest::OwnerLayer owner{&style};
    GridDrawObj object;
};

// Area of the triangles of keys[first, end) of an object's 16-bit vertices.
double KeyArea(const GridDrawObj& o, const CVArray<tagDrawKey>& keys, int first, int end) {
    double area = 0;
    for (int k = first; k < end; ++k)
        for (uint32_t i = keys[k].start; i + 2 < keys[k].start + keys[k].count + 0u; i += 3) {
            const uint32_t base = keys[k].vertexBase;
            area += TriangleArea(o.shortVerts[int(base + o.shortIndices[int(i)])],
                                 o.shortVerts[int(base + o.shortIndices[int(i + 1)])],
                                 o.shortVerts[int(base + o.shortIndices[int(i + 2)])]);
        }
    return area;
}

// Flag 255 shows as -1 in the name, and the unit's coordinates follow in the order first, third,
// second, fourth of UnitId's arguments; the second argument of BuildBufferNames (2 here) is the
// fourth field.
TEST(GridDrawObjNames, BufferNamesNameTheUnitTheLayerAndTheArray) {
    ASSERT_TRUE(maptest::EngineStarted());
    CBVDBID id = UnitId(100, 200, 300, 400);
    id.spare = 0;
    id.flag = 255;
    GridDrawObj object;
    object.BuildBufferNames(id, 2);
    EXPECT_EQ(Narrow(object.nameS3), "0_-1_18_2_1_100_300_200_400_S3");
    EXPECT_EQ(Narrow(object.nameF3), "0_-1_18_2_1_100_300_200_400_F3");
    EXPECT_EQ(Narrow(object.nameTex), "0_-1_18_2_1_100_300_200_400_Tex");
    EXPECT_TRUE(object.HasBufferNames());

    // Names 3 and 4 join only together.
    id.name3 = "ab";
    object.BuildBufferNames(id, 2);
    EXPECT_EQ(Narrow(object.nameS3), "0_-1_18_2_1_100_300_200_400_S3");
    id.name4 = "cd";
    object.BuildBufferNames(id, 2);
    EXPECT_EQ(Narrow(object.nameS3), "0_-1_18_2_1_100_300_200_400_S3abcd");
    // A unit of a later data version gets buffers of its own.
    id.version = 7;
    id.spare = 16;
    object.BuildBufferNames(id, 0);
    EXPECT_EQ(Narrow(object.nameTex), "16_-1_18_0_1_100_300_200_400_v7_Texabcd");
}

// The object is made with VNew so that VDelete runs its destructor; each key array contributes one
// "icon" key and one reference, and the sprite one "tile" reference.
TEST_F(GridDrawObjTest, DestructionGivesBackTheReferencesOfKeysAndImages) {
    tagImageRes picture;
    picture.width = picture.height = picture.texWidth = picture.texHeight = 8;
    auto* built = _tavin_vi::VNew<GridDrawObj>(V_FILE_LINE);
    built->owner = &owner;
    for (auto* keys : {&built->roadKeys, &built->decorationKeys}) {
        owner.AddTextureRef(_tavin_vi::CVString("icon"), &picture);
        tagDrawKey key;
        key.name1 = "icon";
        keys->Add(key);
    }
    auto* sprite = _tavin_vi::VNew<tagGridImage>(V_FILE_LINE);
    sprite->name = "tile";
    owner.AddTextureRef(sprite->name, &picture);
    built->images.Add(sprite);
    // Two "icon" references, one from each pass over the key arrays, before destruction releases
    // both.
    ASSERT_EQ(owner.TextureRefs("icon"), 2);
    _tavin_vi::VDelete(built);
    EXPECT_EQ(owner.TextureRefs("icon"), 0);
    EXPECT_EQ(owner.TextureRefs("tile"), 0);

    // One never built has nothing to give back; an entry skips null objects.
    GridDrawLayerMan entry;
    entry.objects.Add(nullptr);
    entry.objects.Add(_tavin_vi::VNew<GridDrawObj>(V_FILE_LINE));
    entry.Clear();
    EXPECT_EQ(entry.objects.GetSize(), 0);
    EXPECT_EQ(owner.TextureCount(), 2);
}

// Both rings share the park style, so they end up in one key; 0xFF00FF00 gives 1.0 in colour
// channel 1.
TEST_F(GridDrawObjTest, RegionsFillTheirRingsAndKeepTenthsInStyleMode5) {
    style.Add<RegionStyle>(kPark).colour = 0xFF00FF00;
    LayerMaker regions(7);
    // The L is 30 by 10 plus 10 by 20, area 300 + 200 = 500.
    regions.Ring(kPark, {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}}).Ring(kPark, {{100, 100}, {150, 100}});
    BuildRegions(object, UnitId(), regions.layer, 18, 5);
    ASSERT_EQ(object.regionKeys.GetSize(), 1);
    EXPECT_FLOAT_EQ(object.regionKeys[0].colour[1], 1.0f);
    EXPECT_EQ(KeyArea(object, object.regionKeys, 0, 1), 500);  // the L; the two-point ring adds none
    // Style mode 5 keeps a float copy of every vertex in tenths, i.e. the short coordinate divided
    // by 10.
    ASSERT_EQ(object.floatVerts.GetSize(), object.shortVerts.GetSize());
    for (int i = 0; i < object.shortVerts.GetSize(); ++i)
        EXPECT_FLOAT_EQ(object.floatVerts[i].x, object.shortVerts[i].x / 10.0f);

    // Rings of fewer than three points make no key; mode 0 keeps no tenths.
    GridDrawObj thin;
    thin.owner = &owner;
    LayerMaker lines(7);
    lines.Ring(kPark, {{0, 0}, {30, 0}});
    BuildRegions(thin, UnitId(), lines.layer, 18, 0);
    EXPECT_EQ(thin.regionKeys.GetSize(), 0);
    EXPECT_EQ(thin.floatVerts.GetSize(), 0);
}

// 16500 squares of four corners are 66000 vertices, more than 16-bit indices reach, so the regions
// fall into two keys. The second key's indices start where the first's end, and every index plus
// its key's base must stay inside the vertex array.
TEST_F(GridDrawObjTest, RegionsBeyond65536VerticesAreSplitIntoRunsOfTheirOwn) {
    style.Add<RegionStyle>(kPark).colour = 0xFF00FF00;
    LayerMaker regions(7);
    for (int i = 0; i < 16500; ++i) {
        // Positions repeat every 10000 squares, so squares overlap; the summed area still counts
        // each at 5 by 5 = 25.
        const int x = (i % 100) * 10, y = (i / 100) % 100 * 10;
        regions.Ring(kPark, {{x, y}, {x + 5, y}, {x + 5, y + 5}, {x, y + 5}});
    }
    BuildRegions(object, UnitId(), regions.layer, 18, 0);
    ASSERT_GT(object.shortVerts.GetSize(), 65536);
    ASSERT_EQ(object.regionKeys.GetSize(), 2);
    EXPECT_EQ(object.regionKeys[0].vertexBase, 0u);
    EXPECT_EQ(object.regionKeys[1].start, object.regionKeys[0].count);
    for (int k = 0; k < 2; ++k) {
        const tagDrawKey& key = object.regionKeys[k];
        for (uint32_t i = key.start; i < key.start + key.count; ++i)
            ASSERT_LT(key.vertexBase + object.shortIndices[int(i)], uint32_t(object.shortVerts.GetSize()));
    }
    EXPECT_DOUBLE_EQ(KeyArea(object, object.regionKeys, 0, 2), 16500 * 25.0);
}

TEST_F(GridDrawObjTest, BuildingsStartAtLevel18WithWallsRoofsAndOutlinesInThirds) {
    Building();
    LayerMaker buildings(8);
    buildings.Ring(kHousing, {{200, 200}, {300, 200}, {300, 260}, {200, 260}}, 40);
    // Level 17 builds no building keys and no vertices.
    BuildBuildings(object, buildings.layer, 17, 0);
    EXPECT_EQ(object.buildingKeys.GetSize(), 0);
    EXPECT_EQ(object.wallVerts.GetSize() + object.shortVerts.GetSize(), 0);

    BuildBuildings(object, buildings.layer, 18, 0);
    // Building keys come in thirds: walls, then roofs, then outlines.
    ASSERT_EQ(object.buildingKeys.GetSize(), 3);
    const tagDrawKey &walls = object.buildingKeys[0], &roofs = object.buildingKeys[1],
                     &outlines = object.buildingKeys[2];
    // Walls are drawn unindexed, six vertices (two triangles) each, with one colour per vertex.
    EXPECT_EQ(walls.count, uint32_t(object.wallVerts.GetSize()));
    EXPECT_EQ(walls.count % 6, 0u);
    EXPECT_EQ(object.wallColours.GetSize(), object.wallVerts.GetSize());
    // The roof is 100 by 60, area 6000.
    EXPECT_EQ(KeyArea(object, object.buildingKeys, 1, 2), 6000);
    EXPECT_EQ(roofs.start + roofs.count, outlines.start);
    EXPECT_EQ(outlines.count, 2u * 5);  // the stored ring is closed: five points, five edges
    EXPECT_FLOAT_EQ(roofs.colour[0], 0xF0 / 255.0f);
    // Every roof and outline vertex carries the building's height of 40.
    for (int v = 0; v < object.shortVerts.GetSize(); ++v) EXPECT_EQ(object.shortVerts[v].z, 40);
}

// The edge on x = 0 lies on the tile border: four walls less that one give 3 × 6 = 18 wall
// vertices, and the border's outline edge collapses to the index pair 0, 0.
TEST_F(GridDrawObjTest, BuildingsOnTheTileBorderLoseThatWallAndOutline) {
    Building();
    LayerMaker buildings(8);
    buildings.Ring(kHousing, {{0, 100}, {0, 10}, {100, 10}, {100, 100}}, 30);
    BuildBuildings(object, buildings.layer, 18, 0);
    EXPECT_EQ(object.wallVerts.GetSize(), 18);  // three walls
    const tagDrawKey& outlines = object.buildingKeys[2];
    EXPECT_EQ(object.shortIndices[int(outlines.start)], 0);  // the edge on x = 0
    EXPECT_EQ(object.shortIndices[int(outlines.start) + 1], 0);
    EXPECT_NE(object.shortIndices[int(outlines.start) + 3], 0);
}

// Height 40 is below the minimum of 50, so the building is dropped but the three keys still exist,
// each empty.
TEST_F(GridDrawObjTest, BuildingsBelowTheirMinimumKeepThreeEmptyKeysAndHeightsScale) {
    Building(50);
    LayerMaker low(8);
    low.Ring(kHousing, {{200, 200}, {300, 200}, {300, 260}}, 40);
    BuildBuildings(object, low.layer, 18, 0);
    ASSERT_EQ(object.buildingKeys.GetSize(), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(object.buildingKeys[k].count, 0u) << k;

    struct Case {
        float scale;
        short z;
    };
    // Scale 1 keeps height 9, scale 0 is treated as unscaled, and scale 0.5 turns 4.5 into 4.
    for (const Case c : {Case{1.0f, 9}, Case{0, 9}, Case{0.5f, 4}}) {
        SCOPED_TRACE(c.scale);
        TableStyle scaled;
        maptest::OwnerLayer layer(&scaled);
        BuildingStyle& b = scaled.Add<BuildingStyle>(kHousing);
        b.heightScale = c.scale;
        GridDrawObj o;
        o.owner = &layer;
        LayerMaker one(8);
        one.Ring(kHousing, {{200, 200}, {300, 200}, {300, 260}}, 9);
        BuildBuildings(o, one.layer, 18, 0);
        ASSERT_GT(o.shortVerts.GetSize(), 0);
        for (int v = 0; v < o.shortVerts.GetSize(); ++v) EXPECT_EQ(o.shortVerts[v].z, c.z);
    }
}

// 280 towers of 120 corners, at 95 apart on a 10 by 10 grid, fill the roof and outline vertices
// past one run, so that set's roofs or outlines split. The walls must still sum to all wall
// vertices within the first third, and every roof and outline index must stay in range.
TEST_F(GridDrawObjTest, BuildingRunsStayEqualWhenARoofRunIsSplit) {
    Building();
    style.Add<BuildingStyle>(kHousing + 1);
    LayerMaker buildings(8);
    for (int i = 0; i < 280; ++i) {
        // Round towers of 120 corners: about 240 roof and outline vertices each.
        std::vector<std::pair<int, int>> ring;
        const int cx = 70 + (i % 10) * 95, cy = 70 + (i / 10) % 10 * 95;
        for (int k = 0; k < 120; ++k)
            ring.push_back({cx + int(std::lround(60 * std::cos(-k * 0.0523599))),
                            cy + int(std::lround(60 * std::sin(-k * 0.0523599)))});
        buildings.Ring(kHousing, ring, 20);
    }
    // A second style adds a further set of three keys.
    buildings.Ring(kHousing + 1, {{500, 500}, {520, 500}, {520, 520}}, 30);
    BuildBuildings(object, buildings.layer, 18, 0);
    const int keys = object.buildingKeys.GetSize();
    ASSERT_EQ(keys % 3, 0);
    const int third = keys / 3;
    EXPECT_GT(third, 2);  // the first set's roofs or outlines needed a second run
    uint64_t walls = 0;
    for (int k = 0; k < third; ++k) walls += object.buildingKeys[k].count;
    EXPECT_EQ(walls, uint64_t(object.wallVerts.GetSize()));
    for (int k = third; k < keys; ++k) {
        const tagDrawKey& key = object.buildingKeys[k];
        for (uint32_t i = key.start; i < key.start + key.count; ++i)
            ASSERT_LT(key.vertexBase + object.shortIndices[int(i)], uint32_t(object.shortVerts.GetSize()));
    }
}

// A 100 by 50 image pads to a 128 by 64 texture, so rows are 512 bytes apart while each source row
// is 400; the checked bytes must equal their source offset cut to a byte. A 256 by 256 image needs
// no padding.
TEST_F(GridDrawObjTest, ImagesArePaddedToPowersOfTwoAndShareTheTileTexture) {
    LayerMaker images(9);
    images.Image(30, 40, 100, 50).Image(5, 6, 256, 256);
    const CBVDBID id = UnitId(100, 200, 300, 400);
    BuildImages(object, id, images.layer, 18);
    ASSERT_EQ(object.images.GetSize(), 2);
    const tagGridImage& padded = *object.images[0];
    EXPECT_EQ(padded.x, 30);
    EXPECT_EQ(padded.y, 40);
    EXPECT_EQ(padded.image.texWidth, 128u);
    EXPECT_EQ(padded.image.texHeight, 64u);
    EXPECT_EQ(padded.image.width, 100u);
    ASSERT_NE(padded.image.pixels, nullptr);
    for (int row : {0, 1, 49})
        for (int i : {0, 399}) EXPECT_EQ(padded.image.pixels[row * 512 + i], uint8_t(row * 400 + i)) << row;
    const tagGridImage& whole = *object.images[1];
    EXPECT_EQ(whole.image.texWidth, 256u);
    EXPECT_EQ(whole.image.pixels[256 * 4 * 255 + 3], uint8_t(256 * 4 * 255 + 3));
    // Both sprites of the tile share one texture name, hence two references on one texture.
    EXPECT_EQ(Narrow(padded.name), "18_1_100_300_200_400");
    EXPECT_EQ(Narrow(whole.name), Narrow(padded.name));
    EXPECT_EQ(owner.TextureRefs("18_1_100_300_200_400"), 2);
    EXPECT_EQ(owner.TextureCount(), 1);

    // Another data type names its image by level, data type, tile x, tile y and name1.
    CBVDBID tile = id;
    tile.dataType = 0x10001;
    tile.tileX = 12;
    tile.tileY = 34;
    tile.name1 = "s";
    EXPECT_EQ(Narrow(GridImageName(tile)), "18_65537_12_34_s");
}

}  // namespace
