// The configuration store: its start on empty and damaged folders, the commands, the data
// blocks and the list text form.
#include "framework/data/config/BVDCConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ConfigTestSupport.h"
#include "framework/data/config/BVDCRecordFile.h"
#include "vi/vos/VBundle.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;
using configtest::ScratchFolder;

namespace {

// The version file holds this JSON followed by one terminating zero byte.
const std::string kZeroVersions = std::string(R"({"d":0,"note":0,"maps":0,"itss":0,"doms":0,"c":0,"v_rsc":0,"h":0})") + '\0';

class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(datatest::EngineStarted()); }
    int Init(CBVDCConfig& config) {
        // The four folders passed in order are the configuration, style, user data and temporary
        // ones, all under the scratch folder.
        return config.Init(dir_.Engine("cfg"), dir_.Engine("sty"), dir_.Engine("vmp"), dir_.Engine("tmp"));
    }
    ScratchFolder dir_;
};

// A malloc'd copy of text, as the callers of commands 111 and 115 hand their bytes over.
tagBVDCDataBlockParam Block(const char* text) {
    // The count is strlen, so no terminator is copied and Held compares exactly these bytes.
    const size_t n = std::strlen(text);
    void* bytes = std::malloc(n);
    std::memcpy(bytes, text, n);
    // On success the store takes over the malloc'd bytes; the test never frees them.
    return {bytes, int32_t(n)};
}

std::string Held(const CBVDCDataBlock& block) {
    _tavin_vi::CVBuffer out;
    if (!block.Copy(out)) return "<none>";
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

}  // namespace

TEST_F(ConfigStoreTest, InitRefusesAnEmptyFolderAndTouchesNothing) {
    CBVDCConfig config;
    // An empty temporary folder makes Init return 0 before it creates even the configuration
    // folder.
    EXPECT_EQ(config.Init(dir_.Engine("cfg"), dir_.Engine("sty"), dir_.Engine("vmp"), CVString()), 0);
    EXPECT_FALSE(dir_.Has("cfg"));
    EXPECT_EQ(config.Init(CVString(), dir_.Engine("sty"), dir_.Engine("vmp"), dir_.Engine("tmp")), 0);
    EXPECT_FALSE(dir_.Has("tmp"));
}

TEST_F(ConfigStoreTest, InitOnEmptyFoldersCreatesThemAndWritesZeroVersions) {
    CBVDCConfig config;
    ASSERT_EQ(Init(config), 1);
    for (const char* folder : {"cfg", "sty", "vmp", "tmp"}) EXPECT_TRUE(dir_.Has(folder)) << folder;
    // A fresh start writes zeros for every version.
    EXPECT_EQ(configtest::ReadFile(dir_.File("cfg/DVVersion.cfg")), kZeroVersions);
    _tavin_vi::CVArray<CBVDCDirectoryRecord> records;
    EXPECT_EQ(config.directory.GetRecords(records), 0);
    EXPECT_EQ(config.hotcity.GetRecords(records), 0);
    // Paths come back with a trailing slash added.
    EXPECT_EQ(datatest::Narrow(config.mapStyle.GetPath()), dir_.File("sty") + "/");
    EXPECT_EQ(datatest::Narrow(config.resPack.GetPath()), dir_.File("sty") + "/");
    EXPECT_EQ(datatest::Narrow(config.userdat.GetRoot()), dir_.File("vmp") + "/");
    EXPECT_EQ(config.satelliteStyle.dataBlock.IsPresent(), 0);
}

TEST_F(ConfigStoreTest, DamagedRecordFilesLeaveTheirRecordsEmptyAndTheVersionsRewritten) {
    std::filesystem::create_directories(dir_.File("cfg"));
    // Unreadable versions are reset to zero and the file rewritten.
    configtest::WriteFile(dir_.File("cfg/DVVersion.cfg"), "{\"d\":3,");       // not JSON
    configtest::WriteFile(dir_.File("cfg/DVDirectory.cfg"), "{");             // one byte: deleted
    // A record file with fver 2 is kept on disk, but its version reads as 0 and its records stay
    // empty.
    configtest::WriteFile(dir_.File("cfg/DVHotcity.cfg"), R"({"fver":2,"dver":1,"cities":[]})");
    CBVDCConfig config;
    ASSERT_EQ(Init(config), 1);
    EXPECT_EQ(config.version.local.d, 0);
    // The folder stays known, so this run's take-overs can still record their versions.
    EXPECT_EQ(configtest::ReadFile(dir_.File("cfg/DVVersion.cfg")), kZeroVersions);
    config.version.local.maps = 7;
    EXPECT_EQ(config.version.Save(), 1);
    EXPECT_FALSE(dir_.Has("cfg/DVDirectory.cfg"));
    EXPECT_EQ(config.hotcity.GetFileVersion(), 0u);
    EXPECT_TRUE(dir_.Has("cfg/DVHotcity.cfg"));
}

