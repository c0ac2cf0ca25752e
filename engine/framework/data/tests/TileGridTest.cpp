// The satellite and heat-map level tables: which tiles cover a rectangle at a level, their
// identifiers and keys, and the 500-tile cap.
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "framework/data/heatmap/BVDEHeatmapQuery.h"
#include "framework/data/satellite/BVDESatelliteQuery.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;

namespace {

// Where the synthetic town lies.
constexpr int32_t kTownX = 12959744, kTownY = 4825088;

// Narrows the satellite key the identifier builds into a std::string so it can be compared with
// plain literals, such as "18_-3_-1" in the negative-coordinate test below.
std::string SatelliteKey(const CBVDBID& id) {
    CVString key;
    id.GetSatelliteKey(key);
    return datatest::Narrow(key);
}

// Same as SatelliteKey for heat-map keys; the type is appended last, so type 4 at level 17 ends in
// "_17_4".
std::string HeatmapKey(const CBVDBID& id, int type) {
    CVString key;
    id.GetHeatmapKey(key, type);
    return datatest::Narrow(key);
}

}  // namespace

// Each level must map to one table row and one tile edge, with the identifier echoing the asked
// level in flag. A row of -1 marks levels the table lacks: satellite 20 and 2, heat map 21. For
// example, satellite level 18 is row 1 with an edge of 256, while heat-map levels 17 to 20 all
// share row 0 with an edge of 512.
TEST(TileGrid, EachLevelTakesItsRowAndTileEdge) {
    struct Case {
        const CBVDDTileGrid& grid;
        int level;
        int row;         // -1: no tiles
        int32_t edge;    // world units
        int keyLevel;    // the level byte the keys carry
    };
    const Case cases[] = {
        {BVDDSatelliteGrid(), 19, 0, 128, 19},      {BVDDSatelliteGrid(), 18, 1, 256, 18},
        {BVDDSatelliteGrid(), 3, 16, 8388608, 3},   {BVDDSatelliteGrid(), 20, -1, 0, 0},
        {BVDDSatelliteGrid(), 2, -1, 0, 0},         {BVDHHeatmapGrid(), 17, 0, 512, 17},
        {BVDHHeatmapGrid(), 18, 0, 512, 18},        {BVDHHeatmapGrid(), 20, 0, 512, 20},
        {BVDHHeatmapGrid(), 16, 1, 1024, 16},       {BVDHHeatmapGrid(), 3, 14, 8388608, 3},
        {BVDHHeatmapGrid(), 21, -1, 0, 0},
    };
    // A 100-unit square; kTownX and kTownY are multiples of 512, so it lies inside a single tile
    // even at the 128-unit edge of satellite level 19.
    const CVRect town(kTownX, kTownY + 100, kTownX + 100, kTownY);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid.DataType() << " level " << c.level);
        CVArray<CBVDBID> ids;
        const int found = c.grid.GetTileIDs(c.level, &town, ids, 0);
        if (c.row < 0) {
            EXPECT_EQ(found, 0);
            continue;
        }
        // GetTileIDs returns 1 for success, not the tile count, which the big-view test shows with
        // 500 ids and a return of 1.
        ASSERT_EQ(found, 1);
        ASSERT_EQ(ids.GetSize(), 1);
        const CBVDBID& id = ids[0];
        EXPECT_EQ(id.dataType, c.grid.DataType());
        EXPECT_EQ(id.dataLevel, c.row);
        EXPECT_EQ(id.coordLevel, c.grid.Row(c.row).level);
        EXPECT_EQ(id.baseLevel, c.grid.Row(c.row).lowestDisplayLevel);
        EXPECT_EQ(id.level, c.keyLevel);
        EXPECT_EQ(id.flag, c.level);
        EXPECT_EQ(id.bound.right - id.bound.left, c.edge);
        EXPECT_EQ(id.bound.top - id.bound.bottom, c.edge);
        // The cast through int32_t keeps negative tile numbers signed before they are multiplied
        // by the edge, so tile number times edge must equal the left bound.
        EXPECT_EQ(int64_t(int32_t(id.tileX)) * c.edge, id.bound.left);
        EXPECT_EQ(int64_t(int32_t(id.tileY)) * c.edge, id.bound.bottom);
        EXPECT_LE(id.bound.left, kTownX);
        EXPECT_GT(id.bound.right, kTownX);
    }
}

// A 1024-unit square on 512-unit tiles, aligned at the town, gives 2 x 2 tiles at every level from
// 17 to 20. The keys carry the row's level 17 rather than the asked level, so all four lists
// match.
TEST(TileGrid, HeatmapLevelsAboveSeventeenShareTheLevelSeventeenKeys) {
    const CVRect area(kTownX, kTownY + 1024, kTownX + 1024, kTownY);
    std::vector<std::string> keys17;
    for (int level : {17, 18, 19, 20}) {
        CVArray<CBVDBID> ids;
        ASSERT_EQ(BVDHHeatmapGrid().GetTileIDs(level, &area, ids, 0), 1);
        std::vector<std::string> keys;
        for (int i = 0; i < ids.GetSize(); ++i) keys.push_back(HeatmapKey(ids[i], 4));
        if (level == 17) keys17 = keys;
        EXPECT_EQ(keys, keys17) << level;
    }
    EXPECT_EQ(keys17.size(), 4u);
    EXPECT_EQ(keys17[0], std::to_string(kTownX / 512) + "_" + std::to_string(kTownY / 512) + "_17_4");
}

