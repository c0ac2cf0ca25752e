// The city directory and the hot-city list: reading the record tree, lookups by id, text and
// view, and taking a download over.
#include "framework/data/config/BVDCDirectory.h"

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;
using configtest::ScratchFolder;

namespace {

// A record object; extra members are appended as given ("c" children among them).
std::string Record(int id, const std::string& name, const std::string& p, const std::string& h, int cl,
                   const std::string& bounds, int its = 0, int dom = 0, const std::string& extra = "") {
    // Builds one record as JSON text, with "l", "x", "y", "v" and "s" fixed at 5, 1, 2, 3 and 4.
    // The bounds string is spliced in as it stands, and extra goes just before the closing brace,
    // so extra must begin with a comma. For example, Record(1311, "Beihai", "beihai", "bh", 2,
    // Bounds(0, 100, 50, 0)) gives
    // {"i":1311,"n":"Beihai",...,"bl":0,"bt":100,"br":50,"bb":0,"its":0,"dom":0,"cl":2}.
    return "{\"i\":" + std::to_string(id) + ",\"n\":\"" + name + "\",\"p\":\"" + p + "\",\"h\":\"" + h +
           "\",\"l\":5,\"x\":1,\"y\":2,\"v\":3,\"s\":4," + bounds + ",\"its\":" + std::to_string(its) +
           ",\"dom\":" + std::to_string(dom) + ",\"cl\":" + std::to_string(cl) + extra + "}";
}

// Emits the keys in left, top, right, bottom order with no braces around them. Every case here
// gives top above bottom, as in Bounds(0, 100, 100, 0).
std::string Bounds(int l, int t, int r, int b) {
    return "\"bl\":" + std::to_string(l) + ",\"bt\":" + std::to_string(t) + ",\"br\":" + std::to_string(r) +
           ",\"bb\":" + std::to_string(b);
}

// Joins the city list under "cities" with fver and dver. The defaults of 1 and 9 are what
// ReadsTheRecordTree expects back from GetFileVersion and GetDataVersion.
std::string File(const std::string& cities, int fver = 1, int dver = 9) {
    return "{\"fver\":" + std::to_string(fver) + ",\"dver\":" + std::to_string(dver) + ",\"cities\":[" + cities + "]}";
}

// A country (class 0) over two provinces' worth of cities (class 2), one of them with a
// district below it.
std::string Country() {
    // A leaf with its and dom at 0. The town's "c" list holds it, two levels below the country.
    const std::string district = Record(1311, "Beihai", "beihai", "bh", 2, Bounds(0, 100, 50, 0));
    // The town has its 3 and dom 1. HasTraffic and HasSatellite answer 1 for it, while the harbour
    // (its 2) gets 0.
    const std::string town = Record(131, "Mingdu", "mingdu", "md", 2, Bounds(0, 100, 100, 0), 3, 1,
                                    ",\"vbak\":7,\"c\":[" + district + "]");
    // The harbour's bounds, 1000..1100 on both axes, are far from the town's. The harbour
    // rectangle used later therefore falls inside this record only.
    const std::string harbour = Record(289, "Gangkou", "gangkou", "gk", 2, Bounds(1000, 1100, 1100, 1000), 2, 0);
    // Class 1 sits between the country (0) and the cities (2). QueryRecords never returns it in
    // the cases below.
    const std::string province = Record(20, "Jiangnan", "jiangnan", "jn", 1, Bounds(0, 1100, 1100, 0), 0, 0,
                                        ",\"c\":[" + town + "," + harbour + "]");
    // The country is the only top-level record in this file. Its bounds of -5000..5000 cover the
    // town and harbour rectangles but not the far one at 9000.
    return Record(1, "Quanguo", "quanguo", "qg", 0, Bounds(-5000, 5000, 5000, -5000), 0, 0, ",\"c\":[" + province + "]");
}

// Keeps array order, so comparing against an expected vector also checks the order of the results.
std::vector<int> Ids(const CVArray<CBVDCDirectoryRecord>& records) {
    std::vector<int> ids;
    for (int k = 0; k < records.GetSize(); ++k) ids.push_back(records[k].id);
    return ids;
}

// Each test gets a new scratch folder and a new directory object. Nothing loaded or written in one
// test reaches another.
class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(datatest::EngineStarted()); }
    // Writes the text as DVDirectory.cfg and loads the folder through its engine path, which ends
    // in "/". The result is Load's own return value.
    int Load(const std::string& text) {
        configtest::WriteFile(dir_.File("DVDirectory.cfg"), text);
        return directory_.Load(dir_.Engine());
    }
    ScratchFolder dir_;
    CBVDCDirectory directory_;
};

}  // namespace

