// The data engine's writers on a full disk, a small file system of the test's own filled up:
// the settings, a download's partial file and the offline cities' record. Each fails with a
// 0 result, keeps what it had stored whole, loses nothing it said it stored, and stores it once
// there is room again.
#include <gtest/gtest.h>

#include <testkit/FullDiskRounds.h>
#include <testkit/SmallDisk.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "framework/data/config/BVDCRecordFile.h"
#include "framework/data/mission/BVDBMission.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

namespace full_disk {

using _tavin_framework::CBVDBMission;
using _tavin_framework::CVSysConfig;
using _tavin_framework::IVInterface;
using _tavin_framework::IVSysConfigInterface;
using _tavin_vi::CVString;

// Deterministic bytes of one round: a value read back shows which round wrote it.
std::string Bytes(size_t length, int seed) {
    std::string bytes(length, '\0');
    uint32_t x = uint32_t(seed) * 2654435761u + 12345u;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 16);
    }
    return bytes;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
}

// 32 settings of 1 KB each, committed together.
class SettingsWriter : public testkit::FullDiskWriter {
public:
    static constexpr int kKeys = 32;

    // The usual rooms, then a sweep across the room where the store takes every change and only
    // the Commit's own write fails (48 KB here; the store's pages and journal may move it): what
    // was handed over is written again at the next Commit, not taken for stored.
    static std::vector<size_t> Rooms() {
        std::vector<size_t> rooms = testkit::fullDiskRooms();
        for (size_t kb = 40; kb <= 72; kb += 4) rooms.push_back(kb << 10);
        return rooms;
    }

    explicit SettingsWriter(std::string dir) : dir_(std::move(dir)) {
        _tavin_vi::CVComServer::InitComServer();
        _tavin_vi::V_RegisterDataStorage();
        _tavin_vi::CVComServer::RegisterComponent(CVString(CVSysConfig::kComponentName), CVSysConfig::CreateInstance);
        Open();
    }
    ~SettingsWriter() override { Close(); }

    bool write(int round) override {
        for (int i = 0; i < kKeys; ++i) {
            const std::string value = Value(i, round);
            if (!config_->SetData(Key(i), reinterpret_cast<const unsigned char*>(value.data()), int(value.size())))
                return false;
        }
        return config_->Commit() == 1;
    }
    bool retry(int) override { return config_->Commit() == 1; }
    int stored() override {
        Close();  // a restart: the program's copy goes, the store is read anew
        Open();
        int round = -1;
        for (int i = 0; i < kKeys; ++i) {
            unsigned char* data = nullptr;
            int length = 0;
            if (!config_->GetData(Key(i), &data, &length)) return kTorn;
            const std::string value(reinterpret_cast<const char*>(data), size_t(length));
            _tavin_vi::CVMem::Deallocate(data);
            const int found = RoundOf(i, value);
            if (found < 0 || (round >= 0 && found != round)) return kTorn;  // not one moment
            round = found;
        }
        return round;
    }

private:
    static CVString Key(int i) { return CVString(("setting" + std::to_string(i)).c_str()); }
    static std::string Value(int key, int round) { return Bytes(1024, key * 100 + round); }
    static int RoundOf(int key, const std::string& value) {
        static const int last = 2 * int(Rooms().size());  // two rounds a room after round 0
        for (int round = 0; round <= last; ++round)
            if (value == Value(key, round)) return round;
        return -1;
    }
    void Open() {
        IVInterface* out = nullptr;
        _tavin_vi::CVComServer::CreateInstance(CVString(CVSysConfig::kComponentName),
                                               CVString(CVSysConfig::kInterfaceName), &out);
        config_ = static_cast<IVSysConfigInterface*>(out);
        ASSERT_TRUE(config_);
        ASSERT_EQ(config_->Init(CVString(dir_.c_str()), CVString("sysconfig"), CVString("fifo"), 10, 100, 1 << 20,
                                CVString()),
                  1);
    }
    void Close() {
        if (config_) config_->Release();
        config_ = nullptr;
    }

    std::string dir_;
    IVSysConfigInterface* config_ = nullptr;
};

