// A data block of the synthetic city built into draw objects, its keys and vertices counted
// again from the decoded geometry by rules written out here independently of the builders.
#if __has_include(<map_server/CityGenerator.h>)

#include <gtest/gtest.h>

#include <cmath>

#include "BaseMapTestSupport.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/vmap/BVMDTileEnumerator.h"
#include "framework/map/basemap/GridData.h"
#include "map_server/CityGenerator.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;

namespace {

// Coordinates the test offsets by 1024 in x on either side to reach three neighbouring data
// blocks; their meaning rests on the city generator.
constexpr int64_t kTownX = 12959744, kTownY = 4825088;

// The city's styles at level 18, in kinds the builders tell apart.
void AddCityStyles(maptest::TableStyle& style) {
    // Every style made here is untextured, and the cased flag is set only when the casing width is
    // nonzero. The end cap and casing cap share one value, so a cased style has either both caps
    // square (0) or both round.
    auto line = [&](uint32_t id, uint8_t width, uint8_t casing, uint8_t capEnd) {
        LineStyle& l = style.Add<LineStyle>(id);
        l.width = width;
        l.casingWidth = casing;
        l.flags = LineStyle::kUntextured | (casing ? LineStyle::kCased : 0);
        l.capEnd = l.capCasing = capEnd;
    };
    // Width 1 (style 1004) is the case Expected counts as thin short lines. The others become
    // ribbons: 1003 and 1010 have square caps and take cap vertices on type-4 layers, and only
    // 1102 also carries an icon, which adds decoration vertices.
    line(1001, 8, 10, 1);
    line(1002, 6, 8, 1);
    line(1003, 5, 7, 0);  // square caps
    line(1004, 1, 0, 1);  // thin
    line(1010, 5, 0, 0);
    line(1101, 6, 8, 1);
    line(1102, 3, 0, 1);
    style.AddIcon(1102, "MapRes/ties.png");
    // The icon's image is registered so decoration geometry can be built; its texture references
    // are checked at the end of the test.
    style.AddImage("MapRes/ties.png", 8, 8);
    style.Add<RegionStyle>(2001);
    style.Add<RegionStyle>(2002);
    for (uint32_t id : {3001u, 3002u, 3003u, 3010u}) style.Add<BuildingStyle>(id).heightScale = 1;
}

// One field per draw-object array that is compared. regionArea sums triangle areas on the built
// side and ring areas on the expected side.
struct Counts {
    int shortVerts = 0, shortIndices = 0, ribbonVerts = 0, wallVerts = 0;
    int thinLineKeys = 0, roadKeys = 0, casingKeys = 0, decorationKeys = 0, regionKeys = 0, buildingKeys = 0;
    double regionArea = 0;
};

// Shoelace formula over points stored three values apart, using only the first two of each. For
// (0,0),(2,0),(2,2),(0,2) the terms are 0, 4, 4, 0, so twice is 8 and the area is 4. The fabs
// makes the winding direction irrelevant.
double RingArea(const uint16_t* p, int n) {
    double twice = 0;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        twice += double(p[3 * i]) * p[3 * j + 1] - double(p[3 * j]) * p[3 * i + 1];
    }
    return std::fabs(twice) / 2;
}

// Vertices of a mitred strip: the joints of a turn by 90 degrees or less (the backward and
// forward directions at least a right angle apart) take one pair, sharper ones two.
int MitredStripVertices(const uint16_t* p, int n, bool caps) {
    // A fixed 6 vertices per strip, plus 4 when caps are drawn. For (0,0),(10,0),(20,0) the middle
    // joint has b=(-10,0) and f=(10,0), so the dot product is -100 and it adds 2, giving 8. A
    // hairpin such as (0,0),(10,0),(0,1) has a dot product of 100, adds 4 and gives 10.
    int vertices = 1 + 2 + 2 + 1 + (caps ? 4 : 0);
    for (int i = 1; i + 1 < n; ++i) {
        const double bx = double(p[3 * (i - 1)]) - p[3 * i], by = double(p[3 * (i - 1) + 1]) - p[3 * i + 1];
        const double fx = double(p[3 * (i + 1)]) - p[3 * i], fy = double(p[3 * (i + 1) + 1]) - p[3 * i + 1];
        vertices += bx * fx + by * fy <= 0 ? 2 : 4;
    }
    return vertices;
}

// True when an edge runs along x=0, x=1024, y=0 or y=1024. Such edges lie on the tile border and
// get no wall.
bool OnBorder(const uint16_t* p, const uint16_t* q) {
    return (p[0] == q[0] && (p[0] == 0 || p[0] == 1024)) || (p[1] == q[1] && (p[1] == 0 || p[1] == 1024));
}

