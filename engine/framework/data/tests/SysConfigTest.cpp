// The persisted settings: typed values kept across a reopen, the first-start values, and an
// older client's settings file (binary record or JSON) taken over and deleted.
#include "framework/data/sysconfig/VSysConfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "DataTestSupport.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

using _tavin_framework::CVSysConfig;
using _tavin_framework::IVInterface;
using _tavin_framework::IVSysConfigInterface;
using _tavin_vi::CVString;
using datatest::U16;
namespace fs = std::filesystem;

namespace {

// One reference to the settings component, made through the registry.
class Settings {
public:
    // Creation goes through the registry by component and interface name, and 0 means success. The
    // returned pointer is cast to the settings interface without a query, so every call through
    // operator-> relies on the registered component handing back that interface.
    Settings() {
        IVInterface* out = nullptr;
        EXPECT_EQ(_tavin_vi::CVComServer::CreateInstance(CVString(CVSysConfig::kComponentName),
                                                         CVString(CVSysConfig::kInterfaceName), &out),
                  0u);
        config_ = static_cast<IVSysConfigInterface*>(out);
    }
    ~Settings() {
        // Releases only when creation produced a pointer, so a failed creation in the constructor
        // does not crash the destructor.
        if (config_) config_->Release();
    }
    // Copying is deleted so that each wrapper releases its one reference exactly once.
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
    IVSysConfigInterface* operator->() const { return config_; }

    // The key's value, or a marker when it is not stored.
    long long Int(const char* key) const {
        // The result is widened to long long so that every int, and in UInt every unsigned value
        // up to 4294967295, can be told apart from kAbsent.
        int value = 0;
        return config_->GetInt(CVString(key), value) ? value : kAbsent;
    }
    long long UInt(const char* key) const {
        unsigned value = 0;
        return config_->GetUInt(CVString(key), value) ? value : kAbsent;
    }
    float Float(const char* key) const {
        float value = 0;
        // -1.0f is the marker here, so a stored -1.0 would look missing; the tests only compare
        // other values.
        return config_->GetFloat(CVString(key), value) ? value : -1.0f;
    }
    std::u16string Text(const char* key) const {
        CVString value;
        return config_->GetString(CVString(key), value) ? U16(value) : u"<none>";
    }

