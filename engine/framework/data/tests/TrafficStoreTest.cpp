// The traffic temporary store over scratch folders: parts stored once as a reply streams in,
// statuses that stay or come from the status store, records that fail removed, and the
// tile cache handing entities still listed to the entity set.
#if __has_include(<map_server/MapServer.h>)

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "DataTestSupport.h"
#include "QueryTestSupport.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/traffic/BVIDCache.h"
#include "framework/data/traffic/BVIDClock.h"
#include "framework/data/traffic/BVIDTmpStore.h"
#include "framework/data/traffic/BVIDVersionMap.h"
#include "map_server/TrafficData.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;
namespace ms = map_server;

namespace {

bool StoresRegistered() {
    if (!datatest::CommonParamsRegistered()) return false;
    _tavin_vi::V_RegisterDataStorage();  // kept when a suite before registered it
    return true;
}

class FixedClock : public CBVIDClock {
public:
    uint32_t Now() const override { return now; }
    uint32_t now = 1700000000;
};

const ms::TrafficGenerator& StoreGenerator() {
    static const ms::TrafficGenerator generator(1, 1);
    return generator;
}

class TrafficStoreTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StoresRegistered());
        CBVIDVersionMapRef()->Clear();
        folder_ = std::filesystem::temp_directory_path() / ("trafficstore-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        cache_.SetCapacity(1);
        store_.SetClock(&clock_);
        ASSERT_EQ(store_.Init(CVString((folder_.string() + "/tmp/").c_str()), CVString(), &config_, &buffer_, &cache_, 2,
                              2000, 64 << 20),
                  1);
        for (int i = 0; i < 3; ++i) {
            tiles_.push_back(datatest::TownTrafficTile(StoreGenerator(), -(i % 2), -(i / 2)));
            ids_.Add(datatest::TrafficTileID(tiles_.back()));
        }
    }
    void TearDown() override {
        store_.Reset();
        std::filesystem::remove_all(folder_);
    }

    std::string Part(size_t i, uint32_t statusVersion, bool geometry, bool status, int validity = 60) {
        ms::TrafficGenerator::RecordParts parts;
        parts.statusVersion = statusVersion;
        parts.geometry = geometry;
        parts.status = status;
        parts.validity = validity;
        return StoreGenerator().tileRecord(tiles_[i], parts);
    }
    int Save(const std::string& package, size_t upTo = std::string::npos) {
        return store_.SaveReply(reinterpret_cast<const uint8_t*>(package.data()),
                                uint32_t(std::min(upTo, package.size())));
    }
    // A reply for the tiles with those indexes, one part each.
    int Reply(const std::vector<std::pair<int, std::string>>& parts) {
        _tavin_vi::CVArray<CBVDBID> asked;
        std::vector<std::string> records;
        for (const auto& [tile, record] : parts) {
            asked.Add(ids_[tile]);
            records.push_back(record);
        }
        store_.Package().SetRequest(asked);
        return Save(ms::trafficPackage(records));
    }
    // The statuses a tile decodes with (its auxiliary A), or -1 without layers, -2 without tile.
    int64_t StatusOf(int i) {
        CBVDBEntiy* tile = store_.Load(ids_[i]);
        if (!tile) return -2;
        const int64_t status = tile->GetLayerCount() ? int64_t(tile->GetID().auxA) : -1;
        _tavin_vi::VDelete(tile);
        return status;
    }

    std::filesystem::path folder_;
    FixedClock clock_;
    CBVDCConfig config_;
    _tavin_vi::CVBuffer buffer_;
    CBVIDCache cache_;
    CBVIDTmpStore store_;
    std::vector<ms::TrafficTile> tiles_;
    _tavin_vi::CVArray<CBVDBID> ids_;
};

}  // namespace

