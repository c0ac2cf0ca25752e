// The vector-map loader against the stand-in map server: the update check before anything
// else and the configuration it brings in, city files imported after their digest, and an
// installed city served from its file, with the records rebuilt and the server stopped.
#if __has_include(<map_server/CityFile.h>)

#include <gtest/gtest.h>

#include "OfflineFixture.h"
#include "framework/data/query/BVDEMapQuery.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVString;
namespace ms = map_server;

namespace {

class OfflineLoaderTest : public datatest::OfflineFixture {
protected:
    // The requests the server received, as "qt" or "qt/c".
    std::vector<std::string> Queries() const {
        std::vector<std::string> out;
        for (const auto& r : server_->receivedRequests()) {
            std::string query = r.params.count("qt") ? r.params.at("qt") : "";
            if (query == "vFile") query += "/" + r.params.at("c");
            out.push_back(query);
        }
        return out;
    }
};

}  // namespace

TEST_F(OfflineLoaderTest, StartUpChecksVersionsFirstThenFetchesWhatChangedAndReportsItInPlace) {
    ms::MapServerOptions options;
    options.versions = {3, 4, 5, 6, 7, 8, 9, 1700000000};
    StartServer(options);
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(queue_.RunUntil([&] { return messages_.Count(13) > 0; }));

    // The directory first, the satellite style last; every download asks from byte 0.
    EXPECT_EQ(Queries(), std::vector<std::string>({"vVer", "vFile/cityidx", "vFile/hotcity", "vFile/rsc", "vFile/mstyle",
                                                   "vFile/istyle", "vFile/sstyle"}));
    EXPECT_EQ(RangeStarts(""), std::vector<std::string>(7, "0"));
    EXPECT_EQ(messages_.received, (std::vector<std::pair<int64_t, int64_t>>{{4, -1}, {13, 0}}));
    const tagBVDCVersionSet& local = config_.version.local;
    EXPECT_EQ(std::vector<int>({local.d, local.maps, local.itss, local.doms, local.c, local.h, local.v_rsc}),
              std::vector<int>({1, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(config_.directory.GetDataVersion(), 7u);
    for (const char* file : {"sty/mapstyle.sty", "sty/trafficstyle.sty", "sty/satellitestyle.sty", "sty/ResPack.rs_svc"})
        EXPECT_TRUE(Has(file)) << file;

    // The directory's cities through the loader's commands, as copies.
    CVArray<CBVDCDirectoryRecord> found;
    const CVString key("mingdu");
    EXPECT_EQ(loader_.Command(CBVMDDataVMP::kSearchCities, const_cast<CVString*>(&key), &found), 1);
    ASSERT_EQ(found.GetSize(), 1);
    EXPECT_EQ(found[0].id, kTown);
    CBVDCDirectoryRecord town;
    int32_t id = kTown;
    EXPECT_EQ(loader_.Command(CBVMDDataVMP::kDirectoryCity, &id, &town), 1);
    EXPECT_EQ(datatest::Narrow(town.p), "mingdu");
    id = 4242;
    EXPECT_EQ(loader_.Command(CBVMDDataVMP::kDirectoryCity, &id, &town), 0);
    EXPECT_EQ(loader_.Command(CBVMDDataVMP::kHotCities, nullptr, &found), 1);
    EXPECT_EQ(found.GetSize(), 1);
    EXPECT_EQ(loader_.Command(CBVMDDataVMP::kSearchCities, nullptr, nullptr), 0);

    // The next start finds everything current: the version check alone, nothing put in place.
    loader_.Reset();
    server_->clearReceivedRequests();
    messages_.received.clear();
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(queue_.RunUntil([&] { return messages_.Count(4) > 0; }));
    EXPECT_EQ(Queries(), std::vector<std::string>({"vVer"}));
    EXPECT_EQ(messages_.Count(13), 0);
}

TEST_F(OfflineLoaderTest, ImportTakesOverFilesWhoseDigestMatchesAndNeverOneThatDoesNot) {
    StartSettled();
    std::string broken = datatest::TownFile();
    broken[broken.size() / 2] ^= 0x55;
    Write("import/mingdu.dat_svc", datatest::TownFile());
    Write("import/broken.dat_svc", broken);
    Write("import/notes.txt", "kept");
    messages_.received.clear();
    EXPECT_EQ(Command(CBVMDDataVMP::kTakeOverCityFiles, 1, 1), 1);
    queue_.RunPending();
    EXPECT_EQ(messages_.received, (std::vector<std::pair<int64_t, int64_t>>{{101, 2}, {102, 1}, {6, 1}}));
    EXPECT_TRUE(Read("vmp/mingdu.dat") == datatest::TownFile());
    EXPECT_FALSE(Has("import/mingdu.dat_svc"));
    EXPECT_FALSE(Has("import/broken.dat_svc"));  // failed and deleted
    EXPECT_TRUE(Has("import/notes.txt"));
    const CBVDCUserdatRecord town = City();
    EXPECT_EQ(town.local.d, kBVDCCityFinished);
    EXPECT_EQ(town.local.r, 100);
    EXPECT_EQ(town.local.s, int(datatest::TownFile().size()));
    EXPECT_EQ(town.local.v, 1);
    EXPECT_EQ(datatest::U16(town.local.n), u"明都市");
    EXPECT_EQ(Command(CBVMDDataVMP::kDownloadedSize, 0), int(datatest::TownFile().size()));

    // Without the delete flag a failing file stays where it was; nothing left is reported too.
    Write("import/broken.dat_svc", broken);
    messages_.received.clear();
    EXPECT_EQ(Command(CBVMDDataVMP::kTakeOverCityFiles, 1, 0), 0);
    EXPECT_TRUE(Has("import/broken.dat_svc"));
    std::filesystem::remove(dirs_.Path() / "import/broken.dat_svc");
    EXPECT_EQ(Command(CBVMDDataVMP::kTakeOverCityFiles, 1, 1), 0);
    queue_.RunPending();
    EXPECT_EQ(messages_.received, (std::vector<std::pair<int64_t, int64_t>>{{101, 1}, {6, 0}, {6, 0}}));
    EXPECT_EQ(City().local.d, kBVDCCityFinished);  // a failing import leaves the city alone
}

TEST_F(OfflineLoaderTest, AnInstalledCityIsServedFromItsFileWithRecordsRebuiltAndTheServerStopped) {
    StartSettled();
    Write("import/mingdu.dat_svc", datatest::TownFile());
    ASSERT_EQ(Command(CBVMDDataVMP::kTakeOverCityFiles, 1, 1), 1);
    loader_.Reset();
    std::filesystem::remove(dirs_.Path() / "vmp/DVUserdat.cfg");
    server_->stop();

    // A new run: the records come back from the city file on disk.
    CBVDCConfig config;
    ASSERT_EQ(config.Init(dirs_.Dir("cfg"), dirs_.Dir("sty"), dirs_.Dir("vmp"), dirs_.Dir("tmp")), 1);
    EXPECT_TRUE(Has("vmp/DVUserdat.cfg"));
    CBVDCUserdatRecord town;
    ASSERT_EQ(config.userdat.GetRecord(kTown, town), 1);
    EXPECT_EQ(town.local.d, kBVDCCityFinished);
    EXPECT_EQ(town.local.s, int(datatest::TownFile().size()));
    EXPECT_EQ(datatest::Narrow(town.local.p), "mingdu");

    // Its view at three levels, with an empty temporary store and no server to ask: every
    // block comes from the file. Those of the town hold data and are at hand at once; blocks
    // the file marks empty come as entities without layers.
    _tavin_vi::CVBuffer buffer;
    CBVDEMapQuery query;
    ASSERT_EQ(query.Init(dirs_.Dir("cfg"), dirs_.Dir("vmp"), dirs_.Dir("fresh-tmp"), CVString(), dirs_.Dir("import"),
                         &config, &buffer, 400, 16, 2, 2000, 64 << 20),
              1);
    for (int level : {18, 14, 12}) {
        SCOPED_TRACE(level);
        const _tavin_vi::tagQuadrangle view = datatest::ViewOf(datatest::Screen(level));
        CVArray<CBVDBID> ids;
        ASSERT_EQ(query.QueryIDs(level, &view, ids, 1, 0, nullptr), 1);
        if (level > 12) {
            EXPECT_EQ(query.IsDataReady(ids), 1);
        }
        int withLayers = 0;
        for (int i = 0; i < ids.GetSize(); ++i) {
            CBVDBEntiySet* set = nullptr;
            ASSERT_EQ(query.GetEntitySet(&ids[i], 1, &set), 1) << i;
            withLayers += set->GetEntities()[0]->GetLayerCount() > 0 ? 1 : 0;
        }
        EXPECT_GT(withLayers, ids.GetSize() / 2);
    }
    EXPECT_EQ(datatest::Narrow(query.GetDataset().GetLoader().Frame().GetName()), "mingdu");
}

#endif
