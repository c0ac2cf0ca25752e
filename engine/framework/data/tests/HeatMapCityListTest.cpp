// The heat-map city list (DVHotMap.cfg) and the Wi-Fi log (DVWifilog.cfg): loading, the
// city test of command 116, and the files written.
#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "framework/data/config/BVDCConfig.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/vbase/VCMMap.h"

using namespace _tavin_framework;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;
using configtest::ReadFile;
using configtest::ScratchFolder;
using configtest::WriteFile;

namespace {

// Two cities; the second's name in UTF-8 Chinese, as the server writes the list.
const std::string kList =
    R"({"ver":3,"cities":[{"i":131,"n":"明都市","bl":100,"bt":200,"br":300,"bb":0},)"
    R"({"i":7,"n":"K","bl":-50,"bt":-10,"br":-20,"bb":-40},{"i":8,"n":"no bounds"}]})";

// A bundle of the JSON text, given in UTF-8.
CVBundle Bundle(const std::string& json) {
    CVBundle bundle;
    // The JSON is UTF-8 and is converted to the engine's Unicode string before the bundle parses
    // it, so the Chinese name is compared as characters.
    bundle.InitWithString(_tavin_vi::CVCMMap::Utf8ToUnicode(json.data(), int(json.size())));
    return bundle;
}

}  // namespace