// Only layer types 4 and 12 (lines), 7 (regions) and 8 (buildings) add to the counts. Each set's
// style is looked up at level 18, and a set without the matching style kind contributes nothing.
Counts Expected(const CBVDBGeoLayer& layer, maptest::TableStyle& style) {
    Counts c;
    for (int s = 0; s < layer.GetSetCount(); ++s) {
        const CBVDBGeoObjSet& set = *layer.GetSet(s);
        const auto& objects = set.GetObjects();
        const uint32_t type = layer.GetLayerType();
        if (type == 4 || type == 12) {
            const auto* line = StyleRecordAs<LineStyle>(style.GetStyle(set.GetStyleId(), 18, kStyleKindLine, 0));
            if (!line) continue;
            const bool icon = style.GetStyle(set.GetStyleId(), 18, kStyleKindIcon, 0) != nullptr;
            int ribbon = 0, decoration = 0, pairs = 0;
            for (int i = 0; i < objects.GetSize(); ++i) {
                const auto* arc = static_cast<const CBVDBGeoPoints16*>(objects[i]);
                if (!arc) continue;
                const int n = arc->GetPointCount();
                // Width-1 lines put every point into the short vertices and 2 indices per segment.
                // A 4-point arc gives 4 vertices, 3 pairs and 6 indices. A 1-point arc still adds
                // its vertex.
                if (line->width == 1) {
                    c.shortVerts += n;
                    pairs += n > 1 ? n - 1 : 0;
                    continue;
                }
                // Ribbons need at least two points.
                if (n < 2) continue;
                // Caps count only on type 4, so type 12 never gets them. A cased style gets caps
                // when either cap value is 0.
                const bool caps = type == 4 && (line->flags & LineStyle::kCased
                                                    ? line->capCasing == 0 || line->capEnd == 0
                                                    : line->capEnd == 0);
                ribbon += MitredStripVertices(arc->GetPoints(), n, caps);
                // Each arc of an icon style adds 4n-2 decoration vertices; n=3 gives 10.
                if (icon) decoration += 4 * n - 2;
            }
            // Keys are one per set and per kind, and only when the set produced geometry of that
            // kind. A casing key also needs the cased flag.
            c.shortIndices += 2 * pairs;
            c.thinLineKeys += pairs > 0 ? 1 : 0;
            c.ribbonVerts += ribbon + decoration;
            c.roadKeys += ribbon > 0 ? 1 : 0;
            c.casingKeys += ribbon > 0 && (line->flags & LineStyle::kCased) ? 1 : 0;
            c.decorationKeys += decoration > 0 ? 1 : 0;
        } else if (type == 7) {
            // A region set with a style and at least one object yields one key. Every ring's area
            // adds to the total.
            if (!style.GetStyle(set.GetStyleId(), 18, kStyleKindRegion, 0) || objects.GetSize() == 0) continue;
            ++c.regionKeys;
            for (int i = 0; i < objects.GetSize(); ++i) {
                const auto* ring = static_cast<const CBVDBGeoPoints16*>(objects[i]);
                if (ring) c.regionArea += RingArea(ring->GetPoints(), ring->GetPointCount());
            }
        } else if (type == 8) {
            if (!style.GetStyle(set.GetStyleId(), 18, kStyleKindBuilding, 0) || objects.GetSize() == 0) continue;
            // Three keys per building set, whatever its object count.
            c.buildingKeys += 3;
            for (int i = 0; i < objects.GetSize(); ++i) {
                const auto* ring = static_cast<const CBVDBGeoPoints16*>(objects[i]);
                const int n = ring ? ring->GetPointCount() : 0;
                // Rings of fewer than 3 points build no walls. Each edge not on the border adds 6
                // vertices.
                for (int k = 0; n >= 3 && k < n; ++k)
                    if (!OnBorder(ring->GetPoints() + 3 * k, ring->GetPoints() + 3 * ((k + 1) % n))) c.wallVerts += 6;
            }
        }
    }
    return c;
}

Counts Built(const GridDrawObj& o) {
    Counts c;
    c.ribbonVerts = o.ribbonVerts.GetSize();
    c.wallVerts = o.wallVerts.GetSize();
    c.thinLineKeys = o.thinLineKeys.GetSize();
    c.roadKeys = o.roadKeys.GetSize();
    c.casingKeys = o.casingKeys.GetSize();
    c.decorationKeys = o.decorationKeys.GetSize();
    c.regionKeys = o.regionKeys.GetSize();
    c.buildingKeys = o.buildingKeys.GetSize();
    // Short arrays are compared as line counts only for line layers. In region layers they hold
    // the triangles whose area is measured below.
    if (o.layerType == 4 || o.layerType == 12) {
        c.shortVerts = o.shortVerts.GetSize();
        c.shortIndices = o.shortIndices.GetSize();
    }
    for (int k = 0; k < o.regionKeys.GetSize(); ++k) {
        const tagDrawKey& key = o.regionKeys[k];
        // A key's indices from start to start+count are read three at a time, relative to
        // vertexBase, and a trailing one or two are ignored. The triangle (0,0),(4,0),(0,3) gives
        // |4*3-0*0|/2 = 6.
        for (uint32_t i = key.start; i + 2 < key.start + key.count; i += 3) {
            const _VPointS3& a = o.shortVerts[int(key.vertexBase + o.shortIndices[int(i)])];
            const _VPointS3& b = o.shortVerts[int(key.vertexBase + o.shortIndices[int(i + 1)])];
            const _VPointS3& d = o.shortVerts[int(key.vertexBase + o.shortIndices[int(i + 2)])];
            c.regionArea += std::fabs(double(b.x - a.x) * (d.y - a.y) - double(d.x - a.x) * (b.y - a.y)) / 2;
        }
    }
    return c;
}

