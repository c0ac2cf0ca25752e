// The base-map layer: refills by reason, the entry cache, fallbacks standing in, style
// modes and satellite mode, and what its passes draw (counted GL calls in an offscreen
// frame).
#include "framework/map/basemap/GridLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "BaseMapTestSupport.h"
#include "GLCallCounter.h"
#include "GLTestSupport.h"
#include "LayerTestSupport.h"
#include "NullDataEngine.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using maptest::LayerMaker;

namespace {

constexpr uint32_t kRoad = 1003;
constexpr uint32_t kParkStyle = 2001;
constexpr uint32_t kHousingStyle = 3001;

// Units 1024 wide along a row, numbered by x; each answers an entity of a road, a park and
// (from level 18) a building while it is "held".
class FakeMapData : public maptest::NullDataEngine {
public:
    static CBVDBID Unit(int x, int level = 16, int row = 0) {
        CBVDBID id = maptest::UnitId(x * 1024, 1024, x * 1024 + 1024, 0);
        id.level = int8_t(level);
        id.flag = uint8_t(level);
        id.dataLevel = int8_t(row);
        id.index[3] = uint32_t(x);
        return id;
    }

    int QueryIDs(uint32_t, int level, const _tavin_vi::tagQuadrangle*, IdArray& out, int load, int,
                 _tavin_vi::CVRect*) override {
        loads.push_back(load);
        queriedLevel = level;
        for (int x : view) out.Add(Unit(x, level));
        return out.GetSize() > 0 ? 1 : 0;
    }
    int IsDataReady(uint32_t, IdArray& ids) override {
        ++readyChecks;
        for (int i = 0; i < ids.GetSize(); ++i)
            if (!held.count(int(ids[i].index[3]))) return 0;
        return 1;
    }
    int GetFallbackIDs(uint32_t, int, const _tavin_vi::tagQuadrangle*, IdArray&, IdArray& out) override {
        ++fallbackQueries;
        for (int x : coarse) out.Add(Unit(x, 15, 1));
        return out.GetSize() > 0 ? 1 : 0;
    }
    CBVDBEntiySet* GetEntitySet(uint32_t, const CBVDBID* ids, int count) override {
        if (count != 1) return nullptr;
        const int x = int(ids[0].index[3]);
        const bool fallback = ids[0].dataLevel == 1;
        if (fallback ? !coarse.count(x) : !held.count(x)) return nullptr;
        ++setsHandedOut;
        auto& set = sets[{x, fallback}];
        set = std::make_unique<CBVDBEntiySet>();
        auto& entity = entities[{x, fallback}];
        entity = std::make_unique<CBVDBEntiy>();
        entity->SetID(ids[0]);
        LayerMaker roads(4), parks(7), buildings(8);
        roads.Arc(kRoad, {{0, 500, 0}, {1024, 500, 0}});
        parks.Ring(kParkStyle, {{100, 100}, {400, 100}, {400, 300}});
        buildings.Ring(kHousingStyle, {{600, 600}, {700, 600}, {700, 700}, {600, 700}}, 30);
        for (auto* layer : {&parks.layer, &roads.layer, &buildings.layer}) entity->AddLayerCopy(*layer);
        set->Add(entity.get());
        return set.get();
    }

