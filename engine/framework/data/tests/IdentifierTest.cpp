/*
 * Tests the identifier type's key formatters, its initial and reset values, its full equality and
 * its two narrow comparisons. A local helper builds identifiers of a given level and index path.
 * The key cases share one output string through a member-pointer lambda and compare narrowed
 * copies of it. The key test needs the engine started first, so it asserts that before formatting
 * anything.
 */
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "framework/data/id/BVDBID.h"

using _tavin_framework::CBVDBID;
using _tavin_vi::CVString;
using datatest::Narrow;

namespace {

// The display level and the data level are set alike, so the unit key and the data key of one
// identifier differ only where the unit key limits the level.
CBVDBID Unit(int level, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    CBVDBID id;
    id.level = int8_t(level);
    id.dataLevel = int8_t(level);
    id.index[0] = a;
    id.index[1] = b;
    id.index[2] = c;
    id.index[3] = d;
    return id;
}

}  // namespace

// Traced on the expected texts, Unit(5, 12, 3, 4, 5) reads as 1, level 05, first index 00012, then
// 03, 04, 05. For level 25 the unit key writes 20 while the data key writes 25.
TEST(Identifier, KeyFormattersWriteTheDocumentedTexts) {
    ASSERT_TRUE(datatest::EngineStarted());
    CBVDBID tile;
    tile.tileX = 412;
    tile.tileY = 97;
    tile.baseLevel = 10;
    tile.auxA = 7;
    tile.auxB = 3;
    tile.level = 25;
    tile.version = 42;
    struct Case {
        const char* name;
        std::string key;
        const char* want;
    };
    CVString out;
    // The lambda writes into the shared string and returns a narrowed std::string. Each case keeps
    // its own text even though every formatter reuses the same output.
    auto key = [&](int (CBVDBID::*format)(CVString&) const, const CBVDBID& id) {
        (id.*format)(out);
        return Narrow(out);
    };
    const CBVDBID deep = Unit(25, 12345, 7, 0, 63);
    const Case cases[] = {
        {"unit key pads with zeros", key(&CBVDBID::GetUnitKey, Unit(5, 12, 3, 4, 5)), "1050012030405"},
        {"unit key limits the level to 20", key(&CBVDBID::GetUnitKey, deep), "12012345070063"},
        {"data key writes the data level as it is", key(&CBVDBID::GetDataKey, deep), "12512345070063"},
        // As the format prints them: a sign after the padding zeros, wide numbers whole.
        {"a data key of no row and a wrapped index", key(&CBVDBID::GetDataKey, Unit(-1, 0xFFFFFFFFu, 123, 9, 1)),
         "1-100-11230901"},
        {"version key", key(&CBVDBID::GetVersionKey, tile), "42"},
        {"traffic tile key", key(&CBVDBID::GetTrafficTileKey, tile), "412_97_10,3,7"},
        {"traffic level key", key(&CBVDBID::GetTrafficLevelKey, tile), "10_412_97"},
        {"tile key", key(&CBVDBID::GetTileKey, tile), "412_97"},
        {"satellite key keeps the level", key(&CBVDBID::GetSatelliteKey, tile), "25_412_97"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key, c.want);
    }
    // The heatmap key takes an extra value, written last. Its level of 25 comes out as 17.
    tile.GetHeatmapKey(out, 2);
    EXPECT_EQ(Narrow(out), "412_97_17_2");  // level limited to 17
}

TEST(Identifier, NewAndResetIdentifiersHoldTheInitialValues) {
    CBVDBID id;
    EXPECT_EQ(id.dataLevel, -1);
    EXPECT_EQ(id.flag, 255);
    id.dataLevel = 4;
    id.flag = 9;
    id.version = 3;
    id.bound = {1, 10, 10, 1};
    id.name1 = "one";
    id.name3 = "three";
    // Init returns 1 and restores the constructor's data level of -1 and flag of 255. It also
    // zeroes the version and empties the bound and the third name, but leaves the first name's
    // text in place.
    EXPECT_EQ(id.Init(), 1);
    EXPECT_EQ(id.dataLevel, -1);
    EXPECT_EQ(id.flag, 255);
    EXPECT_EQ(id.version, 0u);
    EXPECT_TRUE(id.bound.IsRectEmpty());
    EXPECT_EQ(Narrow(id.name1), "one");  // names 1 and 2 keep their text
    EXPECT_TRUE(id.name3.IsEmpty());
}

