// The query component: one instance through the registry, Init's sizing and refusals, routing
// by data type, and the command table with its -1 cases.
#if __has_include(<map_server/MapServer.h>)

#include "framework/data/query/BVDEQuery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "QueryTestSupport.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/query/BVDEMapQuery.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;

namespace {

// One reference to the component, made through the registry.
class Component {
public:
    // Registers the factory, then creates the instance by name. A failure is recorded, and query_
    // then stays null.
    Component() {
        _tavin_vi::CVComServer::RegisterComponent(CVString(CBVDEQuery::kComponentName), CBVDEQuery::CreateInstance);
        IVInterface* out = nullptr;
        EXPECT_EQ(_tavin_vi::CVComServer::CreateInstance(CVString(CBVDEQuery::kComponentName),
                                                         CVString(CBVDEQuery::kComponentName), &out),
                  _tavin_vi::kVComOk);
        // The registry returns an IVInterface*, and the cast assumes it is a CBVDEQuery.
        query_ = static_cast<CBVDEQuery*>(out);
    }
    // Gives back the one reference the registry handed out.
    ~Component() {
        if (query_) query_->Release();
    }
    // A copy would release the same reference twice.
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    CBVDEQuery* operator->() const { return query_; }
    CBVDEQuery* get() const { return query_; }

private:
    CBVDEQuery* query_ = nullptr;
};

class QueryComponentTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(datatest::QueryEngineStarted()); }

    int Init(Component& query, _tavin_vi::CVSize size, const std::string& past = "") {
        // An empty past name becomes an empty CVString, so no past store folder is passed.
        return query->Init(dirs_.Dir("cfg"), dirs_.Dir("style"), dirs_.Dir("vmp"), dirs_.Dir("tmp"),
                           past.empty() ? CVString() : dirs_.Dir(past), dirs_.Dir("import"), size, 2, 64 << 20,
                           32 << 20, 32 << 20);
    }

    datatest::ScratchDir dirs_{"querycomponent"};
    // Held for the whole test and undone when the fixture is destroyed.
    datatest::ScopedDataMode dataMode_;
};

}  // namespace

