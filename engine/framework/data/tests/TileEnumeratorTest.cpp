#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "framework/data/vmap/BVMDTileEnumerator.h"

using namespace _tavin_framework;
using _tavin_vi::CVRect;
using _tavin_vi::CVArray;
using datatest::Narrow;

namespace {

int Enumerate(int level, CVRect rect, CVArray<CBVDBID>& ids, int rowOffset = 0, int refuseBase = 0,
              uint32_t margins = 0, CVRect* outRect = nullptr) {
    return CBVMDTileEnumerator::EnumerateTiles(level, rect, ids, rowOffset, refuseBase, margins, outRect);
}

}  // namespace

TEST(TileEnumerator, IdentifiesTheDataBlockUnderAPoint) {
    ASSERT_TRUE(datatest::EngineStarted());
    CVArray<CBVDBID> ids;
    // The world's centre at level 18: block set (64, 64) of 128 x 128, first cell below it.
    ASSERT_EQ(Enumerate(18, {10, 20, 20, 10}, ids), 1);
    ASSERT_EQ(ids.GetSize(), 1);
    const CBVDBID& id = ids[0];
    EXPECT_EQ(id.dataType, 1u);
    EXPECT_EQ(id.indexKind, 4);
    EXPECT_EQ(id.dataLevel, 0);
    EXPECT_EQ(id.baseLevel, 16);
    EXPECT_EQ(id.coordLevel, 18);
    EXPECT_EQ(id.level, 18);
    EXPECT_EQ(id.flag, 18);
    EXPECT_EQ(id.bound, (CVRect{0, 1024, 1024, 0}));
    _tavin_vi::CVString key;
    id.GetUnitKey(key);
    EXPECT_EQ(Narrow(key), "1188256000000");

    // Level 14 uses row 1 with blocks of 8192; one block west and three up of the centre.
    ASSERT_EQ(Enumerate(14, {-100, 3 * 8192 + 9, -90, 3 * 8192 + 5}, ids), 1);
    ASSERT_EQ(ids.GetSize(), 1);
    EXPECT_EQ(ids[0].bound, (CVRect{-8192, 4 * 8192, 0, 3 * 8192}));
    EXPECT_EQ(ids[0].dataLevel, 1);
    EXPECT_EQ(ids[0].coordLevel, 15);
    // x: cell 4095 of 8192 -> block set 7 (of 16), block 7, parcel 7, data block 7;
    // y: cell 4099 -> block set 8, block 0, parcel 0, data block 3.
    EXPECT_EQ(ids[0].index[0], 7u + 8u * 16u);
    EXPECT_EQ(ids[0].index[1], 7u);
    EXPECT_EQ(ids[0].index[2], 7u);
    EXPECT_EQ(ids[0].index[3], 7u + 3u * 8u);
}

TEST(TileEnumerator, LevelsRowsAndOffsets) {
    CVArray<CBVDBID> ids;
    const CVRect rect{100, 200, 200, 100};
    EXPECT_EQ(Enumerate(2, rect, ids), 0);
    EXPECT_EQ(Enumerate(23, rect, ids), 0);
    EXPECT_EQ(Enumerate(14, CVRect{5, 5, 5, 9}, ids), 0);  // empty rectangle
    EXPECT_EQ(Enumerate(13, rect, ids, 0, 1), 0);  // the row's lowest level, refused
    EXPECT_EQ(Enumerate(14, rect, ids, 0, 1), 1);
    ASSERT_EQ(Enumerate(14, rect, ids, 1), 1);     // one row coarser: row 2
    EXPECT_EQ(ids[0].dataLevel, 2);
    EXPECT_EQ(ids[0].level, 12);                   // the row's highest level
    EXPECT_EQ(ids[0].flag, 14);                    // the asked level
    EXPECT_EQ(Enumerate(3, rect, ids, 1), 0);      // past the last row
    EXPECT_EQ(Enumerate(18, rect, ids, -1), 0);    // before the first
}

TEST(TileEnumerator, MarginsSnappingAndTheWorldEdge) {
    CVArray<CBVDBID> ids;
    CVRect snapped;
    ASSERT_EQ(Enumerate(18, {100, 900, 900, 100}, ids, 0, 0, 0x01010101, &snapped), 1);
    EXPECT_EQ(ids.GetSize(), 9);  // one more block on every side
    EXPECT_EQ(snapped, (CVRect{0, 1024, 1024, 0}));
    ASSERT_EQ(Enumerate(18, {100, 2000, 1100, 100}, ids, 0, 0, 0x02000000, &snapped), 1);
    EXPECT_EQ(ids.GetSize(), 4 * 2);  // two columns more on the left only
    EXPECT_EQ(ids[0].bound.left, -2048);
    EXPECT_EQ(snapped, (CVRect{0, 2048, 2048, 0}));

    // At the world's corner margins find no cells outside it.
    const int32_t edge = -kBVWorldHalf;
    ASSERT_EQ(Enumerate(18, {edge, edge + 10, edge + 10, edge}, ids, 0, 0, 0x05050505), 1);
    EXPECT_EQ(ids.GetSize(), 6 * 6);
    for (int i = 0; i < ids.GetSize(); ++i) {
        EXPECT_GE(ids[i].bound.left, edge);
        EXPECT_GE(ids[i].bound.bottom, edge);
    }
}

TEST(TileEnumerator, AHugeViewStopsAtFiveHundred) {
    // A near-horizontal view's ground quadrangle can span the world.
    CVArray<CBVDBID> ids;
    ASSERT_EQ(Enumerate(18, CBVMDTileEnumerator::WorldRect(), ids), 1);
    EXPECT_EQ(ids.GetSize(), CBVMDTileEnumerator::kMaxIDs);
}
