/*
 * Tests the level grid: on every row, unit keys for the first and last block decode back to the
 * same block, and block rectangles run from -kWorldHalf to kWorldHalf; malformed keys decode to
 * nothing, and dataBlocksCovering returns only blocks that meet the area.
 */
#include <gtest/gtest.h>

#include "map_server/LevelGrid.h"

using namespace map_server;

TEST(LevelGrid, UnitKeysRoundTripOnEveryRow) {
    for (int row = 0; row < kRowCount; ++row) {
        SCOPED_TRACE(row);
        const LevelRow& r = levelRow(row);
        // Each of the four indices ends at its count squared minus one, which is the corner block
        // whose rectangle must reach kWorldHalf.
        const DataBlock last{row, {r.counts[0] * r.counts[0] - 1, r.counts[1] * r.counts[1] - 1,
                                   r.counts[2] * r.counts[2] - 1, r.counts[3] * r.counts[3] - 1}};
        for (const DataBlock& block : {DataBlock{row, {0, 0, 0, 0}}, last}) {
            const std::string key = encodeUnitKey(r.highestLevel, block);
            const auto decoded = decodeUnitKey(key);
            ASSERT_TRUE(decoded) << key;
            EXPECT_EQ(decoded->block, block);
            // The decoded level is capped at 20 even when the row's highest level is above it.
            EXPECT_EQ(decoded->level, std::min(r.highestLevel, 20));
        }
        const Rect first = *dataBlockRect({row, {0, 0, 0, 0}});
        EXPECT_EQ(first.left, -kWorldHalf);
        EXPECT_EQ(first.bottom, -kWorldHalf);
        EXPECT_EQ(first.right - first.left, dataBlockWidth(row));
        EXPECT_EQ(dataBlockRect(last)->right, kWorldHalf);
        EXPECT_EQ(dataBlockRect(last)->top, kWorldHalf);
    }
    EXPECT_EQ(dataBlockWidth(0), 1024);
    EXPECT_EQ(localExtent(1), 1024);
    EXPECT_EQ(localExtent(2), 256);
    EXPECT_EQ(encodeUnitKey(22, {0, {16383, 63, 63, 63}}), "12016383636363");  // 14 digits
}

TEST(LevelGrid, MalformedKeysNameNoBlock) {
    for (const char* key : {"", "2050012030405", "10500120304x5", "1020012030405", "1230012030405",
                            "105001203040", "1050012030499", "1050099999999999"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(decodeUnitKey(key));
    }
}

TEST(LevelGrid, BlocksCoveringAnArea) {
    // With row 0 blocks 1024 wide, 1000 to 3000 on each axis touches the blocks starting at 0,
    // 1024 and 2048, so three by three gives nine, ending at 3072.
    const Rect area{1000, 3000, 3000, 1000};  // crosses two block borders each way at row 0
    const auto blocks = dataBlocksCovering(0, area);
    ASSERT_EQ(blocks.size(), 9u);
    for (const DataBlock& block : blocks) EXPECT_TRUE(dataBlockRect(block)->intersects(area));
    EXPECT_EQ(dataBlockRect(blocks.front())->left, 0);
    EXPECT_EQ(dataBlockRect(blocks.back())->right, 3072);
}
