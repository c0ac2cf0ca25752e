// The map control's satellite and heat-map switches, the commands it forwards to the
// map-data component, the record bundles made from its answers, the current city, the
// dataset stores, the view-bound submission and the usage report's address.
#include "framework/map/control/MapControl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "framework/data/config/BVDCDirectory.h"
#include "framework/data/offline/BVDCUserdatRecord.h"
#include "framework/map/control/DatasetStores.h"

using namespace _tavin_framework;
using namespace maptest;
using _tavin_vi::CVArray;
using _tavin_vi::CVBundle;
using Sent = std::vector<std::vector<int32_t>>;  // each: command id, then its numbers

namespace {

// How many numbers a forwarded command carries.
int NumbersOf(int id) {
    // The recorder copies this many 32-bit numbers from a command's parameter. Ids not listed are
    // recorded alone.
    static const std::set<int> pairs{213, 214, 210};
    static const std::set<int> singles{102, 202, 204, 205, 206, 207, 209, 215};
    return pairs.count(id) ? 2 : singles.count(id) ? 1 : 0;
}

class ControlServicesTest : public testing::Test {
protected:
    // Every command reaching the shared data engine is recorded with its numbers. The reply comes
    // from answer when one is set and is 1 otherwise.
    void SetUp() override {
        engine = static_cast<FakeDataEngine*>(CMapControlShared::Get().GetDataEngine());
        ASSERT_NE(engine, nullptr);
        engine->onCommand = [this](int id, void* param, void* out) {
            std::vector<int32_t> entry{id};
            // A null parameter records only the id.
            for (int i = 0; param && i < NumbersOf(id); ++i) entry.push_back(static_cast<int32_t*>(param)[i]);
            sent.push_back(entry);
            return answer ? answer(id, param, out) : 1;
        };
    }
    // The engine is shared across tests, so the hook must not outlive this fixture's sent and
    // answer.
    void TearDown() override { engine->onCommand = nullptr; }

    StubRegistry registry;
    ControlHandle control;
    FakeDataEngine* engine = nullptr;
    Sent sent;
    // Left empty, every command answers 1; tests set it to shape replies per command id.
    std::function<int(int, void*, void*)> answer;
};

// The second argument picks between a per-city command and a by-kind command. By-kind commands
// carry the kind before the city id, as in {213, 2, 7}. An unknown dataset (4) sends nothing, yet
// clearing reports 1 while the size query reports 0.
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
        // Cleared per case so each compares only the commands its own call sent.
        sent.clear();
        EXPECT_EQ(c.call(*control.get()), c.result) << c.what;
        EXPECT_EQ(sent, c.expected) << c.what;
    }
}

TEST_F(ControlServicesTest, ResultsFollowTheCommandsWhereTheyCount) {
    // Commits answer 0, 0, 4 and 1, so the OR is 5. The cache-size query of dataset 3 returns
    // command 400's raw reply.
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
    // A layer named "map" gives the switch a layer to mark for forced reload.
    const LayerHandle map = control->AddLayer(nullptr, 0, 0, CVString("map"));
    control->ShowSatelliteMap(1, 1);
    EXPECT_EQ(control->GetMapStatusLimits().maxLevel, 20);
    EXPECT_EQ(control->GetMapStatusLimits().minLevel, 3);
    EXPECT_EQ(StubOf(map)->GetUpdateState(), CBaseLayer::kForcedReload);
    control->ShowSatelliteMap(0, 1);  // back to the limits of the limit mode (1: 3-19)
    EXPECT_EQ(control->GetMapStatusLimits().maxLevel, 19);
}

