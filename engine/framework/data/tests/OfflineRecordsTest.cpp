// The offline city records: DVUserdat.cfg rebuilt from the city files on disk, read back
// with its damaged records dropped, its text (names that need escaping, records of another
// format), the city files covering a view, sizes, update information and the downloads.
#if __has_include(<map_server/CityFile.h>)

#include "framework/data/offline/BVDCUserdat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "ConfigTestSupport.h"
#include "map_server/CityFile.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;
using configtest::ScratchFolder;
namespace ms = map_server;

namespace {

// Built on first use and shared by every test, so the town's file bytes and its bounds stay the
// same from test to test.
const ms::CityGenerator& City() {
    static const ms::CityGenerator city(1, 1);
    return city;
}

// Written once from the generator. Tests that alter it take a copy, as Edited does, so this string
// itself is never changed.
const std::string& TownFile() {
    static const std::string file = ms::writeCityFile(City());
    return file;
}

// The town's file carrying another header value at offset, with a check text that fits.
std::string Edited(std::string file, size_t at, uint32_t value) {
    // Writes the four bytes from configtest::U32 over those at offset at. The tests use offset 52
    // for the city id and offset 56 for the format. Edited(TownFile(), 52, 201), for example,
    // gives a town file that names city 201.
    file.replace(at, 4, configtest::U32(value));
    // The sampled digest is taken again after the edit, so the edited file still checks out.
    const std::string digest = ms::sampledMd5Hex(file);
    // The 32-character hex digest goes over the file's first 32 bytes.
    return file.replace(0, 32, digest);
}

// The country with the town (131) and four cities below it, all with ASCII names (the file is
// read as code page 936).
std::string DirectoryText() {
    std::string cities;
    // The stems match the file names the tests write, such as "mingdu.dat". Every leaf carries v
    // 9, so a record that ends with version 1 shows that the file's version was used.
    const std::pair<int, const char*> leaves[] = {{131, "mingdu"}, {201, "gangkou"}, {202, "acheng"}, {211, "k"}};
    for (const auto& [id, stem] : leaves) {
        // A comma goes only before the second and later leaves, which keeps the array valid JSON.
        cities += std::string(cities.empty() ? "" : ",") + "{\"i\":" + std::to_string(id) + ",\"n\":\"N" + stem +
                  "\",\"p\":\"" + stem + "\",\"h\":\"H\",\"l\":12,\"x\":5,\"y\":6,\"v\":9,\"s\":77,\"bl\":0,\"bt\":10,"
                  "\"br\":10,\"bb\":0,\"its\":0,\"dom\":0,\"cl\":2}";
    }
    // The national entry, id 1, holds the leaves in its "c" array. Without it the leaves would not
    // be under any country.
    return R"({"fver":1,"dver":3,"cities":[{"i":1,"n":"QG","p":"quanguo","h":"QG","l":5,"x":0,"y":0,"v":1,"s":0,)"
           R"("bl":0,"bt":10,"br":10,"bb":0,"its":0,"dom":0,"cl":0,"c":[)" +
           cities + "]}]}";
}

// The server half is copied only after every local field is set. A caller that later changes a
// local field, such as local.v, leaves the server half with the value Record gave it. Bounds are
// left, top, right, bottom, with top above bottom.
CBVDCUserdatRecord Record(int id, const char* p, int32_t state, CVRect bounds = {0, 10, 10, 0}) {
    CBVDCUserdatRecord r;
    r.local.i = id;
    r.local.n = CVString("Town");
    r.local.p = CVString(p);
    r.local.h = CVString("MDS");
    r.local.d = state;
    r.server = r.local;
    r.bounds = bounds;
    return r;
}

// Keeps the order that GetRecords returns. Tests sort the result where that order is not fixed.
std::vector<int> Ids(const CBVDCUserdat& cities) {
    CVArray<CBVDCUserdatRecord> records;
    cities.GetRecords(records);
    std::vector<int> ids;
    for (int i = 0; i < records.GetSize(); ++i) ids.push_back(records[i].local.i);
    return ids;
}

// char16_t and unsigned short have the same size, so the text is passed through unchanged.
CVString Utf16(const char16_t* text) { return CVString(reinterpret_cast<const unsigned short*>(text)); }

class OfflineRecordsTest : public ::testing::Test {
protected:
    // Every test starts with the directory text in cfg and an empty vmp.
    void SetUp() override {
        ASSERT_TRUE(datatest::EngineStarted());
        std::filesystem::create_directories(dir_.File("cfg"));
        std::filesystem::create_directories(dir_.File("vmp"));
        configtest::WriteFile(dir_.File("cfg/DVDirectory.cfg"), DirectoryText());
    }
    // Load takes the engine's form of the vmp and cfg paths.
    int Load(CBVDCUserdat& cities) { return cities.Load(dir_.Engine("vmp"), dir_.Engine("cfg")); }
    void Write(const std::string& name, const std::string& bytes) { configtest::WriteFile(dir_.File("vmp/" + name), bytes); }
    // Reads the raw bytes, so tests can compare the exact saved text.
    std::string Userdat() const { return configtest::ReadFile(dir_.File("vmp/DVUserdat.cfg")); }

