// The settings while their committer writes them to the disk: gets, sets and references on
// another thread go on meanwhile, a sync commits whole or not at all, and nothing given is lost,
// also when the store refuses it or its commit waits for the file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "DataTestSupport.h"
#include "QueryTestSupport.h"
#include "support/EngineRunner.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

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
    static inline const std::chrono::milliseconds kPatience{datatest::kPatienceMs};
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

// The test's milliseconds clock for the stores. Moving it tells the settings' committer, which
// waits on it.
std::atomic<uint32_t> g_syncTestMs{0};
uint32_t SyncTestMs() { return g_syncTestMs.load(); }
void MoveSyncTestClock(uint32_t ms) {
    g_syncTestMs += ms;
    CVDataStorage::ClockMoved();
}

// What the gated store does wrong while the test says; read on the committer's thread.
struct StoreFaults {
    std::atomic<bool> refuseEveryWrite{false};
    std::atomic<const char*> refusedKey{nullptr};  // refused alone
    std::atomic<bool> refuseCommits{false};
    std::atomic<uint32_t> commitTakesMs{0};  // on the test's clock, as a busy file makes it wait
    std::atomic<int> writesTried{0};
    std::atomic<int> commitsTried{0};

    bool Refuses(const CVString& key) const {
        const char* refused = refusedKey.load();
        return refuseEveryWrite.load() || (refused && key.Compare(refused) == 0);
    }
    void Clear() {
        refuseEveryWrite = refuseCommits = false;
        refusedKey = nullptr;
        commitTakesMs = 0;
        writesTried = commitsTried = 0;
    }
};

StoreFaults& Faults() {
    static StoreFaults faults;
    return faults;
}