    // LLONG_MIN lies outside both the int and the unsigned range, so no stored value can be
    // mistaken for it.
    static constexpr long long kAbsent = LLONG_MIN;

private:
    IVSysConfigInterface* config_ = nullptr;
};

// A key and the value it should hold (Settings::kAbsent: not stored).
struct KeyValue {
    const char* key;
    // Kept as long long so one table can hold int expectations, unsigned ones such as 0xFFFFFFF0,
    // and kAbsent.
    long long want;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
    // Binary mode and truncation make the file hold exactly these bytes, with no newline
    // translation. Nothing from an earlier case survives when a loop rewrites the same legacy
    // path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void PutU32At(std::string& bytes, size_t offset, uint32_t value) {
    // Little-endian: byte i gets bits 8i to 8i+7. For example, 1010 = 0x3F2 becomes F2 03 00 00,
    // the bytes of the "only a header" case. offset + 4 must not exceed the string's size, because
    // operator[] is unchecked.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = char(value >> (8 * i));
}

// A scratch folder and a registry holding the data store and the settings component.
class SysConfigTest : public testing::Test {
protected:
    void SetUp() override {
        // Asserted first, so no test touches the registry or the store before the engine is up.
        ASSERT_TRUE(datatest::EngineStarted());
        // The process id keeps parallel test processes apart. remove_all clears a folder left
        // behind by an earlier aborted run before it is recreated.
        root_ = fs::temp_directory_path() / ("sysconfig-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        Register(true);
    }
    // Removing the folder also removes the store files, so each test starts from a first start.
    void TearDown() override { fs::remove_all(root_); }

    static void Register(bool withStore) {
        // RefusesWhatItCannotServe calls this a second time with withStore false and then expects
        // Open to fail.
        _tavin_vi::CVComServer::InitComServer();
        if (withStore) _tavin_vi::V_RegisterDataStorage();
        _tavin_vi::CVComServer::RegisterComponent(CVString(CVSysConfig::kComponentName), CVSysConfig::CreateInstance);
    }
    // Ends in a slash; the store is named "sysconfig" inside this folder. The binary-record test
    // opens a second store with the same folder and name to reach the same file.
    CVString Dir() const { return CVString((root_.string() + "/").c_str()); }
    fs::path Legacy() const { return root_ / "legacy.dat"; }
    // Returns Init's result, which is 1 on success in these tests. The legacy path is passed only
    // when withLegacy is set; otherwise an empty string is passed, and no takeover is attempted.
    int Open(Settings& settings, bool withLegacy = false) const {
        return settings->Init(Dir(), CVString("sysconfig"), CVString("fifo"), 10, 100, 1 << 20,
                              withLegacy ? CVString(Legacy().c_str()) : CVString());
    }

    fs::path root_;
};

TEST_F(SysConfigTest, TypedValuesRoundTripAndPersistAcrossAReopen) {
    // Holds a zero byte and bytes above 0x7F, so the round trip shows the blob is neither cut at a
    // zero nor altered.
    const unsigned char bytes[] = {0, 1, 2, 0xFE, 0xFF};
    {
        Settings settings;
        ASSERT_EQ(Open(settings), 1);
        EXPECT_EQ(settings->SetInt(CVString("level"), -17), 1);
        EXPECT_EQ(settings->SetInt(CVString("level"), 16), 1);  // replaces
        // 4000000000 is above INT_MAX, so reading it back after the reopen shows unsigned values
        // are not narrowed to int.
        EXPECT_EQ(settings->SetUInt(CVString("flaxsave"), 4000000000u), 1);
        // Stored from narrow bytes and read back after the reopen as two UTF-16 characters, so the
        // string is converted on the way in or out.
        EXPECT_EQ(settings->SetString(CVString("cityname"), CVString("\xC9\xCF\xBA\xA3")), 1);  // Shanghai
        EXPECT_EQ(settings->SetShort(CVString("s"), short(-2)), 1);
        EXPECT_EQ(settings->SetFloat(CVString("rotation"), 12.5f), 1);
        // 0.1 has no exact binary form, so exact equality after the reopen shows every bit of the
        // double was kept.
        EXPECT_EQ(settings->SetDouble(CVString("d"), 0.1), 1);
        EXPECT_EQ(settings->SetData(CVString("blob"), bytes, int(sizeof bytes)), 1);
        // Read within the same session, before the close, as well as after it.
        EXPECT_EQ(settings.Int("level"), 16);
        EXPECT_EQ(settings.Int("missing"), Settings::kAbsent);
    }  // the last reference commits and closes

    Settings reopened;
    // A fresh reference starts closed: reads report absent and writes return 0.
    EXPECT_EQ(reopened.Int("level"), Settings::kAbsent);  // closed until Init
    // This refused write is why "level" still reads 16 once the store is opened.
    EXPECT_EQ(reopened->SetInt(CVString("level"), 3), 0);
    ASSERT_EQ(Open(reopened), 1);
    EXPECT_EQ(reopened.Int("level"), 16);
    EXPECT_EQ(reopened.UInt("flaxsave"), 4000000000u);
    EXPECT_EQ(reopened.Text("cityname"), u"\u4E0A\u6D77");
    short s = 0;
    EXPECT_EQ(reopened->GetShort(CVString("s"), s), 1);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(reopened.Float("rotation"), 12.5f);
    double d = 0;
    EXPECT_EQ(reopened->GetDouble(CVString("d"), d), 1);
    EXPECT_EQ(d, 0.1);
    unsigned char* data = nullptr;
    int length = 0;
    // GetData hands back a copy that the caller owns and must free with CVMem::Deallocate.
    ASSERT_EQ(reopened->GetData(CVString("blob"), &data, &length), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(length)),
              std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    _tavin_vi::CVMem::Deallocate(data);
}

TEST_F(SysConfigTest, RefusesWhatItCannotServe) {
    IVInterface* out = nullptr;
    // A null out pointer and an interface name the component does not serve both get the same
    // error code, and out is left untouched.
    EXPECT_EQ(CVSysConfig::CreateInstance(CVString(CVSysConfig::kInterfaceName), nullptr), 0x80004001u);
    EXPECT_EQ(CVSysConfig::CreateInstance(CVString("tavin_map_sysconfig_control"), &out), 0x80004001u);
    EXPECT_EQ(out, nullptr);
    {
        Settings settings;
        EXPECT_EQ(settings->QueryInterface(CVString(CVSysConfig::kInterfaceName), nullptr), 0x80004001u);
        // An empty folder is rejected.
        EXPECT_EQ(settings->Init(CVString(), CVString("sysconfig"), CVString("fifo"), 10, 100, 1 << 20, CVString()), 0);
        // A name that climbs out of the folder with "../" is rejected.
        EXPECT_EQ(settings->Init(Dir(), CVString("../up"), CVString("fifo"), 10, 100, 1 << 20, CVString()), 0);
    }

    Register(false);  // no data store to be had
    Settings storeless;
    // Without a data store, Open fails. Every later write, read, SetDefaults and Commit then
    // reports 0 or absent rather than crashing.
    EXPECT_EQ(Open(storeless), 0);
    EXPECT_EQ(storeless->SetInt(CVString("bund"), 1), 0);
    EXPECT_EQ(storeless.Int("bund"), Settings::kAbsent);
    EXPECT_EQ(storeless->SetDefaults(), 0);
    EXPECT_EQ(storeless->Commit(), 0);
}

TEST_F(SysConfigTest, DefaultsOfAFirstStart) {
    Settings settings;
    ASSERT_EQ(Open(settings), 1);
    const auto localMonth = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_mon counts from 0, so adding 1 gives 1 to 12, the form in which "month" is stored.
        return local.tm_mon + 1;
    };
    // The month is read on both sides of SetDefaults, so a month boundary crossed during the call
    // still passes.
    const int monthBefore = localMonth();
    ASSERT_EQ(settings->SetDefaults(), 1);
    const int monthAfter = localMonth();
    const KeyValue cases[] = {{"locationType", 2}, {"comNum", 1},      {"bund", 4800},      {"cityid", 131},
                          {"flaxsend", 0},     {"flaxrecv", 0},    {"flaxsave", 0},     {"flaxnowifi", 0},
                          {"firststart", 1},   {"appupdate", 0},   {"drivestytle", 3},  {"trafficopen", 0},
                          {"flsopen", 1},      {"favopen", 1},     {"hotkeyopen", 0},   {"hotkeypos", 0},
                          {"hotkeyclspos", 0}, {"olmapsdcard", 1}, {"albright", 0},     {"netiapid", -1}};
    // The key is streamed into the failure message, so a wrong default names itself.
    for (const KeyValue& c : cases) EXPECT_EQ(settings.Int(c.key), c.want) << c.key;
    // This month, or the next where it turned while the defaults were set.
    const int month = settings.Int("month");
    EXPECT_TRUE(month == monthBefore || month == monthAfter) << month;
    EXPECT_EQ(settings.Text("cityname"), u"\u5317\u4EAC");
}

// The old client's binary record: every field a value of its own; "verno" and "cityname"
// fill their fields without a terminator ("cityname" ends the file).
TEST_F(SysConfigTest, TakesTheBinaryRecordOverAndDeletesIt) {
    // 316 bytes in all: the header value 1010 at offset 0, then the record at offset 64. The
    // record has 72 bytes of fields, 20 of "verno", 60 more of fields up to 152, and 100 of
    // "cityname", so 64 + 252 = 316.
    std::string file(316, '\0');
    PutU32At(file, 0, 1010);
    const size_t record = 64;
    // Each 4-byte field at record offset o holds 1000 + o, so an expected value names its offset;
    // for example, "bund" reading 1008 is offset 8.
    for (uint32_t offset = 0; offset < 72; offset += 4) PutU32At(file, record + offset, 1000 + offset);
    PutU32At(file, record + 52, 0xFFFFFFF0u);  // flaxsave beyond the int range
    // The string is exactly 20 characters, so it fills the field with no terminator.
    file.replace(record + 72, 20, "2.5.0-build-20150102");
    for (uint32_t offset = 92; offset < 152; offset += 4) PutU32At(file, record + offset, 1000 + offset);
    std::string city;
    for (int i = 0; i < 50; ++i) city += "\xB1\xB1";  // 50 x the first character of Beijing
    // 50 two-byte characters fill the 100 bytes, ending the file with no terminator.
    file.replace(record + 152, 100, city);
    WriteFile(Legacy(), file);

    Settings settings;
    ASSERT_EQ(Open(settings, true), 1);
    // The legacy file is deleted once it has been taken over.
    EXPECT_FALSE(fs::exists(Legacy()));
    // "firststart" reads 0 although every field of the record is nonzero. The offsets 32, 132,
    // 136, 144 and 148 are not checked.
    const KeyValue ints[] = {{"locationType", 1000}, {"comNum", 1004},     {"bund", 1008},       {"x", 1012},
                         {"y", 1016},            {"level", 1020},      {"rotation", 1024},   {"overlook", 1028},
                         {"mapmode", 1036},      {"cityid", 1040},     {"firststart", 0},    {"appupdate", 1068},
                         {"comvermax", 1092},    {"comvermid", 1096},  {"comvermin", 1100},  {"trafficopen", 1104},
                         {"flsopen", 1108},      {"favopen", 1112},    {"hotkeyopen", 1116}, {"hotkeypos", 1120},
                         {"hotkeyclspos", 1124}, {"albright", 1128},   {"exitstatus", 1140}};
    for (const KeyValue& c : ints) EXPECT_EQ(settings.Int(c.key), c.want) << c.key;
    // flaxsave compares as 4294967280; UInt's widening to long long keeps it positive.
    const KeyValue uints[] = {{"flaxsend", 1044}, {"flaxrecv", 1048}, {"flaxsave", 0xFFFFFFF0u}, {"flaxnowifi", 1056},
                          {"month", 1060}};
    for (const KeyValue& c : uints) EXPECT_EQ(settings.UInt(c.key), c.want) << c.key;
    EXPECT_EQ(settings.Text("verno"), u"2.5.0-build-20150102");
    EXPECT_EQ(settings.Text("cityname"), std::u16string(50, u'\u5317'));

    // Taken over means committed: another store on the same file sees the values at once.
    IVInterface* object = nullptr;
    // A second store on the same folder and name, opened independently of the settings component.
    ASSERT_EQ(_tavin_vi::V_CreateDataStorage(CVString("tavin_base_datastorage_sqlite_engine"), &object), 0u);
    auto* other = static_cast<_tavin_framework::IVDataStorageInterface*>(object);
    ASSERT_EQ(other->Open(Dir(), CVString("sysconfig"), CVString("fifo"), 0, 100, 1 << 20), 1);
    int bund = 0;
    EXPECT_EQ(other->GetInt(CVString("bund"), bund), 1);
    EXPECT_EQ(bund, 1008);
    other->Release();
}

// Every member of a JSON settings file is written under its own key, numbers held inside
// their range, members of the wrong type left out.
TEST_F(SysConfigTest, TakesAJsonFileOverWithItsOwnValues) {
    // Numbers of the wrong kind or outside their range are included on purpose: 1e12 and -5 for
    // unsigned keys, 1e10 for an int key. The file also holds a string for a number and a number
    // for a string.
    const std::string json = R"({"locationType": 1, "bund": 5200, "center": {"x": 12958000, "y": 4825000},
        "floataccuracy": 100, "level": 1650, "rotation": 9000, "overlook": -4500, "cityid": 289,
        "flaxsend": 1e12, "flaxrecv": -5, "flaxsave": 123456, "month": 7, "firststart": 1,
        "verno": "2.4.1", "cityname": "\u4e0a\u6d77", "automatic3d": 0, "comvermax": 1e10,
        "costalert": "yes", "accountname": 42, "salepush": 0})";
    WriteFile(Legacy(), json);

    Settings settings;
    ASSERT_EQ(Open(settings, true), 1);
    EXPECT_FALSE(fs::exists(Legacy()));
    // Keys missing from the file still read values (comNum 1, favopen 1, hand3d 1). "firststart"
    // reads 0 and "salepush" reads 1 despite the file's 1 and 0, while "tutorial" stays unstored.
    const KeyValue ints[] = {{"locationType", 1},
                         {"comNum", 1},
                         {"bund", 5200},
                         {"x", 12958000},
                         {"y", 4825000},
                         {"floataccuracy", 100},
                         {"cityid", 289},
                         {"mapmode", 0},
                         {"month", 7},
                         {"firststart", 0},
                         {"appupdate", 0},
                         {"comvermax", INT_MAX},
                         {"comvermin", 0},
                         {"favopen", 1},
                         {"satefficopen", 0},
                         {"automatic3d", 0},
                         {"hand3d", 1},
                         {"mapitsroute", 1},
                         {"salepush", 1},
                         {"costalert", Settings::kAbsent},  // not a number
                         {"tutorial", Settings::kAbsent}};
    for (const KeyValue& c : ints) EXPECT_EQ(settings.Int(c.key), c.want) << c.key;
    // flaxsend's 1e12 is held at 4294967295 and flaxrecv's -5 at 0.
    const KeyValue uints[] = {{"flaxsend", 4294967295u},
                          {"flaxrecv", 0},
                          {"flaxsave", 123456},
                          {"flaxnowifi", 0},
                          {"lastdelsatetime", Settings::kAbsent}};
    for (const KeyValue& c : uints) EXPECT_EQ(settings.UInt(c.key), c.want) << c.key;
    // Divided by floataccuracy: 1650 / 100 = 16.5, 9000 / 100 = 90 and -4500 / 100 = -45.
    EXPECT_EQ(settings.Float("level"), 16.5f);
    EXPECT_EQ(settings.Float("rotation"), 90.0f);
    EXPECT_EQ(settings.Float("overlook"), -45.0f);
    EXPECT_EQ(settings.Text("verno"), u"2.4.1");
    EXPECT_EQ(settings.Text("cityname"), u"\u4E0A\u6D77");
    // A number given for a string key is not stored.
    EXPECT_EQ(settings.Text("accountname"), u"<none>");
}