// Tile numbers come from floor division: x -700 / 256 gives -3 (bound -768 to -512), and y -200
// and -100 both give -1 (bound -256 to 0), so the tile is one, not truncated toward zero.
TEST(TileGrid, NegativeCoordinatesGiveNegativeTileNumbers) {
    const CVRect southWest(-700, -100, -600, -200);
    CVArray<CBVDBID> ids;
    ASSERT_EQ(BVDDSatelliteGrid().GetTileIDs(18, &southWest, ids, 0), 1);
    ASSERT_EQ(ids.GetSize(), 1);
    EXPECT_EQ(SatelliteKey(ids[0]), "18_-3_-1");
    EXPECT_EQ(ids[0].bound, CVRect(-768, 0, -512, -256));
}

// Each step halves the level and doubles the edge: steps 1, 2 and 3 give 512, 1024 and 2048.
// kTownX is a multiple of 2048, so the 256 tile stays inside one coarse tile. Satellite 4 minus 2
// and heat map 3 minus 1 both fall below level 3, the lowest row, and yield nothing.
TEST(TileGrid, CoarserStepsTakeTheContainingTileAndStopAtTheTable) {
    const CVRect tile(kTownX, kTownY + 256, kTownX + 256, kTownY);
    for (int step = 1; step <= 3; ++step) {
        CVArray<CBVDBID> ids;
        ASSERT_EQ(BVDDSatelliteGrid().GetTileIDs(18, &tile, ids, step), 1);
        ASSERT_EQ(ids.GetSize(), 1);
        EXPECT_EQ(ids[0].level, 18 - step);
        EXPECT_EQ(ids[0].flag, 18);  // the asked level stays
        EXPECT_EQ(ids[0].bound.right - ids[0].bound.left, 256 << step);
    }
    CVArray<CBVDBID> none;
    EXPECT_EQ(BVDDSatelliteGrid().GetTileIDs(4, &tile, none, 2), 0);
    EXPECT_EQ(BVDHHeatmapGrid().GetTileIDs(3, &tile, none, 1), 0);
}

// Tiles run left to right within a row and rows go upward, capped at 500: index 29 ends row 0, 30
// starts row 1, and 499 = 16 x 30 + 19.
TEST(TileGrid, ABigViewYieldsTheFirstFiveHundredRowsFromTheBottom) {
    // 30 x 30 tiles of 256 units: the first 500 are rows 0-15 and 20 tiles of row 16.
    const int32_t left = kTownX, bottom = kTownY;
    const CVRect view(left, bottom + 30 * 256, left + 30 * 256, bottom);
    CVArray<CBVDBID> ids;
    ASSERT_EQ(BVDDSatelliteGrid().GetTileIDs(18, &view, ids, 0), 1);
    ASSERT_EQ(ids.GetSize(), 500);
    EXPECT_EQ(ids[0].bound.left, left);
    EXPECT_EQ(ids[0].bound.bottom, bottom);
    EXPECT_EQ(ids[29].bound.left, left + 29 * 256);
    EXPECT_EQ(ids[30].bound.bottom, bottom + 256);
    EXPECT_EQ(ids[499].bound.bottom, bottom + 16 * 256);
    EXPECT_EQ(ids[499].bound.left, left + 19 * 256);
}

// A rectangle reaching past kWorldHalf is cut at the world's edge, so its one tile ends exactly
// there. A rectangle wholly outside, a zero-area one and a null pointer each give 0.
TEST(TileGrid, RectanglesAreClippedToTheWorldSquare) {
    const int32_t half = CBVDDTileGrid::kWorldHalf;
    CVArray<CBVDBID> ids;
    const CVRect corner(half - 100, half + 5000, half + 5000, half - 100);
    ASSERT_EQ(BVDDSatelliteGrid().GetTileIDs(18, &corner, ids, 0), 1);
    EXPECT_EQ(ids.GetSize(), 1);
    EXPECT_EQ(ids[0].bound.right, half);
    const CVRect outside(half + 1, half + 500, half + 500, half + 1);
    EXPECT_EQ(BVDDSatelliteGrid().GetTileIDs(18, &outside, ids, 0), 0);
    const CVRect empty(0, 0, 0, 0);
    EXPECT_EQ(BVDDSatelliteGrid().GetTileIDs(18, &empty, ids, 0), 0);
    EXPECT_EQ(BVDDSatelliteGrid().GetTileIDs(18, nullptr, ids, 0), 0);
}