TEST(Identifier, EqualityIgnoresOnlyTheFlagByteAndTheCounter) {
    CBVDBID a = Unit(14, 1, 2, 3, 4);
    a.name2 = "x";
    // The copy differs from a only in the flag and the counter, the two members equality skips.
    CBVDBID b = a;
    b.flag = 3;
    b.counter = 99;
    EXPECT_TRUE(a == b);
    struct Change {
        const char* name;
        void (*apply)(CBVDBID&);
    };
    // Every compared member: the caches key rows by the levels and the data type, so an
    // identifier that differs only there must not find another's row.
    const Change changes[] = {
        {"version", [](CBVDBID& id) { id.version = 1; }},
        {"aux A", [](CBVDBID& id) { id.auxA = 1; }},
        {"aux B", [](CBVDBID& id) { id.auxB = 1; }},
        {"reserved", [](CBVDBID& id) { id.reserved = 1; }},
        {"data type", [](CBVDBID& id) { id.dataType = _tavin_framework::kBVDataTypeTraffic; }},
        {"index kind", [](CBVDBID& id) { id.indexKind = 3; }},
        {"data level", [](CBVDBID& id) { id.dataLevel = 5; }},
        {"base level", [](CBVDBID& id) { id.baseLevel = 3; }},
        {"coordinate level", [](CBVDBID& id) { id.coordLevel = 1; }},
        {"display level", [](CBVDBID& id) { id.level = 15; }},
        {"spare byte", [](CBVDBID& id) { id.spare = 1; }},
        {"index 1", [](CBVDBID& id) { id.index[0] = 9; }},
        {"index 2", [](CBVDBID& id) { id.index[1] = 9; }},
        {"index 3", [](CBVDBID& id) { id.index[2] = 9; }},
        {"index 4", [](CBVDBID& id) { id.index[3] = 9; }},
        {"tile x", [](CBVDBID& id) { id.tileX = 9; }},
        {"tile y", [](CBVDBID& id) { id.tileY = 9; }},
        {"bound", [](CBVDBID& id) { id.bound.top = 5; }},
        {"name 1", [](CBVDBID& id) { id.name1 = "y"; }},
        {"name 2", [](CBVDBID& id) { id.name2 = "y"; }},
        {"name 3", [](CBVDBID& id) { id.name3 = "y"; }},
        {"name 4", [](CBVDBID& id) { id.name4 = "y"; }},
    };
    // Each change is applied to a fresh copy of a, so every case differs from a in exactly one
    // compared member.
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        CBVDBID changed = a;
        c.apply(changed);
        EXPECT_FALSE(a == changed);
    }
}

// The index-path comparison ignores the tile x and the names but sees the index values. The tile
// comparison sees the tile x. Both answer false for null and true for the identifier itself.
TEST(Identifier, NarrowComparisonsLookAtTheirFieldsOnly) {
    CBVDBID a = Unit(14, 1, 2, 3, 4);
    CBVDBID b = a;
    b.tileX = 77;  // not part of the index path
    b.name1 = "n";
    EXPECT_TRUE(a.IsSameIndexPath(&b));
    EXPECT_FALSE(a.IsSameTile(&b));
    EXPECT_FALSE(a.IsSameIndexPath(nullptr));
    EXPECT_FALSE(a.IsSameTile(nullptr));
    EXPECT_TRUE(a.IsSameIndexPath(&a));
    EXPECT_TRUE(a.IsSameTile(&a));
    // Changing one index value alone is enough to break the index-path match.
    b.index[2] = 0;
    EXPECT_FALSE(a.IsSameIndexPath(&b));
}