TEST_F(DirectoryTest, ReadsTheRecordTree) {
    ASSERT_EQ(Load(File(Country())), 1);
    EXPECT_EQ(directory_.GetFileVersion(), 1u);
    EXPECT_EQ(directory_.GetDataVersion(), 9u);
    CBVDCDirectoryRecord town;
    // 131 sits two levels below the top record, so FindById has to look through children, not only
    // at the top level.
    ASSERT_EQ(directory_.FindById(131, town), 1);
    EXPECT_EQ(datatest::Narrow(town.name), "Mingdu");
    EXPECT_EQ(datatest::Narrow(town.p), "mingdu");
    EXPECT_EQ(std::vector<int>({town.bounds.left, town.bounds.top, town.bounds.right, town.bounds.bottom}),
              std::vector<int>({0, 100, 100, 0}));
    EXPECT_EQ(town.its, 3);
    EXPECT_EQ(town.vbak, 7);
    // Record never writes "vlab", so the 0 read back is what a missing optional key leaves.
    EXPECT_EQ(town.vlab, 0);  // optional
    ASSERT_EQ(town.children.GetSize(), 1);
    EXPECT_EQ(town.children[0]->id, 1311);
    CBVDCDirectoryRecord missing;
    EXPECT_EQ(directory_.FindById(4242, missing), 0);

    // A leaf is a record without children. For the town that is only the district, 1311.
    CVArray<const CBVDCDirectoryRecord*> leaves;
    EXPECT_EQ(CBVDCDirectoryRecord::CollectLeaves(&town, &leaves), 1);
    ASSERT_EQ(leaves.GetSize(), 1);
    EXPECT_EQ(leaves[0]->id, 1311);
    // With no output array, CollectLeaves returns 0 even though the town has a leaf.
    EXPECT_EQ(CBVDCDirectoryRecord::CollectLeaves(&town, nullptr), 0);
}

// noName lacks "n", and textId gives "i" as a string. badChild's "c" array holds noName and a bare
// number. The only record expected back is 9, and it has no children.
TEST_F(DirectoryTest, ARecordMissingARequiredKeyIsDroppedAlone) {
    const std::string noName = R"({"i":7,"p":"x","h":"x","l":0,"x":0,"y":0,"v":0,"s":0,"bl":0,"bt":0,"br":0,"bb":0,"its":0,"dom":0,"cl":2})";
    const std::string textId = R"({"i":"8","n":"a","p":"x","h":"x","l":0,"x":0,"y":0,"v":0,"s":0,"bl":0,"bt":0,"br":0,"bb":0,"its":0,"dom":0,"cl":2})";
    const std::string badChild = Record(9, "parent", "p9", "h9", 2, Bounds(0, 1, 1, 0), 0, 0, ",\"c\":[" + noName + ",5]");
    // Dropping bad records does not fail the load: the result is still 1.
    ASSERT_EQ(Load(File(noName + "," + textId + "," + badChild)), 1);
    CVArray<CBVDCDirectoryRecord> records;
    ASSERT_EQ(directory_.GetRecords(records), 1);
    EXPECT_EQ(records[0].id, 9);
    EXPECT_EQ(records[0].children.GetSize(), 0);
}

// Each case is a load failure. "kept" says whether the file should still be on disk afterwards:
// parseable but wrong files stay, while the one-byte and empty files are expected to be gone.
TEST_F(DirectoryTest, BadFilesLoadNothing) {
    struct Case {
        const char* what;
        std::string text;
        int result;
        bool kept;
    };
    const Case cases[] = {
        {"fver 2", File(Country(), 2), 0, true},
        {"not JSON", "{\"fver\":1,", 0, true},
        {"an array", "[1,2]", 0, true},
        {"cities not an array", R"({"fver":1,"dver":1,"cities":{}})", 0, true},
        {"no dver", R"({"fver":1,"cities":[]})", 0, true},
        {"one byte", "{", 0, false},
        {"empty", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(c.text), c.result);
        CVArray<CBVDCDirectoryRecord> records;
        // After a failed load, GetRecords finds nothing, whatever the file held.
        EXPECT_EQ(directory_.GetRecords(records), 0);
        EXPECT_EQ(dir_.Has("DVDirectory.cfg"), c.kept);
    }
    // No file at all is an empty directory, and no failure.
    EXPECT_EQ(directory_.Load(dir_.Engine()), 1);
}

