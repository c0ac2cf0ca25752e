// The settings while the data thread writes them to the disk: gets, sets and references on
// another thread go on meanwhile, and nothing given is lost, also when the store refuses it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DataTestSupport.h"
#include "QueryTestSupport.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

#include <testkit/Patience.h>

using _tavin_framework::CVDataStorage;
using _tavin_framework::CVSysConfig;
using _tavin_framework::IVInterface;
using _tavin_framework::IVSysConfigInterface;
using _tavin_vi::CVString;

namespace {

// Where the settings' store stops when it is about to commit, while the test holds it there.
class CommitGate {
public:
    void Close() {
        std::lock_guard<std::mutex> hold(mutex_);
        closed_ = true;
    }
    void Open() {
        std::lock_guard<std::mutex> hold(mutex_);
        closed_ = false;
        changed_.notify_all();
    }
    // Called by the store. Waits while the gate is closed, bounded by the patience: a
    // caller held up behind it then gets through, and the test sees that it had to.
    void Pass() {
        std::unique_lock<std::mutex> hold(mutex_);
        held_ = closed_;
        changed_.notify_all();
        if (!changed_.wait_for(hold, kPatience, [&] { return !closed_; })) outwaited_ = true;
        held_ = false;
    }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, kPatience, [&] { return held_; });
    }
    bool Outwaited() {
        std::lock_guard<std::mutex> hold(mutex_);
        return outwaited_;
    }

private:
    static inline const std::chrono::milliseconds kPatience = testkit::duration();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool held_ = false;
    bool outwaited_ = false;
};

CommitGate& Gate() {
    static CommitGate gate;
    return gate;
}

bool& StoreRefusesWrites() {
    static bool refuses = false;
    return refuses;
}

int& WritesTried() {
    static int tried = 0;
    return tried;
}

// The sqlite store with its commits at the gate and its writes refused while the test says.
class GatedStore final : public CVDataStorage {
public:
    GatedStore() { SetEngine(CVString("sqlite")); }
    int SetData(const CVString& key, const unsigned char* data, int length) override {
        ++WritesTried();
        return StoreRefusesWrites() ? 0 : CVDataStorage::SetData(key, data, length);
    }
    int Commit() override {
        Gate().Pass();
        return CVDataStorage::Commit();
    }
    int CommitIfDue() override {
        Gate().Pass();
        return CVDataStorage::CommitIfDue();
    }
};

uint32_t CreateGatedStore(const CVString& interfaceName, IVInterface** out) {
    if (!out) return _tavin_vi::kVComNoInterface;
    auto* store = _tavin_vi::VNew<GatedStore>(V_FILE_LINE);
    const uint32_t result = store->QueryInterface(interfaceName, out);
    if (result != _tavin_vi::kVComOk) _tavin_vi::VDelete(store);
    return result;
}

IVSysConfigInterface* MakeSettings() {
    IVInterface* out = nullptr;
    _tavin_vi::CVComServer::CreateInstance(CVString(CVSysConfig::kComponentName), CVString(CVSysConfig::kInterfaceName),
                                           &out);
    return static_cast<IVSysConfigInterface*>(out);
}

// The settings over the gated store in a scratch folder.
class SysConfigSyncTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(datatest::EngineStarted());
        _tavin_vi::CVComServer::InitComServer();
        _tavin_vi::CVComServer::RegisterComponent(CVString(_tavin_vi::kVDataStorageComponent), CreateGatedStore);
        _tavin_vi::CVComServer::RegisterComponent(CVString(CVSysConfig::kComponentName), CVSysConfig::CreateInstance);
        settings_ = MakeSettings();
        ASSERT_NE(settings_, nullptr);
        ASSERT_EQ(settings_->Init(dir_.Dir(), CVString("sysconfig"), CVString("fifo"), 10, 100, 1 << 20, CVString()), 1);
    }
    void TearDown() override {
        Gate().Open();
        StoreRefusesWrites() = false;
        if (settings_) settings_->Release();
    }

    // The key's value as another connection reads it from the file.
    int OnDisk(const char* key) const {
        IVInterface* object = nullptr;
        if (_tavin_vi::V_CreateDataStorage(CVString("tavin_base_datastorage_sqlite_engine"), &object) != 0) return -1;
        auto* store = static_cast<_tavin_framework::IVDataStorageInterface*>(object);
        int value = -1;
        if (!store->Open(dir_.Dir(), CVString("sysconfig"), CVString("fifo"), 0, 100, 1 << 20) ||
            !store->GetInt(CVString(key), value))
            value = -1;
        store->Release();
        return value;
    }

    datatest::ScratchDir dir_{"sysconfig-sync"};
    IVSysConfigInterface* settings_ = nullptr;
};

