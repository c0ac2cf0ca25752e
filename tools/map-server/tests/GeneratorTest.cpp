#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "ServerFixture.h"
#include "map_server/CityGenerator.h"

using namespace map_server;

namespace {

uint32_t u32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The geometry types of the layers the base map draws.
const std::set<int> kDrawableTypes{4, 7, 8, 9, 12};

// The types of an entity block's layers that hold sets, from its header.
std::set<int> layerTypes(const std::string& block) {
    std::set<int> types;
    for (size_t i = 0; i < size_t(uint8_t(block[0])); ++i)
        if (uint8_t(block[1 + 3 * i]) | uint8_t(block[2 + 3 * i])) types.insert(int8_t(block[3 + 3 * i]));
    return types;
}

// The styles of each layer of an entity block, in the block's order (the order drawn).
std::vector<std::vector<uint32_t>> layerStyles(const std::string& block) {
    const size_t layers = uint8_t(block[0]);
    std::vector<std::vector<uint32_t>> styles(layers);
    size_t set = 0;
    for (size_t i = 0; i < layers; ++i) {
        const size_t sets = size_t(uint8_t(block[1 + 3 * i])) | size_t(uint8_t(block[2 + 3 * i])) << 8;
        for (size_t k = 0; k < sets; ++k, ++set) styles[i].push_back(u32(block, 1 + 3 * layers + 8 * set));
    }
    return styles;
}

std::vector<DataBlock> blocksOfRow(const CityGenerator& city, int row) {
    return dataBlocksCovering(row, row <= 1 ? city.cityBounds() : city.regionBounds());
}

}  // namespace

TEST(Generator, EveryRowHasEveryGeometryType) {
    const CityGenerator city(1);
    for (int row = 0; row < kRowCount; ++row) {
        SCOPED_TRACE(row);
        std::set<int> types;
        for (const DataBlock& block : blocksOfRow(city, row)) {
            const auto b = city.entityBlock(block);
            if (!b.bytes.empty()) types.merge(layerTypes(b.bytes));
        }
        EXPECT_EQ(types, (std::set<int>{3, 4, 5, 7, 8, 9, 12, 13}));
    }
}

// As on a real map, a river is drawn before every road and so lies under it where they cross.
TEST(Generator, RiversLieInALayerUnderEveryRoad) {
    const CityGenerator city(1);
    constexpr uint32_t kRiver = 1010;
    const std::set<uint32_t> roads{1001, 1002, 1003, 1004};
    int crossings = 0;  // blocks holding a river and a road
    for (int row = 0; row < kRowCount; ++row) {
        for (const DataBlock& block : blocksOfRow(city, row)) {
            const auto b = city.entityBlock(block);
            if (b.bytes.empty()) continue;
            const auto styles = layerStyles(b.bytes);
            size_t river = styles.size(), firstRoad = styles.size();
            for (size_t i = 0; i < styles.size(); ++i) {
                if (std::count(styles[i].begin(), styles[i].end(), kRiver)) river = std::min(river, i);
                for (uint32_t style : styles[i])
                    if (roads.count(style)) firstRoad = std::min(firstRoad, i);
            }
            if (river == styles.size() || firstRoad == styles.size()) continue;
            ++crossings;
            EXPECT_LT(river, firstRoad) << "row " << row;
        }
    }
    EXPECT_GT(crossings, 0);
}

// The engine draws layer by layer across all blocks in sight: where roads cross, the more
// important one lies on top only if its layer comes later, at the same place in every block
// (a road along a block's edge is drawn into the neighbouring block too).
TEST(Generator, EveryBlockStacksTheRoadClassesInOneOrderLeastImportantFirst) {
    const CityGenerator city(1);
    const std::vector<uint32_t> bottomToTop{1004, 1003, 1002, 1001};  // lane ... expressway
    std::map<uint32_t, std::set<size_t>> placesOfClass;  // among the drawable layers
    for (int row = 0; row < kRowCount; ++row) {
        for (const DataBlock& block : blocksOfRow(city, row)) {
            const auto b = city.entityBlock(block);
            if (b.bytes.empty()) continue;
            const std::vector<std::vector<uint32_t>> styles = layerStyles(b.bytes);
            size_t drawable = 0;
            for (size_t i = 0; i < styles.size(); ++i) {
                if (!kDrawableTypes.count(int8_t(b.bytes[3 + 3 * i]))) continue;
                for (uint32_t style : styles[i]) placesOfClass[style].insert(drawable);
                ++drawable;
            }
        }
    }
    size_t below = 0;
    for (uint32_t road : bottomToTop) {
        SCOPED_TRACE(road);
        ASSERT_EQ(placesOfClass[road].size(), 1u);  // the same place in every block
        const size_t place = *placesOfClass[road].begin();
        if (road != bottomToTop.front()) {
            EXPECT_GT(place, below);
        }
        below = place;
    }
}