// Wraps a leaf (1000) in 39 parents, so the outermost record is 1039 at depth 1. The record at
// depth d has id 1040 - d.
TEST_F(DirectoryTest, NestingIsCutAtAFixedDepth) {
    std::string nested = Record(1000, "leaf", "l", "l", 2, Bounds(0, 1, 1, 0));
    for (int depth = 1; depth < 40; ++depth)
        nested = Record(1000 + depth, "n", "n", "n", 1, Bounds(0, 1, 1, 0), 0, 0, ",\"c\":[" + nested + "]");
    ASSERT_EQ(Load(File(nested)), 1);
    CBVDCDirectoryRecord found;
    // If kMaxDepth is m, records 1039 down to 1040 - m stay. The next one down, 1039 - m, and
    // everything below it are not found.
    EXPECT_EQ(directory_.FindById(1039, found), 1);
    EXPECT_EQ(directory_.FindById(1039 - (CBVDCDirectoryRecord::kMaxDepth - 1), found), 1);
    EXPECT_EQ(directory_.FindById(1039 - CBVDCDirectoryRecord::kMaxDepth, found), 0);
}

TEST_F(DirectoryTest, SearchMatchesNamesInitialsAndStemPrefixes) {
    // Adds a second top-level record, 300, after the country. Both come back, in file order, for
    // the empty key.
    ASSERT_EQ(Load(File(Country() + "," + Record(300, "Haibin", "haibin", "hb", 2, Bounds(0, 1, 1, 0)))), 1);
    struct Case {
        const char* key;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"mingdu", {131}},     // a prefix of p; the matching parent hides its district
        {"MINGDU", {131}},     // keys are lowered first
        {"ingdu", {131}},      // inside the name
        {"bei", {1311}},       // a prefix of the district's p ("Beihai" holds "Bei", not "bei")
        {"hai", {1311, 300}},  // inside "Beihai"; a prefix of "haibin"
        {"qg", {1}},           // the country's h: nothing below it is searched
        {"", {1, 300}},        // every top-level record
        {"zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CVArray<CBVDCDirectoryRecord> results;
        // Search's return value goes unchecked here. Only the ids that come back, and their order,
        // are compared.
        directory_.Search(CVString(c.key), results);
        EXPECT_EQ(Ids(results), c.ids);
    }
    // The copy of a matched parent carries its children.
    CVArray<CBVDCDirectoryRecord> results;
    directory_.Search(CVString("mingdu"), results);
    ASSERT_EQ(results.GetSize(), 1);
    EXPECT_EQ(results[0].children.GetSize(), 1);
}

TEST_F(DirectoryTest, ARepeatedSearchKeyReusesItsResultsUntilTheListChanges) {
    ASSERT_EQ(Load(File(Country())), 1);
    CVArray<CBVDCDirectoryRecord> first, again;
    // The first search for "gang" matches the harbour's p. The next call uses the same key once
    // lowered.
    EXPECT_EQ(directory_.Search(CVString("gang"), first), 1);
    EXPECT_EQ(directory_.Search(CVString("GANG"), again), 1);  // the same key once lowered
    EXPECT_EQ(Ids(again), std::vector<int>{289});
    // A new list forgets the key: the same search finds the new record.
    ASSERT_EQ(Load(File(Record(290, "Gangcheng", "gangcheng", "gc", 2, Bounds(0, 1, 1, 0)))), 1);
    EXPECT_EQ(directory_.Search(CVString("gang"), again), 1);
    EXPECT_EQ(Ids(again), std::vector<int>{290});
}

TEST_F(DirectoryTest, QueryRecordsPicksTheLevelsClassInsideTheView) {
    ASSERT_EQ(Load(File(Country())), 1);
    // Each rectangle is given as left, top, right, bottom, with top above bottom as in the bounds.
    // "town" lies inside the town's 0..100 box, "sea" lies inside the country alone, and "far"
    // lies outside every record.
    const CVRect town(10, 90, 20, 80), sea(3000, 3100, 3100, 3000), far(9000, 9100, 9100, 9000);
    struct Case {
        int type, level;
        CVRect rect;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {1, 10, town, {1}},          // coarse class up to the threshold
        {1, 11, town, {131}},        // fine class above it; the district below is not visited
        {1, 11, sea, {}},
        {1, 10, far, {}},            // the country does not reach: its branch ends there
        {16, 9, town, {1}},          {16, 10, town, {131}},  {16, 5, town, {}},  // traffic from level 6
        {256, 13, town, {1}},        {256, 14, town, {131}}, {256, 21, town, {}},
        {0x100000, 11, town, {131}}, {2, 11, town, {}},      {1, 2, town, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.level));
        CVArray<CBVDCDirectoryRecord> out;
        // QueryRecords returns 1 only when it found at least one record, and 0 for an empty
        // result.
        EXPECT_EQ(directory_.QueryRecords(c.type, c.level, &c.rect, out), c.ids.empty() ? 0 : 1);
        EXPECT_EQ(Ids(out), c.ids);
    }
    CVArray<CBVDCDirectoryRecord> out;
    // A null view rectangle gives 0, not every record.
    EXPECT_EQ(directory_.QueryRecords(1, 11, nullptr, out), 0);
}

