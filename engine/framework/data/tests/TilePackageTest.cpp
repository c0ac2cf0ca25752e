// Tile packages as they arrive: the header and table waited for, tiles handed on as soon as
// their last byte is in, and packages that can never be read ignored.
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "framework/data/satellite/BVDDTilePackage.h"

using namespace _tavin_framework;
using datatest::Bytes;

namespace {

struct Tile {
    int32_t offset;  // from H; -1 absent
    std::string bytes;
    int32_t length = -2;  // -2: the bytes' length
};

// H, [version, lifetime,] N, the table and the tile bytes in table order.
Bytes Package(bool heatmap, const std::vector<Tile>& tiles, int32_t headerShift = 0) {
    Bytes table, data;
    for (const Tile& t : tiles) {
        datatest::PutU32(table, uint32_t(t.offset));
        datatest::PutU32(table, uint32_t(t.length == -2 ? int32_t(t.bytes.size()) : t.length));
        data.insert(data.end(), t.bytes.begin(), t.bytes.end());
    }
    Bytes out;
    const uint32_t header = (heatmap ? 16 : 8) + uint32_t(table.size());
    datatest::PutU32(out, uint32_t(int32_t(header) + headerShift));
    if (heatmap) {
        datatest::PutU32(out, 7);     // version
        datatest::PutU32(out, 600);   // lifetime
    }
    datatest::PutU32(out, uint32_t(tiles.size()));
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

TEST(TilePackage, TilesAreHandedOnInOrderAsTheirLastByteArrives) {
    for (bool heatmap : {false, true}) {
        SCOPED_TRACE(heatmap ? "heat map" : "satellite");
        const Bytes bytes = Package(heatmap, {{0, "aaaa"}, {4, ""}, {-1, "", 9}, {4, "bbbbbb"}, {10, "c"}});
        CBVDDTilePackage package(heatmap ? CBVDDTilePackage::kHeatmap : CBVDDTilePackage::kSatellite);
        std::vector<std::pair<int, int>> handed;  // (size, first new) .. per pass with news
        int seen = 0;
        for (uint32_t size = 1; size <= bytes.size(); ++size) {
            if (!package.Parse(bytes.data(), size, 5)) continue;
            EXPECT_EQ(package.Handed(), seen);
            seen = package.Complete();
            handed.push_back({int(size), package.Complete()});
        }
        const uint32_t header = (heatmap ? 16 : 8) + 5 * 8;
        // The first three (one whole, one empty, one absent) once the table is in; the
        // fourth with its last byte; the fifth at the end.
        const std::vector<std::pair<int, int>> expected{{int(header) + 4, 3}, {int(header) + 10, 4},
                                                        {int(header) + 11, 5}};
        EXPECT_EQ(handed, expected);
        EXPECT_TRUE(package.IsDone());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(package.TileBytes(bytes.data(), 3)), 6), "bbbbbb");
        EXPECT_EQ(package.TileBytes(bytes.data(), 2), nullptr);
        if (heatmap) {
            EXPECT_EQ(package.Version(), 7u);
            EXPECT_EQ(package.Lifetime(), 600u);
        }
    }
}

TEST(TilePackage, PackagesThatCannotBeReadAreIgnored) {
    struct Case {
        const char* name;
        Bytes bytes;
        int requested;
    };
    Bytes negative = Package(false, {});
    negative[4] = 0xFF, negative[5] = 0xFF, negative[6] = 0xFF, negative[7] = 0xFF;
    Bytes shortHeat = Package(true, {{0, "x"}});
    shortHeat.resize(14);  // the count's bytes not all there
    const Case cases[] = {
        {"more tiles than asked", Package(false, {{0, "a"}, {1, "b"}}), 1},
        {"more than 500", Package(false, std::vector<Tile>(501, Tile{0, ""})), 600},
        {"negative count", negative, 3},
        {"H inside the table", Package(false, {{0, "abc"}}, -4), 1},
        {"H before the package", Package(false, {{0, "abc"}}, -1000), 1},
        {"heat header cut", shortHeat, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBVDDTilePackage package(c.name == std::string("heat header cut") ? CBVDDTilePackage::kHeatmap
                                                                          : CBVDDTilePackage::kSatellite);
        EXPECT_FALSE(package.Parse(c.bytes.data(), uint32_t(c.bytes.size()), c.requested));
        EXPECT_EQ(package.Complete(), 0);
        EXPECT_FALSE(package.IsDone());
    }
}

TEST(TilePackage, ATileReachingPastTheReplyWaitsAndHugeOffsetsDoNotWrap) {
    Bytes bytes = Package(false, {{0, "abc"}, {0x7FFFFFF0, "", 0x7FFFFFF0}});
    CBVDDTilePackage package(CBVDDTilePackage::kSatellite);
    EXPECT_TRUE(package.Parse(bytes.data(), uint32_t(bytes.size()), 2));
    EXPECT_EQ(package.Complete(), 1);
    EXPECT_FALSE(package.IsDone());
    // An empty package is done at once and hands nothing on.
    const Bytes empty = Package(false, {});
    CBVDDTilePackage none(CBVDDTilePackage::kSatellite);
    EXPECT_FALSE(none.Parse(empty.data(), uint32_t(empty.size()), 4));
    EXPECT_TRUE(none.IsDone());
    EXPECT_EQ(none.TileCount(), 0);
}
