// The disk stores of the traffic, satellite and vector-map datasets, closed and opened again
// through a real map-data component (whose loaders talk to the stand-in map server on their
// own threads): a closed store commits nothing, a reopened one commits again. And the map's
// data thread commits the batch of a store that nothing uses again once it has waited its age.
#if __has_include(<map_server/MapServer.h>)

#include "framework/map/control/DatasetStores.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ControlTestSupport.h"
#include "QueryTestSupport.h"
#include "framework/data/query/BVDEQuery.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "framework/data/traffic/BVDETrafficQuery.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VComServer.h"

using namespace _tavin_framework;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

namespace {

// A started map-data component over scratch folders, its loaders aimed at the stand-in map
// server; released at the end.
class RealDataEngine {
public:
    RealDataEngine() {
        _tavin_vi::CVComServer::RegisterComponent(CVString(CBVDEQuery::kComponentName), CBVDEQuery::CreateInstance);
        IVInterface* made = nullptr;
        EXPECT_EQ(CBVDEQuery::CreateInstance(CVString(CBVDEQuery::kComponentName), &made), _tavin_vi::kVComOk);
        engine_ = static_cast<CBVDEQuery*>(made);
        started_ = server_ && engine_ &&
                   engine_->Init(dirs_.Dir("cfg"), dirs_.Dir("style"), dirs_.Dir("vmp"), dirs_.Dir("tmp"), CVString(),
                                 dirs_.Dir("import"), {1024, 768}, 2, 64 << 20, 32 << 20, 32 << 20) == 1;
    }
    ~RealDataEngine() {
        if (engine_) engine_->Release();
        CBVDBUrlComposer::SetServerHosts(savedHosts_);
    }
    RealDataEngine(const RealDataEngine&) = delete;
    RealDataEngine& operator=(const RealDataEngine&) = delete;

    bool Started() const { return started_; }
    CBVDEQuery* operator->() const { return engine_; }
    CBVDEQuery& operator*() const { return *engine_; }
    std::filesystem::path Folder(const std::string& sub) const { return dirs_.Path() / sub; }

private:
    const datatest::ScopedDataMode dataMode_;
    const tagMapServerHosts savedHosts_ = CBVDBUrlComposer::GetServerHosts();
    std::unique_ptr<map_server::MapServer> server_ = datatest::StartMapServer(1);
    datatest::ScratchDir dirs_{"datasetstores"};
    CBVDEQuery* engine_ = nullptr;
    bool started_ = false;
};

// The commits of the traffic, satellite and vector-map stores: each 1 while its store is open.
std::vector<int> StoreCommits(IVMapDataengineInterface& engine) {
    std::vector<int> results;
    for (int command : {405, 502, 303}) results.push_back(engine.Command(command, nullptr, nullptr));
    return results;
}

}  // namespace