    std::vector<int> view;    // units covering the view
    std::set<int> held;       // units whose data is at hand
    std::set<int> coarse;     // coarser units standing in
    std::vector<int> loads;
    int queriedLevel = 0;
    int readyChecks = 0;
    int fallbackQueries = 0;
    int setsHandedOut = 0;

private:
    std::map<std::pair<int, bool>, std::unique_ptr<CBVDBEntiySet>> sets;
    std::map<std::pair<int, bool>, std::unique_ptr<CBVDBEntiy>> entities;
};

class GridLayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        ASSERT_TRUE(frame.Open(64, 64));
        style.Add<LineStyle>(kRoad).width = 1;
        style.Add<RegionStyle>(kParkStyle).colour = 0xFF00FF00;
        style.Add<BuildingStyle>(kHousingStyle).heightScale = 1;
        layer = _tavin_vi::VNew<CGridLayer>(V_FILE_LINE);
        IVInterface* out = nullptr;
        ASSERT_EQ(layer->QueryInterface(_tavin_vi::CVString(CGridLayer::kInterfaceName), &out), 0u);
        layer->SetStyle(&style);
        layer->SetDataEngine(&data);
        layer->SetTickClock(clock);
        layer->SetMapControl(&gate);
        layer->SetUpdateRule(6, 500);
    }
    void TearDown() override { layer->Release(); }

    // A status at level over x (in units of 1024), the view as a 4096-wide square.
    static CMapStatus At(double x, float level = 16) {
        CMapStatus s;
        s.fLevel = level;
        s.ptCenter = {x * 1024, 512};
        s.winRound = CVRect(0, 0, 64, 64);
        s.mapRound.p0 = {int32_t(x * 1024 - 2048), -2048};
        s.mapRound.p1 = {int32_t(x * 1024 - 2048), 2048};
        s.mapRound.p2 = {int32_t(x * 1024 + 2048), -2048};
        s.mapRound.p3 = {int32_t(x * 1024 + 2048), 2048};
        return s;
    }
    // A data step 100 ms after the last, then a frame that takes what it published.
    int Step(const CMapStatus& status) {
        clock.Advance(100);
        const int result = layer->UpdateData(status);
        Draw(status);
        return result;
    }
    int Draw(const CMapStatus& status) {
        frame.Clear();
        glPushMatrix();
        const int result = layer->Draw(status, 0);
        glPopMatrix();
        return result;
    }
    const CGridData& Front() const {
        return *static_cast<const CGridData*>(layer->GetDataControl().GetBuffer(CDataControl::kFront));
    }
    std::vector<int> Units(const CVArray<GridDrawLayerMan*>& entries) const {
        std::vector<int> out;
        for (int i = 0; i < entries.GetSize(); ++i) out.push_back(int(entries[i]->id.index[3]));
        return out;
    }

    maptest::PixelFrame frame;
    maptest::TableStyle style;
    FakeMapData data;
    maptest::ManualTickClock clock;
    maptest::CountingGate gate;
    CGridLayer* layer = nullptr;
};

TEST_F(GridLayerTest, APanLoadsUpToTwoUnitsAtHandAtOnceAndMoreOneAStepWithFallbacksMeanwhile) {
    // Two units missing and both at hand: loaded in the same step, no fallback asked.
    data.view = {0, 1};
    data.held = {0, 1};
    EXPECT_EQ(Step(At(0.5)), 1);
    EXPECT_EQ(Units(Front().entries), (std::vector<int>{0, 1}));
    EXPECT_EQ(data.fallbackQueries, 0);
    EXPECT_EQ(data.loads, std::vector<int>{0});

    // Three missing: the coarse unit stands in at once, then one unit a step.
    data.view = {4, 5, 6};
    data.held = {4, 5, 6};
    data.coarse = {4};
    EXPECT_EQ(Step(At(5)), 1);
    EXPECT_EQ(Front().entries.GetSize(), 0);
    EXPECT_EQ(Units(Front().fallbackEntries), std::vector<int>{4});
    EXPECT_EQ(Front().pendingIds.GetSize(), 3);
    EXPECT_EQ(data.fallbackQueries, 1);
    // The view at rest: a step with reason 0 loads one unit; while a published buffer waits
    // (16) the next loads two.
    EXPECT_EQ(Step(At(5)), 1);
    EXPECT_EQ(Front().entries.GetSize(), 1);
    clock.Advance(100);
    EXPECT_EQ(layer->UpdateData(At(5)), 1);
    EXPECT_EQ(layer->UpdateData(At(5)), 1);  // 16: two more
    Draw(At(5));
    EXPECT_EQ(Front().entries.GetSize(), 3);
    EXPECT_EQ(Front().pendingIds.GetSize(), 0);
    // Complete: the control hears that the map data is complete, and a still view with
    // nothing pending does nothing.
    EXPECT_EQ(Step(At(5)), 0);
    EXPECT_EQ(Step(At(5)), 0);
}

TEST_F(GridLayerTest, PanningBackFindsEveryEntryInTheCacheAndBuildsNothing) {
    data.view = {0, 1, 2};
    data.held = {0, 1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) Step(At(1));
    ASSERT_EQ(Front().entries.GetSize(), 3);
    const GridDrawLayerMan* first = Front().entries[0];
    data.view = {2, 3, 4};
    for (int i = 0; i < 4; ++i) Step(At(3));
    const int built = data.setsHandedOut;
    data.view = {0, 1, 2};
    EXPECT_EQ(Step(At(1)), 1);
    EXPECT_EQ(data.setsHandedOut, built);
    EXPECT_EQ(Front().entries.GetSize(), 3);
    EXPECT_EQ(Front().pendingIds.GetSize(), 0);
    bool same = false;
    for (int i = 0; i < Front().entries.GetSize(); ++i) same = same || Front().entries[i] == first;
    EXPECT_TRUE(same);
    EXPECT_EQ(layer->GetCacheSize(), 5);
}