// The sqlite store with its commits at the gate, and its writes and commits refused while the
// test says.
class GatedStore final : public CVDataStorage {
public:
    GatedStore() { SetEngine(CVString("sqlite")); }
    int SetData(const CVString& key, const unsigned char* data, int length) override {
        ++Faults().writesTried;
        // Refused by the store itself, as a change it cannot take, so that the store does
        // what a refusal makes it do.
        return CVDataStorage::SetData(key, data, Faults().Refuses(key) ? 0 : length);
    }
    int Commit() override {
        Gate().Pass();
        ++Faults().commitsTried;
        g_syncTestMs += Faults().commitTakesMs.load();
        return Faults().refuseCommits.load() ? 0 : CVDataStorage::Commit();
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

// The settings over the gated store in a scratch folder, on the test's clock: nothing comes of
// age unless the test moves it. No map runs, so nothing but the settings' own committer syncs.
class SysConfigSyncTest : public testing::Test {
protected:
    void SetUp() override {
        g_syncTestMs = 5000;
        CVDataStorage::SetClock(SyncTestMs);
        ASSERT_TRUE(datatest::EngineStarted());
        _tavin_vi::CVComServer::InitComServer();
        _tavin_vi::CVComServer::RegisterComponent(CVString(_tavin_vi::kVDataStorageComponent), CreateGatedStore);
        _tavin_vi::CVComServer::RegisterComponent(CVString(CVSysConfig::kComponentName), CVSysConfig::CreateInstance);
        settings_ = MakeSettings();
        ASSERT_NE(settings_, nullptr);
        ASSERT_EQ(settings_->Init(dir_.Dir(), CVString("sysconfig"), CVString("fifo"), 10, 100, 1 << 20, CVString()), 1);
        Faults().Clear();  // counts what the test does, not the opening
    }
    void TearDown() override {
        Gate().Open();
        Faults().Clear();
        if (settings_) settings_->Release();
        CVDataStorage::SetClock(nullptr);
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

    // Waits for what the committer does on its own thread.
    static bool WaitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(datatest::kPatienceMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Waits until the committer's sync did what `done` looks for and ended: the committer waits
    // on the clock again, and a failure it met counts from the time before the test moves it.
    static bool WaitUntilSyncEnded(const std::function<bool()>& done) {
        return WaitUntil([&] { return done() && CVDataStorage::ClockWaitersWaiting() > 0; });
    }

    datatest::ScratchDir dir_{"sysconfig-sync"};
    IVSysConfigInterface* settings_ = nullptr;
};

TEST_F(SysConfigSyncTest, GetsSetsAndReferencesGoOnWhileTheCommittersSyncWaitsForTheDisk) {
    ASSERT_EQ(settings_->SetInt(CVString("level"), 16), 1);
    Gate().Close();
    MoveSyncTestClock(CVDataStorage::kCommitAgeMs);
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
    EXPECT_TRUE(WaitUntil([&] { return OnDisk("level") == 16; }));
    EXPECT_FALSE(Gate().Outwaited()) << "a call waited for the sync";
    ASSERT_EQ(settings_->Commit(), 1);
    EXPECT_EQ(OnDisk("rotation"), 90) << "made during the sync, written by the next";
}

TEST_F(SysConfigSyncTest, AChangeTheStoreRefusesIsWrittenByALaterSync) {
    ASSERT_EQ(settings_->SetInt(CVString("bund"), 4800), 1);
    Faults().refuseEveryWrite = true;
    EXPECT_EQ(settings_->Commit(), 0);
    EXPECT_EQ(OnDisk("bund"), -1);
    int bund = 0;
    EXPECT_EQ(settings_->GetInt(CVString("bund"), bund), 1);
    EXPECT_EQ(bund, 4800);

    // Changed again meanwhile: the newer value is the one written.
    ASSERT_EQ(settings_->SetInt(CVString("level"), 3), 1);
    EXPECT_EQ(settings_->Commit(), 0);
    ASSERT_EQ(settings_->SetInt(CVString("level"), 4), 1);
    Faults().refuseEveryWrite = false;
    ASSERT_EQ(settings_->Commit(), 1);
    EXPECT_EQ(OnDisk("bund"), 4800);
    EXPECT_EQ(OnDisk("level"), 4);
}

// A sync writes in key order: "a" before "b", although "b" was set first. "a" on disk without
// "b" is a state the settings never were in; neither the sync's own commit nor the store's
// commit by age, due in the middle of a later sync's writes, may leave it.
TEST_F(SysConfigSyncTest, ASyncCommitsWholeOrNotAtAll) {
    ASSERT_EQ(settings_->SetInt(CVString("b"), 1), 1);
    ASSERT_EQ(settings_->SetInt(CVString("a"), 1), 1);
    Faults().refusedKey = "b";
    EXPECT_EQ(settings_->Commit(), 0);
    EXPECT_EQ(OnDisk("a"), -1) << "a part of a sync committed";

    // The committer tries again an age later: the store refuses "b" again and takes "c", while
    // the write of "a" has waited in the store longer than its age.
    ASSERT_EQ(settings_->SetInt(CVString("c"), 1), 1);
    Faults().writesTried = 0;
    MoveSyncTestClock(CVDataStorage::kCommitAgeMs);
    ASSERT_TRUE(WaitUntil([&] { return Faults().writesTried == 2; }));
    EXPECT_EQ(OnDisk("a"), -1) << "a part of a sync committed";
    EXPECT_EQ(OnDisk("c"), -1) << "a part of a sync committed";

    Faults().refusedKey = nullptr;
    ASSERT_EQ(settings_->Commit(), 1);
    for (const char* key : {"a", "b", "c"}) EXPECT_EQ(OnDisk(key), 1) << key;
}

// Nothing else syncs here: the settings' committer commits a change once it has waited its age,
// counted from the change; a write the store refused is tried again an age later, not at once.
TEST_F(SysConfigSyncTest, TheCommitterCommitsAChangeAnAgeAfterItAndRetriesARefusalAnAgeLater) {
    ASSERT_EQ(settings_->SetInt(CVString("bund"), 1), 1);
    MoveSyncTestClock(CVDataStorage::kCommitAgeMs - 1);
    EXPECT_EQ(OnDisk("bund"), -1) << "younger than its age";
    MoveSyncTestClock(1);
    EXPECT_TRUE(WaitUntil([&] { return OnDisk("bund") == 1; }));

    Faults().refuseEveryWrite = true;
    Faults().writesTried = 0;
    ASSERT_EQ(settings_->SetInt(CVString("bund"), 2), 1);
    MoveSyncTestClock(CVDataStorage::kCommitAgeMs);
    ASSERT_TRUE(WaitUntilSyncEnded([&] { return Faults().writesTried == 1; }));
    Faults().refuseEveryWrite = false;
    MoveSyncTestClock(CVDataStorage::kCommitAgeMs - 1);
    EXPECT_EQ(Faults().writesTried, 1) << "tried again before an age had passed";
    MoveSyncTestClock(1);
    EXPECT_TRUE(WaitUntil([&] { return OnDisk("bund") == 2; }));
    EXPECT_EQ(Faults().writesTried, 2);
}

// A commit that waits for the file (another connection holds it) and then fails is tried again
// an age after it ended, not at once because the wait itself outlasted an age.
TEST_F(SysConfigSyncTest, AFailedCommitThatWaitedIsTriedAgainAnAgeAfterItEnded) {
    Faults().refuseCommits = true;
    Faults().commitTakesMs = 2 * CVDataStorage::kCommitAgeMs + 100;
    ASSERT_EQ(settings_->SetInt(CVString("bund"), 3), 1);
    MoveSyncTestClock(CVDataStorage::kCommitAgeMs);
    ASSERT_TRUE(WaitUntilSyncEnded([&] { return Faults().commitsTried == 1; }));
    Faults().refuseCommits = false;
    Faults().commitTakesMs = 0;
    MoveSyncTestClock(CVDataStorage::kCommitAgeMs - 1);
    EXPECT_EQ(Faults().commitsTried, 1) << "tried again before an age after the failure";
    MoveSyncTestClock(1);
    EXPECT_TRUE(WaitUntil([&] { return OnDisk("bund") == 3; }));
    EXPECT_EQ(Faults().commitsTried, 2);
}

}  // namespace