// A city file of 64 KB downloaded in pieces of 1000 bytes into its partial file, then finished; a
// piece that is not saved ends the download, which resumes from the partial file's size.
class DownloadWriter : public testkit::FullDiskWriter {
public:
    static constexpr size_t kFileBytes = 64 << 10;
    static constexpr size_t kPiece = 1000;  // as a socket read hands them over

    explicit DownloadWriter(std::string dir) : dir_(std::move(dir)) {
        mission_.type = 8;
        mission_.fileName = "town";
        mission_.url = "http://127.0.0.1/town";
    }

    bool write(int round) override {
        CBVDBMission fresh = mission_;
        fresh.RemovePartial(Dir());
        return SaveFrom(fresh, round, 0);
    }
    bool retry(int round) override {
        CBVDBMission resumed = mission_;
        if (!resumed.GetPartialSize(Dir())) resumed.received = 0;
        const std::string partial = ReadWhole(dir_ + "town.dat_seg");
        // The partial file holds what was saved, nothing else: a resume takes it as it is.
        if (partial != "<none>" && partial != Content(round).substr(0, partial.size())) return false;
        return SaveFrom(resumed, round, resumed.received);
    }
    int stored() override {
        const std::string finished = ReadWhole(dir_ + "town.dat_svc");
        for (int round = 0; round < 10; ++round)
            if (finished == Content(round)) return round;
        return kNothing;
    }

private:
    static std::string Content(int round) { return Bytes(kFileBytes, 7000 + round); }
    CVString Dir() const { return CVString(dir_.c_str()); }
    bool SaveFrom(CBVDBMission& mission, int round, size_t from) {
        const std::string content = Content(round);
        for (size_t at = from; at < content.size(); at += kPiece) {
            const size_t piece = std::min(kPiece, content.size() - at);
            if (!mission.Save(Dir(), content.data() + at, uint32_t(piece), 0)) return false;
        }
        return mission.Save(Dir(), nullptr, 0, 1) == 1;
    }

    std::string dir_;
    CBVDBMission mission_;
};

// The record of the offline cities, rewritten whole at each change.
class CityRecordWriter : public testkit::FullDiskWriter {
public:
    explicit CityRecordWriter(std::string dir) : path_(std::move(dir) + "DVUserdat.cfg") {}

    bool write(int round) override {
        const std::string text = Content(round);
        return _tavin_framework::BVDCWriteFileAtomically(CVString(path_.c_str()), text.data(), uint32_t(text.size())) ==
               1;
    }
    bool retry(int round) override { return write(round); }
    int stored() override {
        const std::string stored = ReadWhole(path_);
        for (int round = 0; round < 10; ++round)
            if (stored == Content(round)) return round;
        return kNothing;
    }

private:
    static std::string Content(int round) { return Bytes(24 << 10, 9000 + round); }
    std::string path_;
};

struct WriterCase {
    const char* name;
    std::function<std::unique_ptr<testkit::FullDiskWriter>(const std::string& dir)> make;
    std::vector<size_t> rooms = testkit::fullDiskRooms();
};

std::string NameOf(const testing::TestParamInfo<WriterCase>& info) { return info.param.name; }
void PrintTo(const WriterCase& writer, std::ostream* out) { *out << writer.name; }

class FullDiskWriterTest : public testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(datatest::EngineStarted());
        if (!disk_.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk_.whyNot();
    }
    testkit::SmallDisk disk_;
};

INSTANTIATE_TEST_SUITE_P(
    Writers, FullDiskWriterTest,
    testing::Values(WriterCase{"Settings", [](const std::string& dir) { return std::make_unique<SettingsWriter>(dir); },
                               SettingsWriter::Rooms()},
                    WriterCase{"Download", [](const std::string& dir) { return std::make_unique<DownloadWriter>(dir); }},
                    WriterCase{"CityRecord",
                               [](const std::string& dir) { return std::make_unique<CityRecordWriter>(dir); }}),
    NameOf);

TEST_P(FullDiskWriterTest, KeepsWhatItStoredAndStoresWhatItWasGivenOnceThereIsRoom) {
    const std::unique_ptr<testkit::FullDiskWriter> writer = GetParam().make(disk_.path() + "/");
    for (const std::string& fault : testkit::fullDiskFaults(disk_, *writer, GetParam().rooms)) ADD_FAILURE() << fault;
}

}  // namespace full_disk