TEST_F(SysConfigSyncTest, GetsSetsAndReferencesGoOnWhileTheDataThreadsSyncWaitsForTheDisk) {
    ASSERT_EQ(settings_->SetInt(CVString("level"), 16), 1);
    Gate().Close();
    std::thread dataThread([] { CVSysConfig::CommitSharedIfDue(); });
    ASSERT_TRUE(Gate().WaitUntilHeld());

    int level = 0;
    EXPECT_EQ(settings_->GetInt(CVString("level"), level), 1);
    EXPECT_EQ(level, 16);
    EXPECT_EQ(settings_->SetInt(CVString("rotation"), 90), 1);
    IVSysConfigInterface* another = MakeSettings();
    ASSERT_EQ(another, settings_) << "the one instance";
    another->Release();
    EXPECT_FALSE(Gate().Outwaited()) << "a call waited for the sync";

    Gate().Open();
    dataThread.join();
    EXPECT_FALSE(Gate().Outwaited()) << "a call waited for the sync";
    ASSERT_EQ(settings_->Commit(), 1);
    EXPECT_EQ(OnDisk("level"), 16);
    EXPECT_EQ(OnDisk("rotation"), 90) << "made during the sync, written by the next";
}

TEST_F(SysConfigSyncTest, AChangeTheStoreRefusesIsWrittenByALaterSync) {
    ASSERT_EQ(settings_->SetInt(CVString("bund"), 4800), 1);
    StoreRefusesWrites() = true;
    EXPECT_EQ(settings_->Commit(), 0);
    EXPECT_EQ(OnDisk("bund"), -1);
    int bund = 0;
    EXPECT_EQ(settings_->GetInt(CVString("bund"), bund), 1);
    EXPECT_EQ(bund, 4800);

    // Changed again meanwhile: the newer value is the one written.
    ASSERT_EQ(settings_->SetInt(CVString("level"), 3), 1);
    EXPECT_EQ(settings_->Commit(), 0);
    ASSERT_EQ(settings_->SetInt(CVString("level"), 4), 1);
    StoreRefusesWrites() = false;
    ASSERT_EQ(settings_->Commit(), 1);
    EXPECT_EQ(OnDisk("bund"), 4800);
    EXPECT_EQ(OnDisk("level"), 4);
}

// The test's milliseconds clock for the age of changes, in use for a scope.
std::atomic<uint32_t> g_testMs{0};
uint32_t TestMs() { return g_testMs.load(); }
struct TestClockInUse {
    TestClockInUse() { CVDataStorage::SetClock(TestMs); }
    ~TestClockInUse() { CVDataStorage::SetClock(nullptr); }
};

// The data thread's sync commits once the first change has waited its age, counted from the
// change, not from when the sync handed it over; a write the store refused is tried again an
// age later, not at every pass.
TEST_F(SysConfigSyncTest, TheDataThreadsSyncCommitsAnAgeAfterTheChangeAndRetriesARefusalAnAgeLater) {
    const TestClockInUse clock;
    g_testMs = 5000;
    ASSERT_EQ(settings_->SetInt(CVString("bund"), 1), 1);
    g_testMs += CVDataStorage::kCommitAgeMs - 1;
    CVSysConfig::CommitSharedIfDue();
    EXPECT_EQ(OnDisk("bund"), -1) << "younger than its age";
    g_testMs += 1;
    CVSysConfig::CommitSharedIfDue();
    EXPECT_EQ(OnDisk("bund"), 1);

    StoreRefusesWrites() = true;
    ASSERT_EQ(settings_->SetInt(CVString("bund"), 2), 1);
    g_testMs += CVDataStorage::kCommitAgeMs;
    WritesTried() = 0;
    for (int pass = 0; pass < 5; ++pass) CVSysConfig::CommitSharedIfDue();
    EXPECT_EQ(WritesTried(), 1);
    StoreRefusesWrites() = false;
    g_testMs += CVDataStorage::kCommitAgeMs - 1;
    CVSysConfig::CommitSharedIfDue();
    EXPECT_EQ(WritesTried(), 1);
    g_testMs += 1;
    CVSysConfig::CommitSharedIfDue();
    EXPECT_EQ(WritesTried(), 2);
    EXPECT_EQ(OnDisk("bund"), 2);
}

}  // namespace
