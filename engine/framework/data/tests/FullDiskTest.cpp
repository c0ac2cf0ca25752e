// The data engine's writers on a full disk, a small file system of the test's own filled up:
// the settings, a download's partial file and the offline cities' record. Each fails with a
// 0 result, keeps what it had stored whole, loses nothing it said it stored, and stores it once
// there is room again.
#include <gtest/gtest.h>

#include <testkit/SmallDisk.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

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

// One writer of the engine as its owner drives it, in a folder on the small disk.
class Writer {
public:
    virtual ~Writer() = default;
    // Writes round's content: whether the writer said it is stored.
    virtual bool Write(int round) = 0;
    // What its owner does once the disk has room again, without a restart: true once stored.
    virtual bool Retry(int round) = 0;
    // The round whose content the folder holds whole, read as after a restart; -1 for none.
    virtual int Stored() = 0;
};

// 32 settings of 1 KB each, committed together.
class SettingsWriter : public Writer {
public:
    static constexpr int kKeys = 32;

    explicit SettingsWriter(std::string dir) : dir_(std::move(dir)) {
        _tavin_vi::CVComServer::InitComServer();
        _tavin_vi::V_RegisterDataStorage();
        _tavin_vi::CVComServer::RegisterComponent(CVString(CVSysConfig::kComponentName), CVSysConfig::CreateInstance);
        Open();
    }
    ~SettingsWriter() override { Close(); }

    bool Write(int round) override {
        for (int i = 0; i < kKeys; ++i) {
            const std::string value = Value(i, round);
            if (!config_->SetData(Key(i), reinterpret_cast<const unsigned char*>(value.data()), int(value.size())))
                return false;
        }
        return config_->Commit() == 1;
    }
    bool Retry(int) override { return config_->Commit() == 1; }
    int Stored() override {
        Close();  // a restart: the program's copy goes, the store is read anew
        Open();
        int round = -1;
        for (int i = 0; i < kKeys; ++i) {
            unsigned char* data = nullptr;
            int length = 0;
            if (!config_->GetData(Key(i), &data, &length)) return -1;
            const std::string value(reinterpret_cast<const char*>(data), size_t(length));
            _tavin_vi::CVMem::Deallocate(data);
            const int found = RoundOf(i, value);
            if (found < 0 || (round >= 0 && found != round)) return -1;  // torn: not one moment
            round = found;
        }
        return round;
    }

private:
    static CVString Key(int i) { return CVString(("setting" + std::to_string(i)).c_str()); }
    static std::string Value(int key, int round) { return Bytes(1024, key * 100 + round); }
    static int RoundOf(int key, const std::string& value) {
        for (int round = 0; round < 10; ++round)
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
class DownloadWriter : public Writer {
public:
    static constexpr size_t kFileBytes = 64 << 10;
    static constexpr size_t kPiece = 1000;  // as a socket read hands them over

    explicit DownloadWriter(std::string dir) : dir_(std::move(dir)) {
        mission_.type = 8;
        mission_.fileName = "town";
        mission_.url = "http://127.0.0.1/town";
    }

    bool Write(int round) override {
        CBVDBMission fresh = mission_;
        fresh.RemovePartial(Dir());
        return SaveFrom(fresh, round, 0);
    }
    bool Retry(int round) override {
        CBVDBMission resumed = mission_;
        if (!resumed.GetPartialSize(Dir())) resumed.received = 0;
        const std::string partial = ReadWhole(dir_ + "town.dat_seg");
        // The partial file holds what was saved, nothing else: a resume takes it as it is.
        if (partial != "<none>" && partial != Content(round).substr(0, partial.size())) return false;
        return SaveFrom(resumed, round, resumed.received);
    }
    int Stored() override {
        const std::string finished = ReadWhole(dir_ + "town.dat_svc");
        for (int round = 0; round < 10; ++round)
            if (finished == Content(round)) return round;
        return -1;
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
class CityRecordWriter : public Writer {
public:
    explicit CityRecordWriter(std::string dir) : path_(std::move(dir) + "DVUserdat.cfg") {}

    bool Write(int round) override {
        const std::string text = Content(round);
        return _tavin_framework::BVDCWriteFileAtomically(CVString(path_.c_str()), text.data(), uint32_t(text.size())) ==
               1;
    }
    bool Retry(int round) override { return Write(round); }
    int Stored() override {
        const std::string stored = ReadWhole(path_);
        for (int round = 0; round < 10; ++round)
            if (stored == Content(round)) return round;
        return -1;
    }

private:
    static std::string Content(int round) { return Bytes(24 << 10, 9000 + round); }
    std::string path_;
};

struct WriterCase {
    const char* name;
    std::function<std::unique_ptr<Writer>(const std::string& dir)> make;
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
    testing::Values(WriterCase{"Settings", [](const std::string& dir) { return std::make_unique<SettingsWriter>(dir); }},
                    WriterCase{"Download", [](const std::string& dir) { return std::make_unique<DownloadWriter>(dir); }},
                    WriterCase{"CityRecord",
                               [](const std::string& dir) { return std::make_unique<CityRecordWriter>(dir); }}),
    NameOf);

TEST_P(FullDiskWriterTest, KeepsWhatItStoredAndStoresWhatItWasGivenOnceThereIsRoom) {
    const std::string dir = disk_.path() + "/";
    std::unique_ptr<Writer> writer = GetParam().make(dir);
    ASSERT_TRUE(writer->Write(0));
    ASSERT_EQ(writer->Stored(), 0);
    const size_t rooms[] = {16 << 10, 8 << 10, 0};
    int round = 0;
    for (size_t room : rooms) {
        SCOPED_TRACE(std::to_string(room >> 10) + " KB left");
        // Restarted on the full disk: the last round whole, or this one when it said so.
        ++round;
        ASSERT_TRUE(disk_.fill(room));
        const bool said = writer->Write(round);
        const int stored = writer->Stored();
        if (said) {
            EXPECT_EQ(stored, round) << "said it stored what it lost";
        } else {
            EXPECT_TRUE(stored == round - 1 || stored == round) << "holds " << stored << ", not one round whole";
        }
        // Room again before a restart: what it was given is stored.
        ++round;
        ASSERT_TRUE(disk_.fill(room));
        writer->Write(round);
        disk_.release();
        EXPECT_TRUE(writer->Retry(round));
        EXPECT_EQ(writer->Stored(), round) << "what it was given before the disk had room is not stored";
    }
}

}  // namespace full_disk