TEST(HeatMapCityList, LoadsTheFileAndAnswersTheCityTest) {
    ASSERT_TRUE(datatest::EngineStarted());
    ScratchFolder folder;
    WriteFile(folder.File("DVHotMap.cfg"), kList);
    CBVDCHEMCfg list;
    // With an engine folder and no data, Load reads DVHotMap.cfg from that folder.
    ASSERT_EQ(list.Load(folder.Engine(), nullptr, 0), 1);
    EXPECT_EQ(list.GetVersion(), 3u);
    EXPECT_EQ(list.GetCount(), 2);  // the city without bounds is left out
    struct Case {
        const char* bundle;
        int answer;
    };
    // A bundle matches by code, by exact name, or by a rectangle overlapping a city's bounds with
    // positive width. City 131 spans x 100 to 300, so left 250 overlaps it but left 300 only
    // touches its edge. An empty bundle gives code 0 and a zero rectangle, which lies inside
    // neither city.
    const Case cases[] = {
        {R"({"code":131})", 1},
        {R"({"code":7})", 1},
        {R"({"name":"明都市"})", 1},       // the name alone
        {R"({"name":"明都"})", 0},         // names match exactly
        {R"({"left":250,"right":400,"top":50,"bottom":10})", 1},  // overlaps the first
        {R"({"left":300,"right":400,"top":50,"bottom":10})", 0},  // touches its edge only
        {R"({"left":-30,"right":-25,"top":-20,"bottom":-30})", 1},
        {R"({})", 0},  // code 0 and a rectangle of zeros
        {R"({"code":8})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        const CVBundle bundle = Bundle(c.bundle);
        EXPECT_EQ(list.IsHeatMapCity(&bundle), c.answer);
    }
    // A null bundle answers 0.
    EXPECT_EQ(list.IsHeatMapCity(nullptr), 0);
}

TEST(HeatMapCityList, AListThatSpansTheOriginAnswersAnEmptyBundle) {
    ASSERT_TRUE(datatest::EngineStarted());
    ScratchFolder folder;
    WriteFile(folder.File("DVHotMap.cfg"), R"({"ver":1,"cities":[{"i":9,"n":"x","bl":-5,"bt":5,"br":5,"bb":-5}]})");
    CBVDCHEMCfg list;
    ASSERT_EQ(list.Load(folder.Engine(), nullptr, 0), 1);
    const CVBundle empty;
    // The empty bundle's zero rectangle lies strictly inside -5 to 5 on both axes, so the
    // rectangle test alone answers 1.
    EXPECT_EQ(list.IsHeatMapCity(&empty), 1);
}

TEST(HeatMapCityList, BadFilesAreRefused) {
    ASSERT_TRUE(datatest::EngineStarted());
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        bool kept;
    };
    // Only the one-byte file is removed; every other file that fails to parse is left on disk. An
    // empty city list parses, so it loads with 1 and no cities.
    const Case cases[] = {
        {"one byte", "{", 0, false},
        {"not JSON", "hello", 0, true},
        {"array", "[1,2]", 0, true},
        {"ver as text", R"({"ver":"3","cities":[]})", 0, true},
        {"no cities", R"({"ver":3})", 0, true},
        {"cities not a list", R"({"ver":3,"cities":{}})", 0, true},
        {"empty list", R"({"ver":3,"cities":[]})", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteFile(folder.File("DVHotMap.cfg"), c.bytes);
        CBVDCHEMCfg list;
        EXPECT_EQ(list.Load(folder.Engine(), nullptr, 0), c.result);
        EXPECT_EQ(folder.Has("DVHotMap.cfg"), c.kept);
        EXPECT_EQ(list.GetCount(), 0);
    }
    ScratchFolder none;
    CBVDCHEMCfg missing;
    // A missing file is not a failure: Load answers 1 with an empty list.
    EXPECT_EQ(missing.Load(none.Engine(), nullptr, 0), 1);
}

TEST(HeatMapCityList, ARepliedListIsKeptVerbatimOnlyWhenItParses) {
    ASSERT_TRUE(datatest::EngineStarted());
    ScratchFolder folder;
    CBVDCHEMCfg list;
    // This first Load supplies the folder; the later calls pass an empty path and still write into
    // it.
    ASSERT_EQ(list.Load(folder.Engine(), nullptr, 0), 1);
    // Data that does not parse is refused, and no file is written.
    EXPECT_EQ(list.Load(CVString(), "nonsense", 8), 0);
    EXPECT_FALSE(folder.Has("DVHotMap.cfg"));
    ASSERT_EQ(list.Load(CVString(), kList.data(), int(kList.size())), 1);
    EXPECT_EQ(ReadFile(folder.File("DVHotMap.cfg")), kList);  // UTF-8, as received
    EXPECT_EQ(list.GetCount(), 2);
    // A list whose file cannot be written is taken, and the failure reported.
    std::filesystem::remove_all(folder.File(""));
    EXPECT_EQ(list.Load(CVString(), kList.data(), int(kList.size())), 0);
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(WifiLog, LoadsIdsAndWritesTheListText) {
    ASSERT_TRUE(datatest::EngineStarted());
    ScratchFolder folder;
    // The log is a JSON array with CRLF line breaks and a trailing NUL byte.
    WriteFile(folder.File("DVWifilog.cfg"), std::string("[\r\n{\"i\":5},\r\n{\"x\":1},\r\n{\"i\":-2}\r\n]") + '\0');
    CBVDCWifilog log;
    ASSERT_EQ(log.Load(folder.Engine()), 1);
    ASSERT_EQ(log.GetRecords().GetSize(), 2);  // the element without "i" adds nothing
    EXPECT_EQ(log.GetRecords()[0].id, 5);
    EXPECT_EQ(log.GetRecords()[1].id, -2);
    ASSERT_EQ(log.Save(), 1);
    // Save writes "[", then each record as CRLF plus {"i":n}, separated by commas, then CRLF, "]"
    // and a NUL.
    EXPECT_EQ(ReadFile(folder.File("DVWifilog.cfg")), std::string("[\r\n{\"i\":5},\r\n{\"i\":-2}\r\n]") + '\0');
    ASSERT_EQ(log.Clear(), 1);
    // Clear empties the records and writes the same frame with none inside: "[", CRLF, "]" and a
    // NUL.
    EXPECT_EQ(ReadFile(folder.File("DVWifilog.cfg")), std::string("[\r\n]") + '\0');
}

TEST(WifiLog, BadFilesLeaveAnEmptyLog) {
    ASSERT_TRUE(datatest::EngineStarted());
    // A bare letter, an empty file, an object rather than an array, and a truncated array.
    for (const std::string& bytes : {std::string("x"), std::string(""), std::string("{\"i\":1}"), std::string("[1,")}) {
        SCOPED_TRACE(bytes);
        ScratchFolder folder;
        WriteFile(folder.File("DVWifilog.cfg"), bytes);
        CBVDCWifilog log;
        EXPECT_EQ(log.Load(folder.Engine()), 0);
        EXPECT_EQ(log.GetRecords().GetSize(), 0);
        // Only files longer than one byte remain after a failed load.
        EXPECT_EQ(folder.Has("DVWifilog.cfg"), bytes.size() > 1);
    }
    CBVDCWifilog neverLoaded;
    EXPECT_EQ(neverLoaded.Save(), 0);  // no folder: nothing is written anywhere
}

TEST(WifiLog, TheStoreEmptiesABadLogWithoutWritingIt) {
    ASSERT_TRUE(datatest::EngineStarted());
    ScratchFolder folder;
    WriteFile(folder.File("DVWifilog.cfg"), "[1,");
    CBVDCConfig config;
    // The third folder passed to Init is the one that holds the Wi-Fi log, where the bad file was
    // written.
    ASSERT_EQ(config.Init(folder.Engine("cfg"), folder.Engine("style"), folder.Engine(), folder.Engine("tmp")), 1);
    EXPECT_EQ(config.wifiLog.GetRecords().GetSize(), 0);
    // The bad file is left byte for byte; only the records in memory are emptied.
    EXPECT_EQ(ReadFile(folder.File("DVWifilog.cfg")), "[1,");
}