    ScratchFolder dir_;
};

}  // namespace

TEST_F(OfflineRecordsTest, RebuildKeepsOnlyCityFilesThatCheckOutAndKnowTheirCity) {
    // A copy of the town that claims gangkou (201).
    std::string large = Edited(TownFile(), 52, 201);
    large.resize(1536 << 10, '\x5A');  // past 1 MiB the digest is taken from three samples
    // The digest is taken again after padding, so the large file still checks out.
    large.replace(0, 32, ms::sampledMd5Hex(large));
    std::string wrongDigest = Edited(TownFile(), 52, 202);
    // Flipping a byte after the digest was written makes the digest fail, so acheng is dropped.
    wrongDigest[wrongDigest.size() - 1] ^= 1;
    Write("mingdu.dat", TownFile());
    Write("gangkou.dat", large);
    Write("acheng.dat", wrongDigest);
    // Two edits: the file claims city 211, then format 999 is written at offset 56.
    Write("k.dat", Edited(Edited(TownFile(), 52, 211), 56, 999));  // format 999
    Write("nowhere.dat", Edited(TownFile(), 52, 999));             // a city the directory lacks
    Write("other.dat", TownFile());                                // not the town's stem
    // A truncated file can't be read as a city, so it is dropped.
    Write("tiny.dat", TownFile().substr(0, 200));
    // A partial download is not a .dat file and adds no record.
    Write("gangkou.dat_seg", "partial");

    CBVDCUserdat cities;
    ASSERT_EQ(Load(cities), 1);  // no DVUserdat.cfg: rebuilt, in the folder's order
    std::vector<int> ids = Ids(cities);
    std::sort(ids.begin(), ids.end());
    // Only the town and the large gangkou file survive. On failure, the saved text is printed.
    EXPECT_EQ(ids, std::vector<int>({131, 201})) << Userdat();
    // The bounds come from the city file, not from the directory's {0,10,10,0}.
    const ms::Rect town = City().cityBounds();
    for (int id : {131, 201}) {
        SCOPED_TRACE(id);
        CBVDCUserdatRecord r;
        ASSERT_EQ(cities.GetRecord(id, r), 1);
        EXPECT_EQ(r.local.d, kBVDCCityFinished);
        EXPECT_EQ(r.local.r, 100);
        EXPECT_EQ(r.local.u, 0);
        // The size is the file's byte count, not the directory's 77.
        EXPECT_EQ(r.local.s, int(id == 131 ? TownFile().size() : large.size()));
        EXPECT_EQ(r.local.v, 1);  // the file's data version, not the directory's
        EXPECT_EQ(datatest::Narrow(r.local.p), id == 131 ? "mingdu" : "gangkou");
        EXPECT_EQ(datatest::Narrow(r.local.n), id == 131 ? "Nmingdu" : "Ngangkou");
        EXPECT_EQ(r.local.x, 5u);
        EXPECT_EQ(r.server.v, r.local.v);
        // The rect is built from the generator's bounds.
        EXPECT_EQ(r.bounds, CVRect(int(town.left), int(town.top), int(town.right), int(town.bottom)));
    }
    // What was written reads back the same.
    CBVDCUserdat again;
    // This Load reads the DVUserdat.cfg that the first Load wrote.
    ASSERT_EQ(Load(again), 1);
    EXPECT_EQ(Ids(again), Ids(cities));
    // Both cities are finished, so each counts its whole file size.
    EXPECT_EQ(again.GetDownloadedSize(), uint64_t(TownFile().size() + large.size()));
}