TEST(CityTile, KeysAndVerticesMatchACountOfTheGeometry) {
    ASSERT_TRUE(maptest::EngineStarted());
    maptest::TableStyle style;
    AddCityStyles(style);
    maptest::OwnerLayer owner(&style);
    map_server::CityGenerator city;
    int tilesWithEveryKind = 0;
    // The town centre's block and its neighbours, at level 18.
    for (int dx = -1; dx <= 1; ++dx) {
        // A 1-unit rectangle (top above bottom) just inside a block, so exactly one data block
        // covers it.
        const map_server::Rect area{kTownX + dx * 1024 + 10, kTownY + 11, kTownX + dx * 1024 + 11, kTownY + 10};
        const auto blocks = map_server::dataBlocksCovering(0, area);
        ASSERT_EQ(blocks.size(), 1u);
        const std::string bytes = city.entityBlock(blocks[0]).bytes;
        ASSERT_FALSE(bytes.empty());
        // The block's identifier as the enumerator makes it: the level filter counts from it.
        CVArray<CBVDBID> ids;
        const _tavin_vi::CVRect inner(int32_t(area.left), int32_t(area.top), int32_t(area.right), int32_t(area.bottom));
        // The identifier must come from the enumerator, and it must produce exactly one.
        ASSERT_EQ(CBVMDTileEnumerator::EnumerateTiles(18, inner, ids, 0, 0, 0, nullptr), 1);
        CBVDBEntiy entity;
        entity.SetID(ids[0]);
        ASSERT_GT(entity.Read(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), 1000), 0);
        _tavin_vi::CVBuffer scratch;
        // Filtering to level 18 precedes building, so the counts see the same objects the builder
        // does.
        entity.LevelFilter(18, scratch);
        GridDrawLayerMan* entry = BuildGridEntry(entity, ids[0], 18, 0, &owner, true);
        ASSERT_NE(entry, nullptr);
        CVArray<CBVDBGeoLayer*> layers;
        entity.CollectDrawLayers(layers);
        // Draw objects and collected layers correspond by index, which the per-layer comparison
        // below relies on.
        ASSERT_EQ(entry->objects.GetSize(), layers.GetSize());
        bool roads = false, buildings = false;
        for (int l = 0; l < layers.GetSize(); ++l) {
            SCOPED_TRACE(testing::Message() << "block " << dx << " layer type " << layers[l]->GetLayerType());
            const Counts want = Expected(*layers[l], style), got = Built(*entry->objects[l]);
            EXPECT_EQ(got.shortVerts, want.shortVerts);
            EXPECT_EQ(got.shortIndices, want.shortIndices);
            EXPECT_EQ(got.ribbonVerts, want.ribbonVerts);
            EXPECT_EQ(got.wallVerts, want.wallVerts);
            EXPECT_EQ(got.thinLineKeys, want.thinLineKeys);
            EXPECT_EQ(got.roadKeys, want.roadKeys);
            EXPECT_EQ(got.casingKeys, want.casingKeys);
            EXPECT_EQ(got.decorationKeys, want.decorationKeys);
            EXPECT_EQ(got.regionKeys, want.regionKeys);
            EXPECT_EQ(got.buildingKeys, want.buildingKeys);
            // Areas are sums of doubles, so they are compared within a tolerance.
            EXPECT_NEAR(got.regionArea, want.regionArea, 1e-6);
            roads = roads || got.roadKeys > 0;
            buildings = buildings || got.buildingKeys > 0;
        }
        // A block counts only when some layer built roads and some layer built buildings.
        tilesWithEveryKind += roads && buildings ? 1 : 0;
        // The entry is deleted inside the loop so its texture references are released before the
        // final check.
        _tavin_vi::VDelete(entry);
    }
    EXPECT_GT(tilesWithEveryKind, 0);  // roads and buildings were both there to count
    EXPECT_LE(owner.TextureRefs("MapRes/ties.png"), 0);  // every reference given back
}

}  // namespace

#endif