TEST_F(QueryComponentTest, OneInstanceSharedThroughTheRegistry) {
    Component first, second;
    ASSERT_NE(first.get(), nullptr);
    // Two creations return the same object.
    EXPECT_EQ(first.get(), second.get());
    IVInterface* out = nullptr;
    const int before = first->AddRef();
    EXPECT_EQ(first->QueryInterface(CVString("tavin_map_vmapdata_control"), &out), _tavin_vi::kVComNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(first->QueryInterface(CVString(CBVDEQuery::kComponentName), nullptr), _tavin_vi::kVComNoInterface);
    // Release returns the count after the AddRef, minus one. So the refused QueryInterface calls
    // took no reference.
    EXPECT_EQ(first->Release(), before - 1);  // the refused queries added nothing
    // A name other than the component's is refused.
    EXPECT_EQ(CBVDEQuery::CreateInstance(CVString("tavin_map_other"), &out), _tavin_vi::kVComNoInterface);
}

TEST_F(QueryComponentTest, InitSizesTheCachesFromTheViewAndRefusesMissingParts) {
    Component query;
    struct Case {
        int cx, cy, capacity;
    };
    // Init runs again on the same instance with each view size. The expected capacity follows from
    // that size.
    for (const Case c : {Case{1024, 768, 144}, Case{200, 255, 16}, Case{1300, 200, 196}}) {
        SCOPED_TRACE(c.cx);
        ASSERT_EQ(Init(query, {c.cx, c.cy}), 1);  // an empty tmpPast is fine
        ASSERT_NE(query->GetMapQuery(), nullptr);
        EXPECT_EQ(query->GetMapQuery()->GetDataset().GetCacheCapacity(), c.capacity);
        EXPECT_NE(query->GetTrafficQuery(), nullptr);
        EXPECT_NE(query->GetSatelliteQuery(), nullptr);
        EXPECT_NE(query->GetHeatmapQuery(), nullptr);
    }
    // Init leaves a version file in cfg.
    EXPECT_TRUE(std::filesystem::exists(dirs_.Path() / "cfg" / "DVVersion.cfg"));

    // Refused before anything is touched: what ran stays.
    EXPECT_EQ(Init(query, {0, 768}), 0);
    EXPECT_NE(query->GetMapQuery(), nullptr);
    // An empty cfg path is refused in the same way.
    EXPECT_EQ(query->Init(CVString(), dirs_.Dir("style"), dirs_.Dir("vmp"), dirs_.Dir("tmp"), CVString(),
                          dirs_.Dir("import"), {1024, 768}, 1, 1, 1, 1),
              0);
    query->UnInit();
    EXPECT_EQ(query->GetMapQuery(), nullptr);
    // After UnInit no handler is left, so any command answers -1.
    EXPECT_EQ(query->Command(300, nullptr, nullptr), -1);  // no handler left

    // A part that cannot start undoes the others: the store cannot open in a file.
    std::ofstream(dirs_.Path() / "tmpfile") << "x";
    // A plain file stands where the temporary store's folder should be. The store cannot open, and
    // Init undoes the parts it had already started.
    EXPECT_EQ(query->Init(dirs_.Dir("cfg"), dirs_.Dir("style"), dirs_.Dir("vmp"),
                          CVString((dirs_.Path() / "tmpfile").string().c_str()) + "/", CVString(), dirs_.Dir("import"),
                          {1024, 768}, 1, 1, 1, 1),
              0);
    EXPECT_EQ(query->GetMapQuery(), nullptr);
    EXPECT_EQ(query->GetTrafficQuery(), nullptr);
}

TEST(QueryCommandTable, RoutesEveryIdOfTheTableAndNoOther) {
    using R = BVDECommandRoute;
    struct Range {
        int first, last;
        R route;
    };
    const Range table[] = {
        {90, 99, R::kNone},         {100, 101, R::kVectorMap},  {102, 102, R::kTrafficThenVector},
        {103, 107, R::kConfig},     {108, 108, R::kVectorMap},  {109, 111, R::kConfig},
        {112, 114, R::kNone},       {115, 116, R::kConfig},     {117, 199, R::kNone},
        {200, 212, R::kVectorMap},  {213, 214, R::kTrafficThenVector}, {215, 216, R::kVectorMap},
        {217, 299, R::kNone},       {300, 303, R::kVectorMap},  {304, 399, R::kNone},
        {400, 402, R::kTraffic},    {403, 403, R::kNone},       {404, 405, R::kTraffic},
        {406, 499, R::kNone},       {500, 502, R::kSatellite},  {503, 799, R::kNone},
        {800, 803, R::kHeatmap},    {804, 900, R::kNone},
    };
    // Every id from 90 to 900 is checked against its range, so a gap in the table shows up as a
    // failure.
    for (const Range& range : table)
        for (int id = range.first; id <= range.last; ++id) EXPECT_EQ(BVDECommandRouteOf(id), range.route) << id;
    // A negative id has no route.
    EXPECT_EQ(BVDECommandRouteOf(-1), R::kNone);
}

TEST_F(QueryComponentTest, CommandsReachTheirHandlersAndOthersAnswerMinusOne) {
    Component query;
    ASSERT_EQ(Init(query, {640, 1136}), 1);
    // Read mode 1 goes to the temporary store through command 300.
    int32_t readMode = 1;
    CBVDCDirectory* directory = nullptr;
    // A null pointer with a length of 0.
    tagBVDCDataBlockParam emptyBlock{nullptr, 0};
    struct Case {
        int id;
        void* param;
        void* out;
        int result;
    };
    const Case cases[] = {
        {99, nullptr, nullptr, -1},   {112, nullptr, nullptr, -1}, {113, nullptr, nullptr, -1},
        {114, nullptr, nullptr, -1},  {117, nullptr, nullptr, -1}, {403, nullptr, nullptr, -1},
        {217, nullptr, nullptr, -1},  {304, nullptr, nullptr, -1}, {503, nullptr, nullptr, -1},
        {300, &readMode, nullptr, 1},  // the temporary store's read mode
        {303, nullptr, nullptr, 1},    // its commit
        {302, nullptr, nullptr, 1},    // cleared
        {109, nullptr, &directory, 1}, // the configuration store hands out its directory
        {111, &emptyBlock, nullptr, 0},  // a block of no bytes is refused by the store
        {100, nullptr, nullptr, 0},    // the loader: nowhere to put the cities
        {102, nullptr, nullptr, 0},    {213, nullptr, nullptr, 0}, {216, nullptr, nullptr, 1},
        {405, nullptr, nullptr, 1},    // the traffic disk store's commit
        {501, nullptr, nullptr, 1},    {801, nullptr, nullptr, 1},  // tile stores cleared
        {803, nullptr, nullptr, 0},
    };
    // Each id gets its own failure message.
    for (const Case& c : cases) EXPECT_EQ(query->Command(c.id, c.param, c.out), c.result) << c.id;
    // The size is only checked to be above 0, since the exact byte count is not fixed here.
    EXPECT_GT(query->Command(400, nullptr, nullptr), 0);  // the traffic disk store's size
    EXPECT_NE(directory, nullptr);
}

TEST_F(QueryComponentTest, QueriesRouteByDataType) {
    auto server = datatest::StartMapServer(1);
    ASSERT_TRUE(server);
    datatest::MainQueue queue;
    Component query;
    ASSERT_EQ(Init(query, {1024, 768}), 1);
    // A 2048-unit square around the town, with top above bottom.
    const CVRect rect(datatest::kTownX - 1024, datatest::kTownY + 1024, datatest::kTownX + 1024,
                      datatest::kTownY - 1024);
    const _tavin_vi::tagQuadrangle view = datatest::ViewOf(rect);
    CVArray<CBVDBID> ids, other;
    // Data type 7 is routed nowhere.
    EXPECT_EQ(query->QueryIDs(7, 18, &view, ids, 1, 0, nullptr), 0);
    // A null view makes no ids.
    EXPECT_EQ(query->QueryIDs(kBVDataTypeVectorMap, 18, nullptr, ids, 1, 0, nullptr), 0);
    ASSERT_EQ(query->QueryIDs(kBVDataTypeVectorMap, 18, &view, ids, 1, 0, nullptr), 1);
    EXPECT_EQ(ids.GetSize(), 4);
    EXPECT_EQ(query->QueryIDs(kBVDataTypeVectorMap, 18, &view, ids, 1, 0, nullptr), 0);  // out not empty
    ASSERT_EQ(query->QueryIDs(kBVDataTypeSatelliteRoads, 18, &view, other, 0, 0, nullptr), 1);
    // The satellite tiles (once the loader's update check brought the city directory, which
    // says where there is imagery), then the vector blocks appended.
    ASSERT_GE(other.GetSize(), 4);
    // Whatever comes before the four vector blocks is satellite tiles.
    const int tiles = other.GetSize() - 4;
    for (int i = 0; i < other.GetSize(); ++i)
        EXPECT_EQ(other[i].dataType, i < tiles ? uint32_t(kBVDataTypeSatellite) : ids[i - tiles].dataType) << i;
    // Runs the main queue until the vector blocks are ready.
    ASSERT_TRUE(queue.RunUntil([&] { return query->IsDataReady(kBVDataTypeVectorMap, ids) == 1; }));
    CVArray<CBVDBID> empty;
    // An empty list counts as ready.
    EXPECT_EQ(query->IsDataReady(kBVDataTypeVectorMap, empty), 1);
    // Vector ids asked for as traffic are not ready.
    EXPECT_EQ(query->IsDataReady(kBVDataTypeTraffic, ids), 0);

    CBVDBEntiySet* all = query->GetEntitySet(kBVDataTypeVectorMap, ids.GetData(), 1);
    ASSERT_NE(all, nullptr);
    CBVDBEntiySet* roads = query->GetEntitySet(kBVDataTypeSatelliteRoads, ids.GetData(), 1);
    ASSERT_NE(roads, nullptr);
    CBVDBEntiy& road = *roads->GetEntities()[0];
    ASSERT_GT(road.GetLayerCount(), 1);
    // Layer 0 is of type 9 and holds no sets. Every later layer is of type 4 or 12.
    EXPECT_EQ(road.GetLayer(0)->GetLayerType(), 9u);
    EXPECT_EQ(road.GetLayer(0)->GetSetCount(), 0);
    for (int l = 1; l < road.GetLayerCount(); ++l) {
        const uint32_t type = road.GetLayer(l)->GetLayerType();
        EXPECT_TRUE(type == 4 || type == 12) << type;
    }
    CBVDBID satellite = ids[0];
    satellite.dataType = kBVDataTypeSatellite;
    // A satellite id has no road entities.
    EXPECT_EQ(query->GetEntitySet(kBVDataTypeSatelliteRoads, &satellite, 1), nullptr);
    EXPECT_EQ(query->GetEntitySet(kBVDataTypeTraffic, ids.GetData(), 1), nullptr);
    // A count of 0 gives no set.
    EXPECT_EQ(query->GetEntitySet(kBVDataTypeVectorMap, ids.GetData(), 0), nullptr);

    // Labels of the view: kinds 0, 1 and 16; roads over imagery only 1 and 16.
    EXPECT_NE(query->GetLabelEntitySet(kBVDataTypeVectorMap, 18, &view, kBVLabelAll), nullptr);
    EXPECT_NE(query->GetLabelEntitySet(kBVDataTypeVectorMap, 18, &view, kBVLabelLines), nullptr);
    EXPECT_NE(query->GetLabelEntitySet(kBVDataTypeSatelliteRoads, 18, &view, kBVLabelPoints), nullptr);
    // Roads over imagery refuse kBVLabelAll.
    EXPECT_EQ(query->GetLabelEntitySet(kBVDataTypeSatelliteRoads, 18, &view, kBVLabelAll), nullptr);
    EXPECT_EQ(query->GetLabelEntitySet(kBVDataTypeVectorMap, 18, &view, 2), nullptr);
    // Neither kind 2 nor -1 is accepted.
    EXPECT_EQ(query->GetLabelEntitySet(kBVDataTypeVectorMap, 18, &view, -1), nullptr);
    CBVDBEntiySet* events = query->GetLabelEntitySet(kBVDataTypeTraffic, 18, &view, kBVLabelTrafficEvents);
    ASSERT_NE(events, nullptr);  // no city's events asked yet: an empty set
    EXPECT_EQ(events->GetEntities().GetSize(), 0);

    // Fallbacks: the vector map's own; for roads over imagery only satellite tiles are looked
    // for: none are asked for here, so none are found.
    CVArray<CBVDBID> fallbacks;
    EXPECT_EQ(query->GetFallbackIDs(kBVDataTypeSatelliteRoads, 18, &view, ids, fallbacks), 1);
    // No satellite tiles were asked for, so there is no fallback.
    EXPECT_EQ(fallbacks.GetSize(), 0);
    EXPECT_EQ(query->GetFallbackIDs(kBVDataTypeSatelliteRoads, 18, &view, empty, fallbacks), 1);
    // Traffic has no fallback query.
    EXPECT_EQ(query->QueryFallbackIDs(kBVDataTypeTraffic, 18, &view, fallbacks), 0);
    // The vector blocks are held by now, so their fallback query succeeds.
    EXPECT_EQ(query->GetFallbackIDs(kBVDataTypeVectorMap, 18, &view, ids, fallbacks), 1);  // held now
}

#endif
