// The engine's lock (CVMutex, recursive, as every engine lock is taken with no time limit)
// against std::mutex. Throughput: threads taking turns at one lock around a short piece of
// work, alone and with two and four threads contending. Handoff: how long a thread waiting
// for the lock takes to have it once its holder lets go (a wait that slept in fixed pauses
// took up to a pause; one that sleeps on the lock is woken by the release).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "RatioReporter.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace {

// The engine's lock with the standard lock's names.
class EngineLock {
public:
    EngineLock() { mutex_.Create(); }
    void lock() { mutex_.Lock(); }
    void unlock() { mutex_.Unlock(); }

private:
    _tavin_vi::CVMutex mutex_;
};

// The work done under the lock: a few dependent steps on shared state.
uint64_t shared = 1;
void Work() {
    for (int i = 0; i < 16; ++i) shared = shared * 6364136223846793005ull + 1442695040888963407ull;
}

template <class Lock>
Lock& SharedLock() {
    static Lock* lock = new Lock;  // one for all threads of a run, never destroyed
    return *lock;
}

template <class Lock>
void BM_Turns(benchmark::State& state) {
    Lock& lock = SharedLock<Lock>();
    for (auto _ : state) {
        lock.lock();
        Work();
        lock.unlock();
    }
}

// The benchmark's thread holds the lock while a second thread waits for it; each iteration
// times the release until the waiter has it, then takes the lock back.
template <class Lock>
void BM_Handoff(benchmark::State& state) {
    Lock lock;
    enum Stage : int { kWaiting, kHolding, kLetGo, kTakenBack, kStop };
    std::atomic<int> stage{kTakenBack};
    lock.lock();
    std::thread waiter([&] {
        for (;;) {
            stage.store(kWaiting);
            lock.lock();
            if (stage.load() == kStop) break;
            stage.store(kHolding);
            while (stage.load() != kLetGo) std::this_thread::yield();
            lock.unlock();
            while (stage.load() != kTakenBack) std::this_thread::yield();
        }
        lock.unlock();
    });
    for (auto _ : state) {
        while (stage.load() != kWaiting) std::this_thread::yield();
        const auto released = std::chrono::steady_clock::now();
        lock.unlock();
        while (stage.load() != kHolding) std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count());
        stage.store(kLetGo);
        lock.lock();
        stage.store(kTakenBack);
    }
    while (stage.load() != kWaiting) std::this_thread::yield();
    stage.store(kStop);
    lock.unlock();
    waiter.join();
}

BENCHMARK_TEMPLATE(BM_Turns, EngineLock)->Name("BM_TurnsOurs")->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Turns, std::mutex)->Name("BM_TurnsPeer")->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
// The waiter's CPU time counts: how it waits is what is compared.
BENCHMARK_TEMPLATE(BM_Handoff, EngineLock)->Name("BM_HandoffOurs")->UseManualTime()->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(BM_Handoff, std::mutex)->Name("BM_HandoffPeer")->UseManualTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        {
            {"turns, 1 thread", "BM_TurnsOurs/real_time/threads:1", "BM_TurnsPeer/real_time/threads:1"},
            {"turns, 2 threads contending", "BM_TurnsOurs/real_time/threads:2", "BM_TurnsPeer/real_time/threads:2"},
            {"turns, 4 threads contending", "BM_TurnsOurs/real_time/threads:4", "BM_TurnsPeer/real_time/threads:4"},
            {"handoff to a waiting thread", "BM_HandoffOurs/process_time/manual_time",
             "BM_HandoffPeer/process_time/manual_time"},
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