TEST_F(GridLayerTest, TheCacheHoldsTwiceTheViewAndNeverEvictsWhatABufferHolds) {
    struct Case {
        int tiles;
        uint32_t capacity;
    };
    for (const Case c : {Case{30, 60}, Case{10, 40}}) {
        SCOPED_TRACE(c.tiles);
        data.view.clear();
        for (int x = 0; x < c.tiles; ++x) data.view.push_back(100 * c.tiles + x);
        Step(At(100.0 * c.tiles));
        EXPECT_EQ(layer->GetCacheCapacity(), c.capacity);
    }
    // Three views of 15 units one after the other: the cache keeps 40 entries, dropping the
    // oldest that no buffer holds; every entry on screen stays.
    for (int first : {0, 100, 200}) {
        data.view.clear();
        for (int x = first; x < first + 15; ++x) data.view.push_back(x), data.held.insert(x);
        for (int i = 0; i < 40 && (i < 2 || Front().pendingIds.GetSize() > 0); ++i) Step(At(first + 7));
        ASSERT_EQ(Front().entries.GetSize(), 15);
    }
    EXPECT_EQ(layer->GetCacheCapacity(), 40u);
    EXPECT_EQ(layer->GetCacheSize(), 40);
    for (int i = 0; i < Front().entries.GetSize(); ++i) EXPECT_GT(Front().entries[i]->uses, 0);
}

TEST_F(GridLayerTest, CoarserUnitsStandInAtTheViewsLevelAndAreCachedForIt) {
    data.view = {7, 8, 9};
    data.coarse = {7};
    Step(At(8, 17.4f));
    ASSERT_EQ(Front().fallbackEntries.GetSize(), 1);
    const GridDrawLayerMan& standIn = *Front().fallbackEntries[0];
    EXPECT_EQ(standIn.id.spare, 17);
    EXPECT_EQ(data.queriedLevel, 17);
    // At another level the same coarse unit is built again for it.
    const int built = data.setsHandedOut;
    Step(At(8, 16.4f));
    EXPECT_EQ(data.setsHandedOut, built + 1);
    // Half away from zero.
    Step(At(8, 16.5f));
    EXPECT_EQ(data.queriedLevel, 17);
}

TEST_F(GridLayerTest, FlagsPickStyleModesAndSatelliteModeReloadsOnlyOnAChange) {
    struct Case {
        uint32_t flag, vector, satellite;
    };
    for (const Case c : {Case{1, 0, 2}, Case{2, 6, 8}, Case{3, 9, 11}}) {
        SCOPED_TRACE(c.flag);
        layer->SetSatelliteMode(0, 1);
        layer->SetFlag(c.flag);
        EXPECT_EQ(layer->GetStyleMode(), c.vector);
        layer->SetSatelliteMode(1, 0);
        EXPECT_EQ(layer->GetStyleMode(), c.satellite);
    }
    layer->SetFlag(7);
    EXPECT_EQ(layer->GetStyleMode(), 11u);  // other flags leave it
    EXPECT_EQ(layer->GetFlag(), 7u);

    layer->SetSatelliteMode(0, 1);
    layer->SetFlag(1);
    data.view = {0};
    data.held = {0};
    Step(At(0));
    ASSERT_EQ(layer->GetCacheSize(), 1);
    layer->SetSatelliteMode(0, 1);  // the same mode: nothing reloads
    EXPECT_EQ(layer->GetCacheSize(), 1);
    layer->SetSatelliteMode(1, 0);
    EXPECT_EQ(layer->GetDataType(), kBVDataTypeSatelliteRoads);
    EXPECT_EQ(layer->GetStyleMode(), 2u);
    EXPECT_EQ(layer->GetCacheSize(), 0);
    EXPECT_EQ(layer->GetUpdateState(), CBaseLayer::kForcedReload);
}