TEST_F(OfflineRecordsTest, LoadDropsFinishedCitiesWithoutFilesAndDamagedRecordsAndRebuildsAnUnreadableFile) {
    Write("mingdu.dat", TownFile());
    CBVDCUserdat cities;
    ASSERT_EQ(Load(cities), 1);
    cities.Add(Record(201, "gangkou", kBVDCCityFinished));  // its file is gone
    cities.Add(Record(202, "acheng", kBVDCCityPaused));     // nothing downloaded yet
    ASSERT_EQ(cities.Save(), 1);
    // A record without its "ld" is dropped alone.
    std::string text = Userdat();
    // The text ends with "\r\n]". Inserting three characters before its end puts the new record
    // inside the list.
    text.insert(text.size() - 3, ",\r\n" + datatest::Narrow(Record(203, "k", kBVDCCityPaused).Serialize()));
    // rfind finds the last paused record, 203, the one just added. The erase removes exactly the 7
    // characters of "\"ld\":3,".
    const size_t ld = text.rfind("\"ld\":3,");
    text.erase(ld, 7);
    configtest::WriteFile(dir_.File("vmp/DVUserdat.cfg"), text);

    CBVDCUserdat loaded;
    ASSERT_EQ(Load(loaded), 1);
    // 201 is dropped because it is finished and has no file, and 203 because it has no state. 202
    // is paused, so it needs no file and is kept.
    EXPECT_EQ(Ids(loaded), std::vector<int>({131, 202}));

    struct Case {
        const char* what;
        std::string file;
    };
    // An empty list is rebuilt too, just like text that cannot be read.
    const Case cases[] = {{"not JSON", "[{\"ln\":"}, {"an empty list", "[\r\n]"}, {"one byte", "["}, {"an object", "{}"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configtest::WriteFile(dir_.File("vmp/DVUserdat.cfg"), c.file);
        CBVDCUserdat rebuilt;
        ASSERT_EQ(Load(rebuilt), 1);
        // Each rebuild scans vmp again, and only mingdu.dat is there.
        EXPECT_EQ(Ids(rebuilt), std::vector<int>({131}));
    }
    // No city files at all: nothing to rebuild from.
    std::filesystem::remove(dir_.File("vmp/mingdu.dat"));
    configtest::WriteFile(dir_.File("vmp/DVUserdat.cfg"), "[");
    CBVDCUserdat empty;
    // With no city files the rebuild has nothing to work from, so Load returns 0.
    EXPECT_EQ(Load(empty), 0);
    EXPECT_EQ(empty.GetCount(), 0);
    // The root is still set, with a trailing slash, even though Load failed.
    EXPECT_EQ(datatest::Narrow(empty.GetRoot()), dir_.File("vmp") + "/");
}

TEST_F(OfflineRecordsTest, TheTextIsExactAndEveryNameAndFormatReadsBack) {
    CBVDCUserdat cities;
    // Load returns 0 on an empty folder, but Save still writes an empty list.
    ASSERT_EQ(cities.Load(dir_.Engine("vmp"), dir_.Engine("cfg")), 0);  // nothing on disk
    ASSERT_EQ(cities.Save(), 1);
    EXPECT_EQ(Userdat(), "[\r\n]");

    CBVDCUserdatRecord plain = Record(131, "mingdu", kBVDCCityPaused, {-5, 10, 20, -30});
    plain.local.l = plain.server.l = 12;
    // The largest unsigned 32-bit value checks that x is written and read unsigned.
    plain.local.x = plain.server.x = 4294967295u;
    plain.local.y = plain.server.y = 7;
    plain.local.v = 2;
    plain.local.s = 1000;
    plain.local.r = 50;
    plain.server.v = 3;
    plain.server.s = 2000;
    // The server state is written as -1, as "sd":-1 below shows.
    plain.server.d = -1;
    cities.Add(plain);
    ASSERT_EQ(cities.Save(), 1);
    // Local fields come first with l keys, then server fields with s keys, then the bounds. The
    // text ends with " }" and CRLF. sr stays 0 because local.r was set after Record copied the
    // local half to the server half.
    EXPECT_EQ(Userdat(),
              "[\r\n{\"ln\":\"Town\",\"lp\":\"mingdu\",\"lh\":\"MDS\",\"li\":131,\"ll\":12,\"lx\":4294967295,\"ly\":7,"
              "\"lv\":2,\"ls\":1000,\"lr\":50,\"lu\":0,\"ld\":3,\"sn\":\"Town\",\"sp\":\"mingdu\",\"sh\":\"MDS\",\"si\":131,"
              "\"sl\":12,\"sx\":4294967295,\"sy\":7,\"sv\":3,\"ss\":2000,\"sr\":0,\"su\":0,\"sd\":-1,\"bl\":-5,\"bt\":10,"
              "\"br\":20,\"bb\":-30 }\r\n]");

    // Quotes, backslashes, control characters and a character whose second byte in code page
    // 936 is a backslash (淺); a record of another format keeps it.
    CBVDCUserdatRecord odd = Record(202, "acheng", kBVDCCityPaused);
    // The name holds a quote, a backslash, a tab, and 淺, whose second byte in code page 936 is a
    // backslash.
    odd.local.n = Utf16(u"淺\"水\\灣\t");
    odd.server.h = Utf16(u"\"");
    // A record of another format keeps its format number through a save and a load.
    odd.fm = 7;
    cities.Add(odd);
    ASSERT_EQ(cities.Save(), 1);
    CBVDCUserdat loaded;
    ASSERT_EQ(Load(loaded), 1);
    EXPECT_EQ(Ids(loaded), std::vector<int>({131, 202}));
    CBVDCUserdatRecord back;
    ASSERT_EQ(loaded.GetRecord(202, back), 1);
    EXPECT_EQ(datatest::U16(back.local.n), u"淺\"水\\灣\t");
    EXPECT_EQ(datatest::U16(back.server.h), u"\"");
    EXPECT_EQ(back.fm, 7);
    ASSERT_EQ(loaded.GetRecord(131, back), 1);
    EXPECT_EQ(back.local.x, 4294967295u);
    // A record that was never given a format reads back with kFormat.
    EXPECT_EQ(back.fm, CBVDCUserdatRecord::kFormat);
    EXPECT_EQ(back.bounds, CVRect(-5, 10, 20, -30));
}

TEST_F(OfflineRecordsTest, CityFilesOfAViewByLevel) {
    CBVDCUserdat cities;
    // No city files are present, so Load's 0 is ignored. Records are added directly.
    Load(cities);
    cities.Add(Record(131, "mingdu", kBVDCCityFinished, {0, 100, 100, 0}));
    cities.Add(Record(1, "quanguo", kBVDCCityFinished, {-1000, 1000, 1000, -1000}));
    cities.Add(Record(201, "gangkou", kBVDCCityPaused, {100, 100, 200, 0}));  // state is not looked at
    CBVDCUserdatRecord other = Record(202, "acheng", kBVDCCityFinished, {0, 100, 100, 0});
    other.fm = 7;  // never a file
    cities.Add(other);
    // A second national record with the same id. Level 10 shows that only the first one is used.
    cities.Add(Record(1, "second", kBVDCCityFinished, {-1000, 1000, 1000, -1000}));

    struct Case {
        int level;
        CVRect rect;
        int flag;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {10, {10, 20, 20, 10}, 1, {"quanguo"}},             // below 11: the first national file only
        {11, {10, 20, 20, 10}, 1, {"mingdu"}},              // from 11: never the national file
        {19, {90, 20, 110, 10}, 1, {"mingdu", "gangkou"}},  // in list order
        {11, {100, 20, 120, 10}, 1, {"gangkou"}},           // touching an edge is no overlap
        {11, {10, 20, 20, 10}, 0, {}},                      // only flag 1 asks
        {11, {10, 20, 10, 10}, 1, {}},                      // an empty rect
        {11, {5000, 5100, 5100, 5000}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        CVArray<CVString> out;
        // Returns 1 only when at least one file is found.
        EXPECT_EQ(cities.QueryCityFiles(c.level, &c.rect, c.flag, out), c.files.empty() ? 0 : 1);
        std::vector<std::string> got;
        for (int i = 0; i < out.GetSize(); ++i) got.push_back(datatest::Narrow(out[i]));
        EXPECT_EQ(got, c.files);
    }
    CVArray<CVString> out;
    // A null rect finds nothing.
    EXPECT_EQ(cities.QueryCityFiles(11, nullptr, 1, out), 0);
}

TEST_F(OfflineRecordsTest, SizesUpdatesAndTheVersionQueryLists) {
    CBVDCUserdat cities;
    Load(cities);
    CBVDCUserdatRecord half = Record(131, "mingdu", kBVDCCityWaiting);
    half.local.s = 1000;
    half.local.r = 50;
    half.local.v = half.server.v = 2;
    cities.Add(half);
    // A partial download counts s times r percent: 1000 × 50 / 100 = 500.
    EXPECT_EQ(cities.GetDownloadedSize(), 500u);
    // Finished cities count whole, in 64 bits; a size not known yet counts nothing.
    for (int id : {201, 202}) {
        CBVDCUserdatRecord big = Record(id, "k", kBVDCCityFinished);
        // Two INT_MAX sizes together go past 32 bits, so their sum checks the 64-bit total.
        big.local.s = INT_MAX;
        big.local.v = big.server.v = 4;
        cities.Add(big);
    }
    cities.Add(Record(203, "k", kBVDCCityPaused));
    EXPECT_EQ(cities.GetDownloadedSize(), 500u + 2u * uint64_t(INT_MAX));

    CVString ids, versions;
    // Both lists follow the record order. A record never given a version lists 0.
    ASSERT_EQ(cities.GetIdVersionLists(ids, versions), 1);
    EXPECT_EQ(datatest::Narrow(ids), "131,201,202,203");
    EXPECT_EQ(datatest::Narrow(versions), "2,4,4,0");

    CVArray<CBVDCUserdatElement> offers;
    CBVDCUserdatElement e;
    e.i = 131, e.v = 3, e.s = 5000;
    offers.Add(e);
    e.i = 201, e.v = 0, e.s = 7;  // no version: nothing is taken
    offers.Add(e);
    e.i = 999, e.v = 8;
    offers.Add(e);
    // Returns 1 because the offer for 131 was taken. The offer for 999 matches no record.
    EXPECT_EQ(cities.ApplyUpdateInfo(offers), 1);
    CBVDCUserdatRecord r;
    ASSERT_EQ(cities.GetRecord(131, r), 1);
    EXPECT_EQ(r.server.v, 3);
    EXPECT_EQ(r.server.s, 5000);
    EXPECT_EQ(r.local.u, 1);
    ASSERT_EQ(cities.GetRecord(201, r), 1);
    EXPECT_EQ(r.server.v, 4);
    // 201 keeps the server size that Record left, -1.
    EXPECT_EQ(r.server.s, -1);
    EXPECT_EQ(r.local.u, 0);
    // The reload shows that ApplyUpdateInfo saved its change.
    CBVDCUserdat reloaded;  // saved
    Load(reloaded);
    ASSERT_EQ(reloaded.GetRecord(131, r), 1);
    EXPECT_EQ(r.local.u, 1);
    offers.RemoveAll();
    // e still holds the offer for 999, so nothing changes and 0 is returned.
    offers.Add(e);
    EXPECT_EQ(cities.ApplyUpdateInfo(offers), 0);

    // Refresh: an offered version other than the held one is an update; a finished city is whole.
    r.local.v = 5, r.server.v = 6, r.local.d = kBVDCCityFinished, r.local.r = 20;
    EXPECT_EQ(r.Refresh(), 1);
    EXPECT_EQ(r.local.u, 1);
    EXPECT_EQ(r.local.r, 100);
    r.server.v = 5;
    // With the offered version equal to the held one, the update flag is cleared.
    r.Refresh();
    EXPECT_EQ(r.local.u, 0);
    r.fm = 7;
    // A record of another format is not refreshed.
    EXPECT_EQ(r.Refresh(), 0);

    ASSERT_EQ(cities.PauseAll(), 1);
    ASSERT_EQ(cities.GetRecord(131, r), 1);
    EXPECT_EQ(r.local.d, kBVDCCityPaused);
    // No waiting city is left, so a second PauseAll returns 0.
    EXPECT_EQ(cities.PauseAll(), 0);
}

TEST_F(OfflineRecordsTest, DownloadsAndFilesNeedAPlainStem) {
    CBVDCUserdatRecord town = Record(131, "mingdu", kBVDCCityPaused);
    town.local.v = 2;
    CBVDBMission mission;
    // local.u is 0, so the request asks for v=0 even though local.v is 2.
    ASSERT_EQ(town.MakeMission(mission), 1);
    EXPECT_EQ(mission.type, 8u);
    EXPECT_EQ(datatest::Narrow(mission.fileName), "mingdu");
    EXPECT_NE(datatest::Narrow(mission.url).find("?qt=vCity&c=131&v=0&fv=1000"), std::string::npos);
    town.local.u = 1;  // an update asks for the version it replaces
    ASSERT_EQ(town.MakeMission(mission), 1);
    EXPECT_NE(datatest::Narrow(mission.url).find("&c=131&v=2&fv=1000"), std::string::npos);

    for (const std::string name : {"mingdu.dat", "mingdu.dat_seg", "mingdu.dat_svc"}) Write(name, "x");
    // All three of the stem's files go, whether complete, partial or imported.
    EXPECT_EQ(town.RemoveFiles(dir_.Engine("vmp")), 1);
    for (const std::string name : {"mingdu.dat", "mingdu.dat_seg", "mingdu.dat_svc"}) EXPECT_FALSE(dir_.Has("vmp/" + name));

    // Stems come from the server: one that is no plain name makes no path.
    configtest::WriteFile(dir_.File("evil.dat"), "keep");
    // Each stem has a separator, a dot, or nothing at all.
    for (const char* stem : {"../evil", "a/b", "", "x.y"}) {
        SCOPED_TRACE(stem);
        CBVDCUserdatRecord bad = Record(131, stem, kBVDCCityPaused);
        EXPECT_EQ(bad.MakeMission(mission), 0);
        EXPECT_EQ(bad.RemoveFiles(dir_.Engine("vmp")), 0);
    }
    EXPECT_TRUE(dir_.Has("evil.dat"));
    // A record of another format makes no download.
    town.fm = 7;
    EXPECT_EQ(town.MakeMission(mission), 0);

    CBVDCUserdat cities;
    Load(cities);
    cities.Add(Record(131, "mingdu", kBVDCCityFinished));
    cities.Add(Record(201, "gangkou", kBVDCCityPaused));
    Write("mingdu.dat", "x");
    Write("gangkou.dat_seg", "x");
    EXPECT_EQ(cities.Remove(131, 0), 1);  // the record only
    EXPECT_TRUE(dir_.Has("vmp/mingdu.dat"));
    EXPECT_EQ(cities.Remove(131, 1), 0);  // gone already
    // Paused cities lose their partial files too, and the saved list ends up empty.
    EXPECT_EQ(cities.RemoveAll(), 1);
    EXPECT_FALSE(dir_.Has("vmp/gangkou.dat_seg"));
    EXPECT_EQ(Userdat(), "[\r\n]");
}

#endif
