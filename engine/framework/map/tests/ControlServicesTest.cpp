// The map control's satellite and heat-map switches, the commands it forwards to the
// map-data component, the view-bound submission and the usage report's address.
#include "framework/map/control/MapControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "ControlTestSupport.h"

using namespace _tavin_framework;
using namespace maptest;
using Sent = std::vector<std::vector<int32_t>>;  // each: command id, then its numbers

namespace {

// How many numbers a forwarded command carries.
int NumbersOf(int id) {
    static const std::set<int> pairs{213, 214, 210};
    static const std::set<int> singles{102, 202, 204, 205, 206, 207, 209, 215};
    return pairs.count(id) ? 2 : singles.count(id) ? 1 : 0;
}

class ControlServicesTest : public testing::Test {
protected:
    void SetUp() override {
        engine = static_cast<FakeDataEngine*>(CMapControlShared::Get().GetDataEngine());
        ASSERT_NE(engine, nullptr);
        engine->onCommand = [this](int id, void* param, void* out) {
            std::vector<int32_t> entry{id};
            for (int i = 0; param && i < NumbersOf(id); ++i) entry.push_back(static_cast<int32_t*>(param)[i]);
            sent.push_back(entry);
            return answer ? answer(id, param, out) : 1;
        };
    }
    void TearDown() override { engine->onCommand = nullptr; }