TEST_F(TrafficStoreTest, APackageInThreePiecesStoresEachPartOnceAsItCompletes) {
    const std::vector<std::string> parts = {Part(0, 5, true, true), Part(1, 5, true, true), Part(2, 5, true, true)};
    store_.Package().SetRequest(ids_);
    const std::string package = ms::trafficPackage(parts);
    const size_t afterFirst = 38 + 12 + parts[0].size();
    EXPECT_EQ(Save(package, afterFirst + 10), 1);
    EXPECT_EQ(StatusOf(0), 5);
    EXPECT_EQ(StatusOf(1), -2);
    EXPECT_EQ(Save(package, afterFirst + 10), -1);  // nothing new
    EXPECT_EQ(Save(package, package.size() - 1), 1);
    EXPECT_EQ(StatusOf(1), 5);
    EXPECT_EQ(StatusOf(2), -2);
    EXPECT_EQ(Save(package), 1);
    EXPECT_EQ(StatusOf(2), 5);
    EXPECT_EQ(Save(package), -1);
    // Stamped with the time it was stored.
    CBVDBEntiy* tile = store_.Load(ids_[0]);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->GetID().version, clock_.now);
    EXPECT_EQ(tile->GetID().reserved, 60u);
    EXPECT_EQ(tile->GetID().auxB, 1u);
    _tavin_vi::VDelete(tile);
}

TEST_F(TrafficStoreTest, AnUnchangedStatusKeepsTheOldOneFreshAndANewOneComesFromTheStatusStore) {
    ASSERT_EQ(Reply({{0, Part(0, 5, true, true)}}), 1);
    clock_.now += 100;  // past its validity: the stored geometry's own status is stale
    EXPECT_EQ(StatusOf(0), 5);  // the status store still holds it
    // Nothing changed: both values are stamped again, and within the validity the record's
    // own status is used.
    ASSERT_EQ(Reply({{0, Part(0, 5, false, false)}}), 1);
    CBVDBEntiy* tile = store_.Load(ids_[0]);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->GetID().version, clock_.now);
    _tavin_vi::VDelete(tile);
    // A new status without geometry: its entry outdates the stored record's own status.
    ASSERT_EQ(Reply({{0, Part(0, 6, false, true)}}), 1);
    EXPECT_EQ(StatusOf(0), 6);
}

TEST_F(TrafficStoreTest, RecordsThatDoNotParseAreRemovedWhenLoaded) {
    std::string kindOne = Part(0, 5, true, true);
    kindOne[30] = 1;
    ASSERT_EQ(Reply({{0, kindOne}}), 1);
    EXPECT_EQ(StatusOf(0), -2);
    // Removed: an "unchanged" reply finds nothing to stamp on the disk side.
    ASSERT_EQ(Reply({{0, Part(0, 5, false, false)}}), 1);  // the status side is there
    EXPECT_EQ(StatusOf(0), -2);
    // A tile without a status record decodes without layers but with its geometry version.
    ASSERT_EQ(Reply({{1, Part(1, 5, true, false)}}), 1);
    EXPECT_EQ(StatusOf(1), -1);
}

TEST_F(TrafficStoreTest, CommandsTellTheSizeCommitAndClear) {
    ASSERT_EQ(Reply({{0, Part(0, 5, true, true)}, {1, Part(1, 5, true, true)}}), 1);
    EXPECT_GT(store_.Command(400), 0);
    EXPECT_EQ(store_.Command(405), 1);
    EXPECT_EQ(store_.Command(401), 1);
    EXPECT_EQ(StatusOf(0), -2);
    EXPECT_EQ(StatusOf(1), -2);
    EXPECT_EQ(store_.Command(403), 0);
}

TEST(TrafficCache, ACacheOfOneHandsEntitiesTheSetStillListsToTheSet) {
    CBVDBEntiySet set;
    CBVIDCache cache;
    cache.SetKeeper(&set);
    cache.SetCapacity(1);
    auto make = [](int32_t left) {
        CBVDBEntiy* e = _tavin_vi::VNew<CBVDBEntiy>(V_FILE_LINE);
        CBVDBID id;
        id.bound = {left, 100, left + 100, 0};
        e->SetID(id);
        e->AddEmptyLayer(kBVGeoArc);
        return e;
    };
    CBVDBEntiy* a = make(0);
    CBVDBEntiy* b = make(100);
    CBVDBEntiy* c = make(200);
    cache.Put(a->GetID(), a);
    set.Add(a);
    cache.Put(b->GetID(), b);  // a goes to the set, which lists it
    set.Add(b);
    EXPECT_EQ(a->GetLayerCount(), 1);  // still alive (ASan checks)
    set.Clear();                       // frees a; b stays the cache's
    EXPECT_EQ(b->GetLayerCount(), 1);
    cache.Put(c->GetID(), c);  // b is listed nowhere: destroyed
    EXPECT_EQ(set.Adopt(c), 0);
    cache.Clear();
}

#endif