TEST(Generator, SameSeedSameBytesAndVersionsMarkWhatChanged) {
    const CityGenerator a(1), b(1), other(2), later(1, 2);
    int compared = 0, changed = 0;
    for (const DataBlock& block : blocksOfRow(a, 0)) {
        const auto x = a.entityBlock(block);
        EXPECT_EQ(x.bytes, b.entityBlock(block).bytes);
        const auto y = later.entityBlock(block);
        if (y.version == 2) {
            ++changed;
            EXPECT_NE(x.bytes, y.bytes);
        } else {
            EXPECT_EQ(x.bytes, y.bytes);
        }
        compared += x.bytes.empty() ? 0 : 1;
    }
    EXPECT_EQ(compared, 256);  // every block of the town holds something
    EXPECT_GT(changed, 0);
    EXPECT_NE(a.entityBlock(blocksOfRow(a, 0)[40]).bytes, other.entityBlock(blocksOfRow(a, 0)[40]).bytes);
    // Far from everything: no data.
    EXPECT_TRUE(a.entityBlock({0, {0, 0, 0, 0}}).bytes.empty());
}

TEST(Generator, DataRecordsWrapTheBlock) {
    const CityGenerator city(1, 3);
    const DataBlock block = blocksOfRow(city, 0)[100];
    const std::string entity = city.entityBlock(block).bytes;
    const std::string record = city.dataRecord(block);
    ASSERT_GE(record.size(), 16u);
    EXPECT_EQ(u32(record, 0), 3u);     // stamped with the data version
    EXPECT_EQ(u32(record, 4), 1000u);  // format
    EXPECT_EQ(u32(record, 8), entity.size());
    const uint32_t packed = u32(record, 12);
    ASSERT_GT(packed, 0u);
    ASSERT_LT(packed, entity.size());
    std::string inflated(entity.size(), '\0');
    uLongf size = uLongf(inflated.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(record.data() + 16), packed),
              Z_OK);
    EXPECT_EQ(inflated, entity);
    EXPECT_EQ(wrapDataRecord(1, "\x01\x02", true).size(), 18u);  // stored when packing does not pay
}

TEST(Generator, BatchRepliesAnswerEachKeyInOrder) {
    map_server::MapServerOptions options;
    options.dataVersion = 2;
    auto server = maptest::startServer(options);
    const CityGenerator& city = server->city();
    const auto blocks = blocksOfRow(city, 0);
    DataBlock unchanged = blocks[0], renewed = blocks[0];
    for (const DataBlock& b : blocks) {
        const uint32_t v = city.entityBlock(b).version;
        if (v == 1) unchanged = b;
        if (v == 2) renewed = b;
    }
    const std::string keys = encodeUnitKey(18, unchanged) + "," + encodeUnitKey(18, {0, {0, 0, 0, 0}}) + "," +
                             encodeUnitKey(18, renewed) + "," + encodeUnitKey(18, unchanged) + ",1999";
    // Held versions: 1 (current for the unchanged block), none, 1 (stale for the renewed one), 0.
    const auto reply = maptest::get(server->port(), "/low/?qt=vUnit&c=" + keys + "&v=1,0,1,0&fv=1000");
    ASSERT_EQ(reply.status, 200);
    const std::string& body = reply.body;
    ASSERT_EQ(u32(body, 0), 5u);
    const int32_t lengths[] = {int32_t(u32(body, 4)), int32_t(u32(body, 12)), int32_t(u32(body, 20)),
                               int32_t(u32(body, 28)), int32_t(u32(body, 36))};
    EXPECT_EQ(lengths[0], -2);  // unchanged
    EXPECT_EQ(lengths[1], -1);  // no data
    EXPECT_GT(lengths[2], 16);  // the renewed block again
    EXPECT_GT(lengths[3], 16);  // never held
    EXPECT_EQ(lengths[4], -1);  // not a key
    const size_t third = 4 + 8 * 5;
    EXPECT_EQ(body.substr(third, size_t(lengths[2])), city.dataRecord(renewed));
    EXPECT_EQ(body.size(), third + size_t(lengths[2]) + size_t(lengths[3]));
}
