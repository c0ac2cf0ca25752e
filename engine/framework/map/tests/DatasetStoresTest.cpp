// The disk stores of the traffic, satellite and vector-map datasets, closed and opened again
// through a real map-data component (whose loaders talk to the stand-in map server on their
// own threads): a closed store commits nothing, a reopened one commits again.
#if __has_include(<map_server/MapServer.h>)

#include "framework/map/control/DatasetStores.h"

#include <gtest/gtest.h>

#include "QueryTestSupport.h"
#include "framework/data/query/BVDEQuery.h"
#include "vi/vos/VComServer.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

// The commits of the traffic, satellite and vector-map stores: each 1 while its store is open.
std::vector<int> StoreCommits(IVMapDataengineInterface& engine) {
    std::vector<int> results;
    for (int command : {405, 502, 303}) results.push_back(engine.Command(command, nullptr, nullptr));
    return results;
}

}  // namespace

TEST(DatasetStores, CloseAndReopenTheStoresOfTheThreeDatasets) {
    ASSERT_TRUE(datatest::QueryEngineStarted());
    const datatest::ScopedDataMode dataMode;
    const _tavin_framework::tagMapServerHosts saved = CBVDBUrlComposer::GetServerHosts();
    auto server = datatest::StartMapServer(1);
    ASSERT_TRUE(server);
    _tavin_vi::CVComServer::RegisterComponent(CVString(CBVDEQuery::kComponentName), CBVDEQuery::CreateInstance);
    IVInterface* made = nullptr;
    ASSERT_EQ(CBVDEQuery::CreateInstance(CVString(CBVDEQuery::kComponentName), &made), _tavin_vi::kVComOk);
    auto* engine = static_cast<CBVDEQuery*>(made);
    {
        datatest::ScratchDir dirs("datasetstores");
        ASSERT_EQ(engine->Init(dirs.Dir("cfg"), dirs.Dir("style"), dirs.Dir("vmp"), dirs.Dir("tmp"), CVString(),
                               dirs.Dir("import"), {1024, 768}, 2, 64 << 20, 32 << 20, 32 << 20),
                  1);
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
    engine->Release();
    CBVDBUrlComposer::SetServerHosts(saved);
}

#endif