TEST_F(ConfigStoreTest, CommandsOutsideTheTableAndBadParametersGiveZero) {
    CBVDCConfig config;
    ASSERT_EQ(Init(config), 1);
    // Ids outside the command table return 0 whatever the parameters.
    for (int id : {102, 108, 112, 113, 114, 117, -1}) EXPECT_EQ(config.Command(id, nullptr, nullptr), 0) << id;
    // These three commands need a parameter or an output pointer and return 0 when given null.
    EXPECT_EQ(config.Command(CBVDCConfig::kGetDirectory, nullptr, nullptr), 0);
    EXPECT_EQ(config.Command(CBVDCConfig::kSetSatellitePlaceholder, nullptr, nullptr), 0);
    EXPECT_EQ(config.Command(CBVDCConfig::kIsHeatMapCity, nullptr, nullptr), 0);
    // Without downloads every take-over and the pack check succeed and change nothing.
    for (int id : {103, 104, 105, 106, 107, 110}) EXPECT_EQ(config.Command(id, nullptr, nullptr), 1) << id;

    CBVDCDirectory* directory = nullptr;
    // The output pointer receives the address of the store's own directory member, not a copy.
    EXPECT_EQ(config.Command(CBVDCConfig::kGetDirectory, nullptr, &directory), 1);
    EXPECT_EQ(directory, &config.directory);
    _tavin_vi::CVBundle empty;
    EXPECT_EQ(config.Command(CBVDCConfig::kIsHeatMapCity, &empty, nullptr), 0);  // no city listed
}

TEST_F(ConfigStoreTest, PlaceholderImagesAreTakenOverReplacedAndDropped) {
    CBVDCConfig config;
    ASSERT_EQ(Init(config), 1);
    tagBVDCDataBlockParam first = Block("first image");
    // The stored block now owns first's malloc'd bytes.
    EXPECT_EQ(config.Command(CBVDCConfig::kSetSatellitePlaceholder, &first, nullptr), 1);
    EXPECT_EQ(Held(config.satelliteStyle.dataBlock), "first image");

    // A count below 1 is refused: the block held stays and the caller keeps its bytes.
    char kept[] = "kept";
    tagBVDCDataBlockParam none{kept, 0};
    // The refused block's bytes stay with the caller, which is why they can live on the stack.
    EXPECT_EQ(config.Command(CBVDCConfig::kSetSatellitePlaceholder, &none, nullptr), 0);
    EXPECT_EQ(Held(config.satelliteStyle.dataBlock), "first image");

    tagBVDCDataBlockParam second = Block("second");
    EXPECT_EQ(config.Command(CBVDCConfig::kSetSatellitePlaceholder, &second, nullptr), 1);  // the first is freed
    EXPECT_EQ(Held(config.satelliteStyle.dataBlock), "second");
    tagBVDCDataBlockParam heat = Block("heat");
    EXPECT_EQ(config.Command(CBVDCConfig::kSetHeatmapPlaceholder, &heat, nullptr), 1);
    EXPECT_EQ(Held(config.heatMapCities.dataBlock), "heat");

    // Setting the styles' folder again drops the satellite image; Clear drops both.
    EXPECT_EQ(config.satelliteStyle.SetPath(dir_.Engine("sty")), 1);
    EXPECT_EQ(Held(config.satelliteStyle.dataBlock), "<none>");
    // Clear drops the heat-map image as well.
    config.Clear();
    EXPECT_EQ(Held(config.heatMapCities.dataBlock), "<none>");
}

TEST(ConfigRecordFiles, ListTextForms) {
    ASSERT_TRUE(datatest::EngineStarted());
    _tavin_vi::CVArray<CVString> items;
    // An empty list is the brackets on separate lines; items are joined by ",\r\n" with no comma
    // after the last.
    EXPECT_EQ(datatest::Narrow(BVDCListText(items)), "[\r\n]");
    items.Add(CVString("{\"i\":5}"));
    EXPECT_EQ(datatest::Narrow(BVDCListText(items)), "[\r\n{\"i\":5}\r\n]");
    items.Add(CVString("{\"i\":6}"));
    EXPECT_EQ(datatest::Narrow(BVDCListText(items)), "[\r\n{\"i\":5},\r\n{\"i\":6}\r\n]");
}

TEST(ConfigRecordFiles, RecordTextIsWrittenInCodePage936) {
    ASSERT_TRUE(datatest::EngineStarted());
    ScratchFolder dir;
    const char16_t name[] = u"{\"n\":\"明都\"}";
    // CVString takes 16-bit units, so the UTF-16 text is passed through as unsigned short.
    const CVString text(reinterpret_cast<const unsigned short*>(name));
    ASSERT_EQ(BVDCWriteRecordText(CVString(dir.File("a.cfg").c_str()), text, true), 1);
    // Each of the two non-ASCII characters becomes two bytes in code page 936, and the file ends
    // with a zero byte.
    EXPECT_EQ(configtest::ReadFile(dir.File("a.cfg")), std::string("{\"n\":\"\xC3\xF7\xB6\xBC\"}") + '\0');
    // The temporary file written first is gone once the write returns 1.
    EXPECT_FALSE(dir.Has("a.cfg.writing"));
}