// Each file is padded to the record's 316 bytes: without the record's header it is JSON.
TEST_F(SysConfigTest, JsonLevelAndThreeDSwitchFromWhatIsThere) {
    struct Case {
        const char* json;
        float level;
        long long hand3d;
    };
    // Without a usable floataccuracy, the divisor is 1000: 16500 gives 16.5, and floataccuracy 0
    // gives 12000 / 1000 = 12. A missing level reads as 4 with the divisor 1000 but 400 with 10,
    // which is 4000 divided either way. hand3d is 1 only for automatic3d 2 here.
    const Case cases[] = {
        {"{}", 4.0f, 0},
        {R"({"level": 16500})", 16.5f, 0},
        {R"({"floataccuracy": 0, "level": 12000})", 12.0f, 0},
        {R"({"floataccuracy": 10})", 400.0f, 0},
        {R"({"automatic3d": 1})", 4.0f, 0},
        {R"({"automatic3d": 0, "hand3d": 0})", 4.0f, 0},
        {R"({"automatic3d": 2})", 4.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string json = c.json;
        // Spaces are JSON whitespace, so the object still parses while its length equals the
        // record's. Length alone therefore cannot choose the format.
        json.resize(316, ' ');
        WriteFile(Legacy(), json);
        // Scoped to one iteration, so each store closes before the next file is written.
        Settings settings;
        ASSERT_EQ(Open(settings, true), 1);
        EXPECT_EQ(settings.Float("level"), c.level);
        EXPECT_EQ(settings.Int("hand3d"), c.hand3d);
        EXPECT_EQ(settings.Int("firststart"), 0);
        EXPECT_FALSE(fs::exists(Legacy()));
    }
}

// Neither a whole record nor a JSON object: deleted with nothing written, and the store
// opens all the same.
TEST_F(SysConfigTest, ACorruptOrShortLegacyFileIsDeletedWithNothingWritten) {
    std::string wrongMagic(316, '\0');
    // The right length with the wrong header value.
    PutU32At(wrongMagic, 0, 1011);
    // The right header value with the wrong length, 200 and 317 bytes, so both the header value
    // and the exact size are required.
    std::string shortRecord(200, '\0');
    PutU32At(shortRecord, 0, 1010);
    std::string longRecord(317, '\0');
    PutU32At(longRecord, 0, 1010);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // "only a header" is the four bytes PutU32At writes for 1010.
    const Case cases[] = {{"316 bytes without the magic", wrongMagic},
                          {"record cut short", shortRecord},
                          {"record one byte long", longRecord},
                          {"empty", ""},
                          {"only a header", std::string("\xF2\x03\0\0", 4)},
                          {"JSON cut off", R"({"bund": 5200, "level": )"},
                          {"JSON array", "[1, 2, 3]"},
                          {"JSON number", "5200"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Legacy(), c.bytes);
        Settings settings;
        ASSERT_EQ(Open(settings, true), 1);
        EXPECT_FALSE(fs::exists(Legacy()));
        // "firststart" absent shows the failed takeover wrote nothing at all, not even the 0 a
        // successful one leaves.
        EXPECT_EQ(settings.Int("bund"), Settings::kAbsent);
        EXPECT_EQ(settings.Int("firststart"), Settings::kAbsent);
    }

    Settings settings;  // a named file that is not there changes nothing
    // The last case deleted the legacy file, so this Open names a path that no longer exists.
    EXPECT_EQ(Open(settings, true), 1);
    EXPECT_EQ(settings.Int("firststart"), Settings::kAbsent);
}

}  // namespace