    StubRegistry registry;
    ControlHandle control;
    FakeDataEngine* engine = nullptr;
    Sent sent;
    std::function<int(int, void*, void*)> answer;
};

TEST_F(ControlServicesTest, OfflineAndStoreOperationsSendTheirCommands) {
    struct Case {
        const char* what;
        std::function<int(CVMapControl&)> call;
        Sent expected;
        int result;
    };
    const Case cases[] = {
        {"add cities", [](CVMapControl& c) { return c.AddOfflineCities(7); }, {{202, 7}}, 1},
        {"report interval", [](CVMapControl& c) { return c.SetOfflineReportInterval(500); }, {{215, 500}}, 1},
        {"start one", [](CVMapControl& c) { return c.StartOfflineDownload(7, 0, 2); }, {{204, 7}}, 1},
        {"start by kind", [](CVMapControl& c) { return c.StartOfflineDownload(7, 1, 2); }, {{213, 2, 7}}, 1},
        {"pause one", [](CVMapControl& c) { return c.PauseOfflineDownload(7, 0, 2); }, {{206, 7}}, 1},
        {"pause by kind", [](CVMapControl& c) { return c.PauseOfflineDownload(7, 1, 2); }, {{214, 2, 7}}, 1},
        {"update one", [](CVMapControl& c) { return c.UpdateOfflineCity(7, 0); }, {{205, 7}}, 1},
        {"update by kind", [](CVMapControl& c) { return c.UpdateOfflineCity(7, 1); }, {{213, 1, 7}}, 1},
        {"remove one", [](CVMapControl& c) { return c.RemoveOfflineCity(7, 0); }, {{207, 7}}, 1},
        {"remove all", [](CVMapControl& c) { return c.RemoveOfflineCity(7, 1); }, {{209, 7}}, 1},
        {"import", [](CVMapControl& c) { return c.ImportOfflineFiles(1, 0); }, {{210, 1, 0}}, 1},
        {"traffic city", [](CVMapControl& c) { return c.SelectTrafficCity(131); }, {{102, 131}}, 1},
        {"clear map", [](CVMapControl& c) { return c.ClearDatasetCache(1); }, {{302}}, 1},
        {"clear satellite", [](CVMapControl& c) { return c.ClearDatasetCache(2); }, {{501}}, 1},
        {"clear traffic", [](CVMapControl& c) { return c.ClearDatasetCache(3); }, {{401}}, 1},
        {"clear heat map", [](CVMapControl& c) { return c.ClearDatasetCache(6); }, {{801}}, 1},
        {"clear unknown", [](CVMapControl& c) { return c.ClearDatasetCache(4); }, {}, 1},
        {"size of satellite", [](CVMapControl& c) { return c.GetDatasetCacheSize(2); }, {{500}}, 1},
        {"size of unknown", [](CVMapControl& c) { return c.GetDatasetCacheSize(4); }, {}, 0},
        {"commit all", [](CVMapControl& c) { return c.DatasetCommandAll(); }, {{303}, {502}, {405}, {802}}, 1},
    };
    for (const Case& c : cases) {
        sent.clear();
        EXPECT_EQ(c.call(*control.get()), c.result) << c.what;
        EXPECT_EQ(sent, c.expected) << c.what;
    }
}

TEST_F(ControlServicesTest, ResultsFollowTheCommandsWhereTheyCount) {
    answer = [](int id, void*, void*) { return id == 405 ? 4 : id == 802 ? 1 : id == 400 ? 12345 : 0; };
    EXPECT_EQ(control->DatasetCommandAll(), 5);  // the OR of the commits
    EXPECT_EQ(control->GetDatasetCacheSize(3), 12345);
    EXPECT_EQ(control->SetOfflineReportInterval(500), 0);  // only an answer of 1 counts
    EXPECT_EQ(control->AddOfflineCities(7), 1);            // whatever the command said
    answer = [](int, void*, void*) { return 0; };
    EXPECT_EQ(control->DatasetCommandAll(), 0);
}

TEST_F(ControlServicesTest, TheSatelliteSwitchSetsTheLimitsBelowLevel21Only) {
    MapStatusLimits wide;
    wide.maxLevel = 22;
    control->SetMapStatusLimits(wide);
    CMapStatus high = StatusAt(0, 0, 100, 100, 21);
    control->SetMapStatus(high, 0, 0);
    ASSERT_EQ(control->GetMapStatus().fLevel, 21.0f);
    control->ShowSatelliteMap(1, 1);
    EXPECT_EQ(control->GetMapStatusLimits().maxLevel, 22);  // unchanged

    CMapStatus city = StatusAt(0, 0, 100, 100, 20.4f);  // rounds to 20
    control->SetMapStatus(city, 0, 0);
    const LayerHandle map = control->AddLayer(nullptr, 0, 0, CVString("map"));
    control->ShowSatelliteMap(1, 1);
    EXPECT_EQ(control->GetMapStatusLimits().maxLevel, 20);
    EXPECT_EQ(control->GetMapStatusLimits().minLevel, 3);
    EXPECT_EQ(StubOf(map)->GetUpdateState(), CBaseLayer::kForcedReload);
    control->ShowSatelliteMap(0, 1);  // back to the limits of the limit mode (1: 3-19)
    EXPECT_EQ(control->GetMapStatusLimits().maxLevel, 19);
}

TEST_F(ControlServicesTest, TheHeatMapSwitchChangesTypeAndClearsOnlyOnANewType) {
    MessageLog log({39});
    control->ShowHeatMap(1, 5, nullptr);  // no heat-map layer: nothing
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(log.Drain().empty());

    const LayerHandle heat = control->AddLayer(nullptr, 0, 0, CVString("heatmap"));
    log.Drain();
    std::vector<uint32_t> types;
    std::vector<const CVString*> users;
    answer = [&](int id, void* param, void* out) {
        if (id == 803) {
            types.push_back(*static_cast<uint32_t*>(param));
            users.push_back(*static_cast<const CVString* const*>(out));
        }
        return 0;
    };
    const CVString user("u1");
    control->ShowHeatMap(1, 5, &user);
    EXPECT_EQ(StubOf(heat)->IsShown(), 1u);
    EXPECT_EQ(StubOf(heat)->clears, 1);
    EXPECT_EQ(log.Drain().size(), 1u);
    control->ShowHeatMap(1, 5, nullptr);
    EXPECT_EQ(StubOf(heat)->clears, 1);  // same type: tiles kept
    control->ShowHeatMap(0, 6, nullptr);  // off: no type change
    EXPECT_EQ(StubOf(heat)->IsShown(), 0u);
    control->ShowHeatMap(1, 6, nullptr);
    EXPECT_EQ(StubOf(heat)->clears, 2);
    EXPECT_EQ(types, (std::vector<uint32_t>{5, 5, 6}));
    EXPECT_EQ(users, (std::vector<const CVString*>{&user, nullptr, nullptr}));
}

TEST_F(ControlServicesTest, TheViewBoundGoesWithTheCallersKeysToTheCityTest) {
    CMapStatus status = StatusAt(1000, 2000, 100, 100);
    status.mapRound = {{900, 2100}, {1100, 2100}, {1150, 1900}, {850, 1900}};
    control->SetMapStatus(status, 0, 0);
    const CVRect bound = control->GetMapStatus().mapRound.GetBoundRect();
    CVBundle handed;
    answer = [&](int id, void* param, void*) {
        if (id == 116) handed = *static_cast<CVBundle*>(param);
        return id == 116 ? 1 : 0;
    };
    CVBundle params;
    params.SetInt(CVString("type"), 3);
    EXPECT_EQ(control->SubmitViewBound(params), 1);
    EXPECT_EQ(handed.GetInt(CVString("type")), 3);
    EXPECT_EQ(handed.GetInt(CVString("left")), bound.left);
    EXPECT_EQ(handed.GetInt(CVString("top")), bound.top);
    EXPECT_EQ(handed.GetInt(CVString("right")), bound.right);
    EXPECT_EQ(handed.GetInt(CVString("bottom")), bound.bottom);
    EXPECT_FALSE(params.ContainsKey(CVString("left")));  // the caller's bundle is left alone
}

TEST(UsageReport, NoHostNoReport) {
    CVString url("unchanged");
    EXPECT_FALSE(CVMapControl::UsageReportUrl(CVString(), nullptr, url));
    EXPECT_EQ(url.Compare("unchanged"), 0);
}

}  // namespace
