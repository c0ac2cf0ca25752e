// The engine's lock (CVMutex, recursive, as every engine lock is taken with no time limit)
// against std::mutex: threads taking turns at one lock around a short piece of work, alone
// and with two and four threads contending. A contended wait that slept in fixed pauses cost
// up to a pause per turn; one that blocks on the lock costs what the peer's does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>

#include "RatioReporter.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace {

// The work done under the lock: a few dependent steps on shared state.
uint64_t shared = 1;
void Work() {
    for (int i = 0; i < 16; ++i) shared = shared * 6364136223846793005ull + 1442695040888963407ull;
}

_tavin_vi::CVMutex& EngineLock() {
    static _tavin_vi::CVMutex* lock = [] {
        auto* created = new _tavin_vi::CVMutex;
        created->Create();
        return created;
    }();
    return *lock;
}

std::mutex peerLock;

void BM_LockOurs(benchmark::State& state) {
    _tavin_vi::CVMutex& lock = EngineLock();
    for (auto _ : state) {
        lock.Lock();
        Work();
        lock.Unlock();
    }
}

void BM_LockPeer(benchmark::State& state) {
    for (auto _ : state) {
        peerLock.lock();
        Work();
        peerLock.unlock();
    }
}

BENCHMARK(BM_LockOurs)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_LockPeer)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        {
            {"lock, 1 thread", "BM_LockOurs/real_time/threads:1", "BM_LockPeer/real_time/threads:1"},
            {"lock, 2 threads contending", "BM_LockOurs/real_time/threads:2", "BM_LockPeer/real_time/threads:2"},
            {"lock, 4 threads contending", "BM_LockOurs/real_time/threads:4", "BM_LockPeer/real_time/threads:4"},
        },
        RatioReporter::Clock::WallAndCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