TEST_F(ControlServicesTest, TheHeatMapSwitchChangesTypeAndClearsOnlyOnANewType) {
    // The log collects only messages with the listed id.
    MessageLog log({39});
    control->ShowHeatMap(1, 5, nullptr);  // no heat-map layer: nothing
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(log.Drain().empty());

    const LayerHandle heat = control->AddLayer(nullptr, 0, 0, CVString("heatmap"));
    log.Drain();
    std::vector<uint32_t> types;
    std::vector<const CVString*> users;
    // Command 803 is read as a type number in the parameter and a pointer to the user text in the
    // output slot.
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
    // A type is sent on each switch-on (5, 5, 6) and none on switch-off. The user pointer is
    // passed only when the caller gives one.
    EXPECT_EQ(types, (std::vector<uint32_t>{5, 5, 6}));
    EXPECT_EQ(users, (std::vector<const CVString*>{&user, nullptr, nullptr}));
}

TEST_F(ControlServicesTest, TheViewBoundGoesWithTheCallersKeysToTheCityTest) {
    CMapStatus status = StatusAt(1000, 2000, 100, 100);
    status.mapRound = {{900, 2100}, {1100, 2100}, {1150, 1900}, {850, 1900}};
    control->SetMapStatus(status, 0, 0);
    // The expected edges are taken from the control's own status after setting, not worked out by
    // hand.
    const CVRect bound = control->GetMapStatus().mapRound.GetBoundRect();
    CVBundle handed;
    answer = [&](int id, void* param, void*) {
        // The bundle is copied here because the control's handed object need not outlive the call.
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

// The integer and text values of a bundle's keys, as text, for comparing whole records.
std::string KeysOf(const CVBundle& bundle, const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& key : keys) {
        const CVString name(key.c_str());
        if (!bundle.ContainsKey(name)) {
            out += key + "=<none> ";
        } else if (const CVString* text = bundle.GetString(name)) {
            out += key + "=" + Narrow(*text) + " ";
        } else {
            out += key + "=" + std::to_string(bundle.GetInt(name)) + " ";
        }
    }
    return out;
}

// The list and single-record views differ only in dataset/svr_size against ver/headchar.
const std::vector<std::string> kOfflineListKeys = {"id",     "status", "up",  "name", "size", "x",       "y",
                                                   "dataset", "pinyin", "ratio", "cty", "lev",  "svr_size"};
const std::vector<std::string> kOfflineCityKeys = {"id",     "status", "up",  "name", "size", "x",       "y",
                                                   "ver",    "pinyin", "ratio", "cty", "lev",  "headchar"};

// The server element starts as a copy of the local one with only its size changed to 4096, so size
// and svr_size differ in the bundles. The state argument shows up as "status".
CBVDCUserdatRecord OfflineCity(int id, const char* name, const char* stem, int state) {
    CBVDCUserdatRecord record;
    CBVDCUserdatElement& local = record.local;
    local.i = id;
    local.n = CVString(name);
    local.p = CVString(stem);
    local.h = CVString("h");
    local.l = 12;
    local.x = 3000;
    local.y = 4000;
    local.v = 7;
    local.s = 2048;
    local.r = 40;
    local.u = 1;
    local.d = state;
    record.server = local;
    record.server.s = 4096;
    return record;
}

// A directory file in a folder of its own: a country (class 0, the national record 1), a
// province (class 1, which no level asks for) with two cities (class 2), the first without
// real-time traffic, and a city of its own.
class DirectoryFolder {
public:
    // The folder name joins the process id and a per-process serial, so folders never collide
    // within a run. Load takes the folder path with a trailing slash and must report 1.
    DirectoryFolder() {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("ctlservices-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(path_);
        // Arguments after the stem are level class, left, bottom, right, top and the traffic
        // value. Only West has a traffic value other than 0 or 1, and Harbour's bounds run 9000 to
        // 10000.
        const std::string east = City(3101, "East", "east", 2, 0, 0, 1000, 1000, 0);
        const std::string west = City(3102, "West", "west", 2, 0, 0, 1000, 1000, 3);
        const std::string province = City(31, "Shore", "shore", 1, 0, 0, 5000, 5000, 1, ",\"c\":[" + east + "," + west + "]");
        const std::string harbour = City(289, "Harbour", "harbour", 2, 9000, 9000, 10000, 10000, 1);
        const std::string country = City(1, "Country", "quanguo", 0, -100000, -100000, 100000, 100000, 0);
        std::ofstream(path_ / "DVDirectory.cfg")
            << "{\"fver\":1,\"dver\":2,\"cities\":[" + country + "," + province + "," + harbour + "]}";
        EXPECT_EQ(directory.Load(CVString((path_.string() + "/").c_str())), 1);
    }
    ~DirectoryFolder() { std::filesystem::remove_all(path_); }

    CBVDCDirectory directory;

private:
    static std::string City(int id, const std::string& name, const std::string& stem, int levelClass, int left,
                            int bottom, int right, int top, int its, const std::string& children = "") {
        // The level is 5 for class 0 and 12 otherwise, and the size is id*10 (Harbour: 2890). The
        // dom field is 1 only for id 289. Children are spliced in as a raw "c" array.
        return "{\"i\":" + std::to_string(id) + ",\"n\":\"" + name + "\",\"p\":\"" + stem +
               "\",\"h\":\"x\",\"l\":" + std::to_string(levelClass == 0 ? 5 : 12) +
               ",\"x\":0,\"y\":0,\"v\":1,\"s\":" + std::to_string(id * 10) + ",\"bl\":" + std::to_string(left) +
               ",\"bt\":" + std::to_string(top) + ",\"br\":" + std::to_string(right) +
               ",\"bb\":" + std::to_string(bottom) + ",\"its\":" + std::to_string(its) +
               ",\"dom\":" + std::to_string(id == 289 ? 1 : 0) + ",\"cl\":" + std::to_string(levelClass) + children +
               "}";
    }

    std::filesystem::path path_;
};

TEST_F(ControlServicesTest, OfflineRecordsBecomeBundlesOfTheDevicesSide) {
    // Command 200 lists two records, and command 201 answers only for city 131, with a different
    // state.
    answer = [](int id, void* param, void* out) {
        if (id == 200) {
            auto& records = *static_cast<CVArray<CBVDCUserdatRecord>*>(out);
            records.Add(OfflineCity(1, "Country", "quanguo", 4));
            records.Add(OfflineCity(131, "Mingdu", "mingdu", 1));
            return 1;
        }
        if (id == 201 && *static_cast<int32_t*>(param) == 131) {
            *static_cast<CBVDCUserdatRecord*>(out) = OfflineCity(131, "Mingdu", "mingdu", 3);
            return 1;
        }
        return 0;
    };
    CVBundle list;
    ASSERT_EQ(control->GetOfflineRecords(list), 1);
    const auto* records = list.GetBundleArray(CVString("records"));
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->GetSize(), 2);
    EXPECT_EQ(KeysOf(records->GetAt(0), kOfflineListKeys),
              "id=1 status=4 up=1 name=Country size=2048 x=3000 y=4000 dataset=1 pinyin=quanguo ratio=40 cty=0 "
              "lev=12 svr_size=4096 ");
    EXPECT_EQ(records->GetAt(1).GetInt(CVString("cty")), 2);
    EXPECT_EQ(records->GetAt(1).GetInt(CVString("status")), 1);

    CVBundle one;
    one.SetInt(CVString("caller"), 5);
    ASSERT_EQ(control->GetOfflineRecord(131, one), 1);
    EXPECT_EQ(KeysOf(one, kOfflineCityKeys),
              "id=131 status=3 up=1 name=Mingdu size=2048 x=3000 y=4000 ver=7 pinyin=mingdu ratio=40 cty=2 lev=12 "
              "headchar=h ");
    EXPECT_EQ(one.GetInt(CVString("caller")), 5);  // the caller's keys stay

    CVBundle unknown;
    // An unknown city returns 0 and leaves the bundle without record keys.
    EXPECT_EQ(control->GetOfflineRecord(99, unknown), 0);
    EXPECT_FALSE(unknown.ContainsKey(CVString("id")));

    // Command 200 succeeds but adds no records, so an empty records array is still made.
    answer = [](int id, void*, void*) { return id == 200 ? 1 : -1; };  // no cities
    CVBundle empty;
    ASSERT_EQ(control->GetOfflineRecords(empty), 1);
    ASSERT_NE(empty.GetBundleArray(CVString("records")), nullptr);
    EXPECT_EQ(empty.GetBundleArray(CVString("records"))->GetSize(), 0);
    answer = [](int, void*, void*) { return -1; };  // no vector-map dataset
    CVBundle none;
    EXPECT_EQ(control->GetOfflineRecords(none), 0);
    EXPECT_FALSE(none.ContainsKey(CVString("records")));
}

TEST_F(ControlServicesTest, DirectoryCitiesBecomeBundlesAndATree) {
    DirectoryFolder folder;
    CVString searched("unset");
    // Command 101 hands out every directory record, and command 100 searches with the text in its
    // parameter.
    answer = [&](int id, void* param, void* out) {
        auto& records = *static_cast<CVArray<CBVDCDirectoryRecord>*>(out);
        if (id == 101) return folder.directory.GetRecords(records) > 0 ? 1 : 0;
        if (id != 100) return -1;
        searched = *static_cast<CVString*>(param);
        folder.directory.Search(searched, records);
        return 1;
    };
    CVBundle offered;
    ASSERT_EQ(control->GetDownloadableCities(offered), 1);
    const auto* cities = offered.GetBundleArray(CVString("cities"));
    ASSERT_NE(cities, nullptr);
    ASSERT_EQ(cities->GetSize(), 3);
    const std::vector<std::string> listKeys = {"id", "name", "size", "dataset", "cty", "pinyin", "child"};
    EXPECT_EQ(KeysOf(cities->GetAt(0), listKeys),
              "id=1 name=Country size=10 dataset=1 cty=0 pinyin=<none> child=<none> ");
    // The flat list has neither pinyin nor child, even for the province with cities.
    EXPECT_EQ(KeysOf(cities->GetAt(1), listKeys), "id=31 name=Shore size=310 dataset=17 cty=1 pinyin=<none> child=<none> ");
    EXPECT_EQ(KeysOf(cities->GetAt(2), listKeys),
              "id=289 name=Harbour size=2890 dataset=273 cty=2 pinyin=<none> child=<none> ");

    CVBundle tree;
    ASSERT_EQ(control->GetCityTree(CVString(), tree), 1);
    // An empty search text is still passed to command 100 and yields the three top entries.
    EXPECT_TRUE(searched.IsEmpty());
    const auto* top = tree.GetBundleArray(CVString("cities"));
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->GetSize(), 3);
    EXPECT_EQ(top->GetAt(1).GetString(CVString("pinyin"))->Compare("shore"), 0);
    const auto* children = top->GetAt(1).GetBundleArray(CVString("child"));
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->GetSize(), 2);
    EXPECT_EQ(KeysOf(children->GetAt(1), listKeys), "id=3102 name=West size=31020 dataset=17 cty=2 pinyin=west child=<none> ");
    EXPECT_FALSE(top->GetAt(2).ContainsKey(CVString("child")));  // a city has none

    CVBundle found;
    ASSERT_EQ(control->GetCityTree(CVString("wes"), found), 1);
    ASSERT_EQ(found.GetBundleArray(CVString("cities"))->GetSize(), 1);
    EXPECT_EQ(found.GetBundleArray(CVString("cities"))->GetAt(0).GetInt(CVString("id")), 3102);
    CVBundle nothing;
    // A search with no match still succeeds, with an empty cities array.
    ASSERT_EQ(control->GetCityTree(CVString("zzz"), nothing), 1);
    EXPECT_EQ(nothing.GetBundleArray(CVString("cities"))->GetSize(), 0);
}

