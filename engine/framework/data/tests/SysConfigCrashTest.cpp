// The settings killed by SIGKILL at random moments while they are set and committed: the store
// then holds the values of one moment of the settings, every change made before it and none
// after, and at least what the last Commit that returned made durable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DataTestSupport.h"
#include "QueryTestSupport.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VComServer.h"

using _tavin_framework::CVDataStorage;
using _tavin_framework::CVSysConfig;
using _tavin_framework::IVDataStorageInterface;
using _tavin_framework::IVInterface;
using _tavin_framework::IVSysConfigInterface;
using _tavin_vi::CVString;

namespace {

constexpr int kSettingsKeys = 24;
constexpr int kSettingsKills = 16;
constexpr int kRoundsPerCommit = 64;
constexpr int kAbsentSetting = -1;

CVString SettingName(int k) { return CVString(("key" + std::to_string(k)).c_str()); }

// The order in which a round sets the keys: another one every round, so that no order of
// writing the changes (the settings write them in key order) matches the order they were made.
std::vector<int> OrderOfRound(int round) {
    std::vector<int> order(kSettingsKeys);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(uint32_t(round)));
    return order;
}

// The child's clock runs so fast that an age passes in half a millisecond: the committer commits
// between the child's own commits again and again, and a store's batch comes of age while a
// sync is still writing it.
uint32_t FastClock() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return uint32_t(us.count() * 2);
}

// Child: sets round after round, every key to the round's number in the round's order, and
// commits every kRoundsPerCommit rounds, writing the round on ackFd once Commit returned.
[[noreturn]] void RunSettingsWriter(const CVString& dir, int firstRound, int ackFd) {
    CVDataStorage::SetClock(FastClock);
    _tavin_vi::CVComServer::InitComServer();
    _tavin_vi::V_RegisterDataStorage();
    _tavin_vi::CVComServer::RegisterComponent(CVString(CVSysConfig::kComponentName), CVSysConfig::CreateInstance);
    IVInterface* out = nullptr;
    _tavin_vi::CVComServer::CreateInstance(CVString(CVSysConfig::kComponentName), CVString(CVSysConfig::kInterfaceName),
                                           &out);
    auto* settings = static_cast<IVSysConfigInterface*>(out);
    if (!settings || !settings->Init(dir, CVString("sysconfig"), CVString("fifo"), 10, 100, 1 << 20, CVString()))
        _exit(2);
    for (int round = firstRound;; ++round) {
        for (int k : OrderOfRound(round))
            if (settings->SetInt(SettingName(k), round) != 1) _exit(3);
        CVDataStorage::ClockMoved();
        if ((round - firstRound + 1) % kRoundsPerCommit != 0) continue;
        if (settings->Commit() != 1) _exit(4);
        if (write(ackFd, &round, sizeof round) != sizeof round) _exit(5);
    }
}

// Every key's value as the store holds it after the crash.
std::vector<int> StoredSettings(const CVString& dir) {
    std::vector<int> values(kSettingsKeys, kAbsentSetting);
    IVInterface* object = nullptr;
    if (_tavin_vi::V_CreateDataStorage(CVString("tavin_base_datastorage_sqlite_engine"), &object) != 0) return {};
    auto* store = static_cast<IVDataStorageInterface*>(object);
    if (store->Open(dir, CVString("sysconfig"), CVString("fifo"), 0, 100, 1 << 20))
        for (int k = 0; k < kSettingsKeys; ++k) store->GetInt(SettingName(k), values[k]);
    store->Release();
    return values;
}

TEST(SysConfigCrash, AKilledWriterLeavesTheSettingsOfOneMomentAndWhatItCommitted) {
    ASSERT_TRUE(datatest::EngineStarted());
    datatest::ScratchDir dir("sysconfig-crash");
    std::vector<int> before(kSettingsKeys, kAbsentSetting);
    for (int kill = 0; kill < kSettingsKills; ++kill) {
        SCOPED_TRACE(kill);
        const int firstRound = 100000 * (kill + 1);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            RunSettingsWriter(dir.Dir(), firstRound, fds[1]);
        }
        close(fds[1]);
        // Let the writer get somewhere different each time, then kill it wherever it is: in a
        // round, in its Commit or in a commit of the committer.
        int acked = 0;
        for (int seen = 0, round = 0; seen < 1 + kill % 4 && read(fds[0], &round, sizeof round) == sizeof round; ++seen)
            acked = round;
        std::this_thread::sleep_for(std::chrono::microseconds(kill * 613 % 7000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed: " << WEXITSTATUS(status);
        for (int round = 0; read(fds[0], &round, sizeof round) == sizeof round;) acked = round;
        close(fds[0]);

        const std::vector<int> after = StoredSettings(dir.Dir());
        ASSERT_EQ(after.size(), size_t(kSettingsKeys));
        const int last = *std::max_element(after.begin(), after.end());
        if (last < firstRound) {
            EXPECT_EQ(after, before) << "a value this writer never set";
            EXPECT_EQ(acked, 0) << "a Commit that returned lost";
            continue;
        }
        // The moment lies in round `last`: the keys it had set by then hold it, in its order,
        // and the others what the round before left them.
        const std::vector<int> order = OrderOfRound(last);
        const auto inRound = size_t(std::count(after.begin(), after.end(), last));
        for (size_t i = 0; i < order.size(); ++i) {
            SCOPED_TRACE("key" + std::to_string(order[i]) + ", set " + std::to_string(i + 1) + "th in round " +
                         std::to_string(last));
            const int want = i < inRound ? last : last > firstRound ? last - 1 : before[order[i]];
            EXPECT_EQ(after[order[i]], want) << "no moment of the settings";
        }
        EXPECT_TRUE(acked == 0 || last > acked || (last == acked && inRound == order.size())) << "committed round lost";
        before = after;
    }
}

}  // namespace