TEST_F(DirectoryTest, TrafficAndSatelliteFollowTheRecordsOfTheView) {
    ASSERT_EQ(Load(File(Country())), 1);
    // This rectangle lies inside the harbour's 1000..1100 box and outside the town's.
    const CVRect town(10, 90, 20, 80), harbour(1010, 1090, 1020, 1080);
    EXPECT_EQ(directory_.HasTraffic(12, &town), 1);      // its 3: bit 0
    EXPECT_EQ(directory_.HasTraffic(12, &harbour), 0);   // its 2: events only
    EXPECT_EQ(directory_.HasTraffic(8, &town), 0);       // the country offers none
    EXPECT_EQ(directory_.HasSatellite(14, &town), 1);
    EXPECT_EQ(directory_.HasSatellite(14, &harbour), 0);
    // A null rectangle gives 0 here too.
    EXPECT_EQ(directory_.HasSatellite(14, nullptr), 0);
}

TEST_F(DirectoryTest, TakeOverReplacesTheFileOnlyWithAValidDownload) {
    ASSERT_EQ(Load(File(Country())), 1);
    // Another format stays beside the unchanged current file.
    configtest::WriteFile(dir_.File("DVDirectory.cfg_svc"), File(Record(5, "x", "x", "x", 2, Bounds(0, 1, 1, 0)), 2));
    EXPECT_EQ(directory_.TakeOver(), 0);
    EXPECT_TRUE(dir_.Has("DVDirectory.cfg_svc"));
    CBVDCDirectoryRecord found;
    EXPECT_EQ(directory_.FindById(131, found), 1);
    // An empty download is deleted.
    configtest::WriteFile(dir_.File("DVDirectory.cfg_svc"), "");
    EXPECT_EQ(directory_.TakeOver(), 0);
    EXPECT_FALSE(dir_.Has("DVDirectory.cfg_svc"));
    // A valid one replaces the file and is read.
    const std::string next = File(Record(5, "x", "x", "x", 2, Bounds(0, 1, 1, 0)), 1, 10);
    // A valid download with dver 10 replaces the file byte for byte. It is then loaded, so the
    // country's records are gone.
    configtest::WriteFile(dir_.File("DVDirectory.cfg_svc"), next);
    EXPECT_EQ(directory_.TakeOver(), 1);
    EXPECT_FALSE(dir_.Has("DVDirectory.cfg_svc"));
    EXPECT_EQ(configtest::ReadFile(dir_.File("DVDirectory.cfg")), next);
    EXPECT_EQ(directory_.GetDataVersion(), 10u);
    EXPECT_EQ(directory_.FindById(131, found), 0);
    EXPECT_EQ(directory_.FindById(5, found), 1);
    // Nothing to take over is success.
    EXPECT_EQ(directory_.TakeOver(), 1);
}

TEST_F(DirectoryTest, MissionsAskWithTheDataVersionHeld) {
    // The mission URLs are only checked after the client-parameter cache has been registered.
    ASSERT_TRUE(datatest::CommonParamsRegistered());
    ASSERT_EQ(Load(File(Country(), 1, 42)), 1);
    CBVDBMission mission;
    ASSERT_EQ(directory_.MakeMission(mission), 1);
    EXPECT_EQ(mission.type, 2u);
    EXPECT_EQ(datatest::Narrow(mission.fileName), "DVDirectory");
    // The URL carries the held data version (42) as v and the file version (1) as fv. Only that
    // substring is checked, not the rest of the URL.
    EXPECT_NE(datatest::Narrow(mission.url).find("?qt=vFile&c=cityidx&v=42&fv=1"), std::string::npos);

    CBVDCHotcity hot;
    // The hot-city list reads the same record format from DVHotcity.cfg. Its dver of 3 comes back
    // as v=3 in its mission.
    configtest::WriteFile(dir_.File("DVHotcity.cfg"), File(Record(131, "Mingdu", "mingdu", "md", 2, Bounds(0, 1, 1, 0)), 1, 3));
    ASSERT_EQ(hot.Load(dir_.Engine()), 1);
    ASSERT_EQ(hot.MakeMission(mission), 1);
    EXPECT_EQ(mission.type, 3u);
    EXPECT_EQ(datatest::Narrow(mission.fileName), "DVHotcity");
    EXPECT_NE(datatest::Narrow(mission.url).find("?qt=vFile&c=hotcity&v=3&fv=1"), std::string::npos);
    CVArray<CBVDCDirectoryRecord> records;
    EXPECT_EQ(hot.GetRecords(records), 1);
}