TEST_F(ControlServicesTest, TheCurrentCityIsTheDirectorysRecordAroundTheCentre) {
    DirectoryFolder folder;
    int asked = 0;
    // Command 109 hands out a pointer to the directory itself, and the control reads cities from
    // it.
    answer = [&](int id, void*, void* out) {
        if (id != 109) return -1;
        ++asked;
        *static_cast<CBVDCDirectory**>(out) = &folder.directory;
        return 1;
    };
    struct Case {
        const char* type;  // null: no "querytype"
        double x, y;
        float level;
        int result, code;
        const char* name;
        int cityLevel;  // -1: no "level"
    };
    MapStatusLimits wide;
    wide.maxLevel = 22;
    // Raising the maximum level lets the level-21 case actually be set.
    control->SetMapStatusLimits(wide);
    const Case cases[] = {
        {"map", 700, 700, 14, 1, 3101, "East", 12},       // the first city of the province
        {"map", 700, 700, 9, 1, 1, "Country", 5},         // coarse levels: the country
        {"its", 700, 700, 14, 1, 3102, "West", -1},       // the first city with real-time traffic
        {"its", 9500, 9500, 14, 1, 289, "Harbour", -1},
        {"sat", 9500, 9500, 16, 1, 289, "Harbour", -1},
        {"map", 10400, 10400, 14, 1, 289, "Harbour", 12}, // the square reaches 500 units out
        {"map", 10600, 10600, 14, 0, 0, nullptr, -1},     // outside every city
        {"map", 700, 700, 21, 0, 0, nullptr, -1},         // a level the directory has no class for
        {"its", 700, 700, 5, 0, 0, nullptr, -1},          // no traffic below level 6
        {"road", 700, 700, 14, 0, 0, nullptr, -1},
        {nullptr, 700, 700, 14, 0, 0, nullptr, -1},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.type ? c.type : "<none>") + " at " + std::to_string(int(c.x)) +
                                 " level " + std::to_string(int(c.level));
        CMapStatus status = StatusAt(c.x, c.y, 100, 100, c.level);
        control->SetMapStatus(status, 0, 0);
        CVBundle io;
        if (c.type) io.SetString(CVString("querytype"), CVString(c.type));
        EXPECT_EQ(control->GetCurrentCity(io), c.result) << what;
        // rst is 0 on success and -1 otherwise, and code is present only on success.
        EXPECT_EQ(io.GetInt(CVString("rst")), c.result ? 0 : -1) << what;
        EXPECT_EQ(io.ContainsKey(CVString("code")), c.result == 1) << what;
        if (!c.result) continue;
        EXPECT_EQ(io.GetInt(CVString("code")), c.code) << what;
        EXPECT_EQ(io.GetString(CVString("name"))->Compare(c.name), 0) << what;
        // Only the "map" cases with a found city carry a level key.
        EXPECT_EQ(io.ContainsKey(CVString("level")), c.cityLevel >= 0) << what;
        if (c.cityLevel >= 0) {
            EXPECT_EQ(io.GetInt(CVString("level")), c.cityLevel) << what;
        }
    }
    // Shows that the cities came through command 109.
    EXPECT_GT(asked, 0);
}

TEST_F(ControlServicesTest, DatasetStoresNeedTheQueryObjects) {
    // The stand-in component has no query objects: closing is still done, nothing reopens.
    EXPECT_EQ(control->CloseDatasetStores(), 1);
    EXPECT_EQ(control->ReopenDatasetStores(), 0);
    // Neither call sends a command through the hook.
    EXPECT_TRUE(sent.empty());
}

TEST(UsageReport, NoHostNoReport) {
    CVString url("unchanged");
    // Without a host no address is made, and the output text keeps its old value.
    EXPECT_FALSE(CVMapControl::UsageReportUrl(CVString(), nullptr, url));
    EXPECT_EQ(url.Compare("unchanged"), 0);
}

}  // namespace
