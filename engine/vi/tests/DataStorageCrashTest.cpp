// A writer killed at an arbitrary point must leave every key with a value it was told
// was stored, or the one it was writing at that moment: never a torn or lost value.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

constexpr int kKeys = 20;
constexpr int kKills = 12;

CVString KeyName(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "key-%d", k);
    return CVString(name);
}

// Values differ in length (one to four blocks) and content with every round.
std::string ValueOf(int round, int k) {
    const size_t length = 100 + size_t(uint32_t(round * 7919 + k * 104729) % 7000);
    return vitest::Pattern(length, uint32_t(round * 100 + k));
}

struct Ack {
    int32_t key;
    int32_t round;
};

class DataStorageCrashTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(vitest::EngineStarted()); }

    CVDataStorage* OpenStore() {
        _tavin_framework::IVInterface* object = nullptr;
        const std::string name = "tavin_base_datastorage_" + GetParam() + "_engine";
        if (_tavin_vi::V_CreateDataStorage(name.c_str(), &object) != _tavin_vi::kVComOk) return nullptr;
        auto* store = static_cast<CVDataStorage*>(object);
        if (!store->Open(vitest::P(dir_.path() + "/"), "crash", "fifo", 4, 100, 1 << 22)) {
            store->Release();
            return nullptr;
        }
        return store;
    }

    std::string Read(CVDataStorage* store, int k) {
        unsigned char* data = nullptr;
        int length = 0;
        if (!store->GetData(KeyName(k), &data, &length)) return "<none>";
        std::string value(reinterpret_cast<const char*>(data), size_t(length));
        _tavin_vi::CVMem::Deallocate(data);
        return value;
    }

    // Child: writes round after round and commits every few values; once a commit
    // returns, it reports the values that commit covered. With selfKillAfter >= 0 it
    // dies by SIGKILL right after that many writes, between two calls; otherwise the
    // parent kills it at whatever point it has reached.
    [[noreturn]] void RunWriter(int firstRound, int ackFd, int selfKillAfter) {
        constexpr int kPerCommit = 3;
        CVDataStorage* store = OpenStore();
        if (!store) _exit(2);
        Ack batch[kPerCommit];
        int inBatch = 0;
        for (int round = firstRound;; ++round) {
            for (int k = 0; k < kKeys; ++k) {
                const std::string value = ValueOf(round, k);
                if (!store->SetData(KeyName(k), reinterpret_cast<const unsigned char*>(value.data()), int(value.size())))
                    _exit(3);
                batch[inBatch++] = Ack{k, round};
                if (selfKillAfter >= 0 && --selfKillAfter < 0) raise(SIGKILL);
                if (inBatch < kPerCommit) continue;
                if (!store->Commit()) _exit(3);
                if (write(ackFd, batch, sizeof batch) != sizeof batch) _exit(4);
                inBatch = 0;
            }
        }
    }

    vitest::ScratchDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Engines, DataStorageCrashTest, ::testing::Values("file", "sqlite"));

TEST_P(DataStorageCrashTest, KilledWriterLeavesOldOrNewValueOfEveryKey) {
    std::vector<std::string> known(kKeys);
    {
        CVDataStorage* store = OpenStore();
        ASSERT_NE(store, nullptr);
        for (int k = 0; k < kKeys; ++k) {
            known[k] = ValueOf(0, k);
            ASSERT_EQ(store->SetData(KeyName(k), reinterpret_cast<const unsigned char*>(known[k].data()), int(known[k].size())), 1);
        }
        store->Release();  // closes: committed
    }
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        const int firstRound = 1000 * (kill + 1);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            RunWriter(firstRound, fds[1], kill % 2 ? (kill * 7) % (2 * kKeys) + 1 : -1);
        }
        close(fds[1]);
        std::vector<int> acked(kKeys, -1);
        Ack ack;
        if (kill % 2 == 0) {
            // Let the writer get somewhere different each time, then kill it mid-call.
            const int wanted = 1 + (kill * 17) % (2 * kKeys);
            for (int seen = 0; seen < wanted && read(fds[0], &ack, sizeof ack) == sizeof ack; ++seen)
                acked[ack.key] = ack.round;
            ASSERT_EQ(::kill(child, SIGKILL), 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed: " << WEXITSTATUS(status);
        while (read(fds[0], &ack, sizeof ack) == sizeof ack) acked[ack.key] = ack.round;
        close(fds[0]);

        CVDataStorage* store = OpenStore();
        ASSERT_NE(store, nullptr);
        for (int k = 0; k < kKeys; ++k) {
            SCOPED_TRACE(k);
            const std::string stored = acked[k] >= 0 ? ValueOf(acked[k], k) : known[k];
            const std::string inFlight = ValueOf(acked[k] >= 0 ? acked[k] + 1 : firstRound, k);
            const std::string value = Read(store, k);
            EXPECT_TRUE(value == stored || value == inFlight) << "length " << value.size();
            known[k] = value;
        }
        store->Release();
    }
}

}  // namespace
