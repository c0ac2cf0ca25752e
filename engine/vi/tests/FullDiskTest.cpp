// The engine's writers on a full disk, a small file system of the test's own filled up: each
// fails with a 0 result, keeps what it had stored whole, loses nothing it said it stored, and
// works again once there is room.
#include <gtest/gtest.h>

#include <testkit/SmallDisk.h>

#include <fstream>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vsi/posix/VFile.h"

namespace full_disk {

using _tavin_framework::CVDataStorage;
using _tavin_framework::IVInterface;
using _tavin_vi::CVString;

constexpr int kKeys = 32;
constexpr size_t kValueBytes = 1024;

CVString KeyOf(int i) { return CVString(("key" + std::to_string(i)).c_str()); }

// round 0 is what the store held before the disk filled up.
std::string ValueOf(int key, int round) { return vitest::Pattern(kValueBytes, uint32_t(key * 1000 + round)); }

// A store of one engine in dir, opened as its owner opens it; destroying it is the end of the
// program, reopening it a restart.
class Store {
public:
    Store(const std::string& engine, const std::string& dir) {
        IVInterface* object = nullptr;
        const CVString name(("tavin_base_datastorage_" + engine + "_engine").c_str());
        if (_tavin_vi::V_CreateDataStorage(name, &object) != _tavin_vi::kVComOk) return;
        store_ = static_cast<CVDataStorage*>(object);
        opened_ = store_->Open(vitest::P(dir), "kv", "fifo", 10, 1000, 1 << 22) == 1;
    }
    ~Store() {
        if (store_) store_->Release();
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool opened() const { return opened_; }
    bool Set(int key, const std::string& value) {
        return store_->SetData(KeyOf(key), reinterpret_cast<const unsigned char*>(value.data()), int(value.size())) == 1;
    }
    int Commit() { return store_->Commit(); }
    std::string Get(int key) {
        unsigned char* data = nullptr;
        int length = 0;
        if (!store_->GetData(KeyOf(key), &data, &length)) return "<none>";
        std::string value(reinterpret_cast<const char*>(data), size_t(length));
        _tavin_vi::CVMem::Deallocate(data);
        return value;
    }

private:
    CVDataStorage* store_ = nullptr;
    bool opened_ = false;
};

// Bytes left on the disk when the changes come: the point where they start to fail.
struct Room {
    const char* what;
    size_t bytes;
};

class FullDiskStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::EngineStarted());
        if (!disk_.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk_.whyNot();
    }
    std::string dir() const { return disk_.path() + "/"; }

    testkit::SmallDisk disk_;
};

INSTANTIATE_TEST_SUITE_P(Engines, FullDiskStoreTest, ::testing::Values("sqlite", "file"));

TEST_P(FullDiskStoreTest, FailsWithoutLosingWhatItSaidItStored) {
    {
        Store store(GetParam(), dir());
        ASSERT_TRUE(store.opened());
        for (int i = 0; i < kKeys; ++i) ASSERT_TRUE(store.Set(i, ValueOf(i, 0)));
        ASSERT_EQ(store.Commit(), 1);
    }
    const Room rooms[] = {{"16 KB left", 16 << 10}, {"8 KB left", 8 << 10}, {"nothing left", 0}};
    int round = 0;
    for (const Room& room : rooms) {
        SCOPED_TRACE(room.what);
        ++round;
        std::vector<bool> accepted(kKeys);
        int committed = 0;
        {
            ASSERT_TRUE(disk_.fill(room.bytes));
            Store store(GetParam(), dir());
            ASSERT_TRUE(store.opened());
            for (int i = 0; i < kKeys; ++i) accepted[i] = store.Set(i, ValueOf(i, round));
            committed = store.Commit();
        }
        // A restart on the full disk: every key holds a value it was given, and one Commit
        // said was stored is there.
        Store store(GetParam(), dir());
        ASSERT_TRUE(store.opened());
        for (int i = 0; i < kKeys; ++i) {
            SCOPED_TRACE("key " + std::to_string(i));
            const std::string value = store.Get(i);
            const bool isNew = accepted[i] && value == ValueOf(i, round);
            EXPECT_TRUE(isNew || value == ValueOf(i, round - 1)) << "neither the stored value nor the new one";
            if (committed == 1) {
                EXPECT_EQ(isNew, bool(accepted[i])) << "a change Commit said was stored is lost";
            }
        }
        // Back on a disk with room, the same changes are stored whole.
        disk_.release();
        for (int i = 0; i < kKeys; ++i) ASSERT_TRUE(store.Set(i, ValueOf(i, round)));
        ASSERT_EQ(store.Commit(), 1);
    }
    Store store(GetParam(), dir());
    for (int i = 0; i < kKeys; ++i) EXPECT_EQ(store.Get(i), ValueOf(i, round)) << "key " << i;
}

// A stream whose buffered bytes meet a full disk as it closes: Close says so, once, and the
// freed stream is never closed again (the owner's destructor closes too).
TEST(FullDiskFileTest, CloseReportsTheBytesItCouldNotWrite) {
    ASSERT_TRUE(vitest::EngineStarted());
    testkit::SmallDisk disk;
    if (!disk.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk.whyNot();
    ASSERT_TRUE(disk.fill(0));
    _tavin_vi::CVFile file;
    ASSERT_TRUE(file.Open(vitest::P(disk.path() + "/out"), _tavin_vi::kVFileReadWrite | _tavin_vi::kVFileCreate));
    const std::string bytes(100, 'x');  // held in the stream's buffer until it closes
    EXPECT_EQ(file.Write(bytes.data(), uint32_t(bytes.size())), bytes.size());
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpened());
    EXPECT_TRUE(file.Close()) << "nothing left to close";
    // With room again the same file takes the bytes.
    disk.release();
    ASSERT_TRUE(file.Open(vitest::P(disk.path() + "/out"), _tavin_vi::kVFileReadWrite | _tavin_vi::kVFileCreate));
    EXPECT_EQ(file.Write(bytes.data(), uint32_t(bytes.size())), bytes.size());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(vitest::ReadFile(disk.path() + "/out"), bytes);
}

}  // namespace full_disk