// What the passes draw, counted: with vectors, the region, the thin road and the tile
// background; without, only the background; buildings from rounded level 18 unless the
// flag is 2 or 3.
TEST_F(GridLayerTest, PassesDrawWhatTheModeShows) {
    data.view = {0};
    data.held = {0};
    Step(At(0, 18));
    ASSERT_EQ(Front().entries.GetSize(), 1);
    struct Case {
        const char* what;
        float level;
        uint32_t flag;
        int satellite;
        uint64_t drawCalls;
    };
    // Background 1, region 1, thin line 1; buildings: walls, roof, outline twice (depth, colour).
    const Case cases[] = {{"level 18", 18, 1, 0, 3 + 6},
                          {"rounded to 18", 17.6f, 1, 0, 3 + 6},
                          {"level 17", 17.4f, 1, 0, 3},
                          {"flag 2", 18, 2, 0, 3},
                          {"flag 3", 18, 3, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer->SetFlag(c.flag);
        glcount::Reset();
        Draw(At(0, c.level));
        EXPECT_EQ(glcount::Read().drawCalls, c.drawCalls);
    }
    // The line alternates its phase every round, so each frame starts with casings again.
    for (int i = 0; i < Front().entries[0]->objects.GetSize(); ++i)
        EXPECT_EQ(Front().entries[0]->objects[i]->drawPhase, GridDrawObj::kPhaseCasings);
}

TEST_F(GridLayerTest, NewBuildingsRiseFromTwoFifthsToFullHeightWithin300ms) {
    data.view = {0};
    data.held = {0};
    Step(At(0, 18));
    GridDrawLayerMan& entry = *Front().entries[0];
    EXPECT_FLOAT_EQ(entry.rise, 0.4f);  // its first frame
    clock.Advance(150);
    Draw(At(0, 18));
    EXPECT_FLOAT_EQ(entry.rise, 0.7f);
    clock.Advance(150);
    Draw(At(0, 18));
    EXPECT_FLOAT_EQ(entry.rise, 1.0f);
}

TEST_F(GridLayerTest, MissingUnitsShowTheGridAndPublishedDataAsksForAFrame) {
    data.view = {0, 1, 2};
    Step(At(1));
    EXPECT_GT(gate.published, 0);
    EXPECT_EQ(Front().pendingIds.GetSize(), 3);
    // Without the control's grid texture nothing is drawn for them.
    layer->MarkForUpdate();
    clock.Advance(100);
    layer->UpdateData(At(1));
    glcount::Reset();
    EXPECT_EQ(layer->GetDataControl().IsReady(), 1u);
    EXPECT_EQ(Draw(At(1)), 0);
    EXPECT_EQ(glcount::Read().drawCalls, 0u);
    layer->SetShow(0);
    EXPECT_EQ(Draw(At(1)), 0);
}

// A server out of reach leaves units missing: the still view asks for no frame (each would show
// the same), and the map data is asked for the missing units again a second after the view came
// to rest, then at doubling spans, so they come in when the server does, without a pan.
TEST_F(GridLayerTest, WhileUnitsStayMissingNoFrameIsAskedForAndTheyAreAskedForAgainAtDoublingSpans) {
    data.view = {0, 1, 2};
    EXPECT_EQ(Step(At(1)), 1);   // the new view
    const auto downloads = [&] { return std::count(data.loads.begin(), data.loads.end(), 1); };
    std::vector<uint32_t> askedAt;
    int framesAsked = 0;
    for (int step = 0; step < 80; ++step) {
        const auto before = downloads();
        framesAsked += Step(At(1)) != 0;
        if (downloads() > before) askedAt.push_back(clock.Now());
    }
    ASSERT_EQ(askedAt.size(), 4u);   // the rest's reload and three retries in eight seconds
    EXPECT_EQ(framesAsked, 1);       // the rest's reload alone publishes
    EXPECT_EQ(askedAt[1] - askedAt[0], 1000u);
    EXPECT_EQ(askedAt[2] - askedAt[1], 2000u);
    EXPECT_EQ(askedAt[3] - askedAt[2], 4000u);

    // The server answers: the map data's notice marks the layer and the units come in.
    data.held = {0, 1, 2};
    layer->MarkForUpdate();
    for (int step = 0; step < 5 && Front().pendingIds.GetSize() > 0; ++step) Step(At(1));
    EXPECT_EQ(Units(Front().entries), (std::vector<int>{0, 1, 2}));
}

}  // namespace