TEST(DatasetStores, CloseAndReopenTheStoresOfTheThreeDatasets) {
    ASSERT_TRUE(datatest::QueryEngineStarted());
    const RealDataEngine engine;
    ASSERT_TRUE(engine.Started());
    EXPECT_EQ(StoreCommits(*engine), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(CloseDatasetStores(*engine), 1);
    EXPECT_EQ(StoreCommits(*engine), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(ReopenDatasetStores(*engine), 1);
    EXPECT_EQ(StoreCommits(*engine), (std::vector<int>{1, 1, 1}));
    engine->UnInit();
    // Without its datasets the component has no stores to close or open.
    EXPECT_EQ(CloseDatasetStores(*engine), 1);
    EXPECT_EQ(ReopenDatasetStores(*engine), 0);
}

namespace {

// The milliseconds every store's batch ages by while a StoreAgeClock lives.
std::atomic<uint32_t> g_storeAgeMs{1000};
uint32_t StoreAgeMs() { return g_storeAgeMs.load(); }

struct StoreAgeClock {
    StoreAgeClock() { CVDataStorage::SetClock(StoreAgeMs); }
    ~StoreAgeClock() { CVDataStorage::SetClock(nullptr); }
};

// The rows of a store's table that a connection of its own finds: what a crash would leave.
int CommittedRows(const std::filesystem::path& file, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_stmt* count = nullptr;
    int rows = -1;
    const std::string sql = "select count(*) from \"" + table + "\"";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &count, nullptr) == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

// One traffic tile with roads, saved into the store as the socket worker saves a reply: one
// change in the disk store.
int SaveOneTrafficTile(CBVIDTmpStore& store) {
    static const map_server::TrafficGenerator generator(1, 1);
    const map_server::TrafficTile tile = datatest::TownTrafficTile(generator);
    _tavin_vi::CVArray<CBVDBID> asked;
    asked.Add(datatest::TrafficTileID(tile));
    store.Package().SetRequest(asked);
    const std::string package = map_server::trafficPackage({generator.tileRecord(tile, {})});
    return store.SaveReply(reinterpret_cast<const uint8_t*>(package.data()), uint32_t(package.size()));
}

}  // namespace

// Changes, then silence: no further use of the stores. Nothing commits while the batches are
// younger than their age; past it, the data thread commits the datasets' stores on its own, and
// the settings' committer the settings.
TEST(DatasetStores, TheDataThreadCommitsWhatNothingFollowsOnceItHasWaitedItsAge) {
    const StoreAgeClock clock;
    // The stand-ins empty the registry (as the engine's first start does): the engine's parts
    // are registered again after them.
    ASSERT_TRUE(datatest::QueryEngineStarted());
    maptest::RegisterStubComponents();
    ASSERT_TRUE(datatest::QueryEngineStarted());
    datatest::MainQueue queue;
    const RealDataEngine engine;
    ASSERT_TRUE(engine.Started());
    IVInterface* made = nullptr;
    ASSERT_EQ(CVSysConfig::CreateInstance(CVString(CVSysConfig::kInterfaceName), &made), _tavin_vi::kVComOk);
    auto* settings = static_cast<IVSysConfigInterface*>(made);
    const std::filesystem::path settingsFolder = engine.Folder("settings");
    EXPECT_EQ(settings->Init(CVString((settingsFolder.string() + "/").c_str()), CVString("sysconfig"),
                             CVString("fifo"), 64, 1024, 1 << 20, CVString()),
              1);
    {
        maptest::ControlHandle control;
        control->Init(CVBundle());
        auto* standIn = dynamic_cast<maptest::FakeDataEngine*>(CMapControlShared::Get().GetDataEngine());
        ASSERT_NE(standIn, nullptr);
        standIn->datasetsOf.store(&*engine);
        control->OnResume();

        EXPECT_EQ(SaveOneTrafficTile(engine->GetTrafficQuery()->GetDataset().GetTemporaryStore()), 1);
        EXPECT_EQ(settings->SetInt(CVString("kvtime"), 7), 1);
        const std::filesystem::path traffic = engine.Folder("tmp") / "ITTempdat.sdb";
        const std::filesystem::path saved = settingsFolder / "sysconfig.sdb";
        g_storeAgeMs += CVDataStorage::kCommitAgeMs - 1;
        EXPECT_EQ(CommittedRows(traffic, "ITTempdat"), 0) << "younger than its age";
        EXPECT_EQ(CommittedRows(saved, "sysconfig"), 0) << "younger than its age";

        g_storeAgeMs += 1;
        CVDataStorage::ClockMoved();
        EXPECT_TRUE(queue.PollUntil([&] { return CommittedRows(traffic, "ITTempdat") == 1; }));
        EXPECT_TRUE(queue.PollUntil([&] { return CommittedRows(saved, "sysconfig") == 1; }));
        standIn->datasetsOf.store(nullptr);
    }
    settings->Release();
}

#endif
