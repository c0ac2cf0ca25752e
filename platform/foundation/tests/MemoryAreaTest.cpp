// Objects made inside an area's scope live in its chunks, and a chunk goes back to the system
// once the last of its objects is freed, on a thread of its own that holds nothing a thread that
// allocates meanwhile waits for.
#include "foundation/MemoryArea.h"

#include <gtest/gtest.h>

#include <testkit/Patience.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "foundation/Sanitizers.h"

namespace foundation {
namespace {

// Sanitized builds have no areas: the tests are a plain build's, absent from a sanitized one
// rather than skipped there.
#if !defined(MIRAVEL_ADDRESS_CHECKED) && !defined(MIRAVEL_THREAD_CHECKED)

// `count` objects of `bytes` made in `area`, each filled with its number's low byte.
std::vector<char*> objectsMadeIn(MemoryArea& area, size_t count, size_t bytes) {
    const MemoryArea::Scope scope(&area);
    std::vector<char*> objects;
    {
        const MemoryArea::Scope heaps(nullptr);   // the list itself is no object of the area
        objects.reserve(count);
    }
    for (size_t n = 0; n < count; ++n) {
        objects.push_back(new char[bytes]);
        std::memset(objects.back(), int(n & 0xff), bytes);
    }
    return objects;
}

TEST(MemoryAreaTest, WhatAScopeAllocatesComesFromItsAreaUpToTheLargest) {
    ASSERT_TRUE(MemoryArea::isEnabled());
    MemoryArea area;
    struct Case {
        const char* what;
        bool inScope, inInnerHeapsScope;
        size_t bytes;
        bool fromArea;
    };
    const Case cases[] = {
        {"the smallest", true, false, 1, true},
        {"a pin's size", true, false, 200, true},
        {"the largest", true, false, MemoryArea::kLargestBytes, true},
        {"past the largest", true, false, MemoryArea::kLargestBytes + 1, false},
        {"outside any scope", false, false, 200, false},
        {"in a scope of the heaps inside one of the area", true, true, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<MemoryArea::Scope> scope, inner;
        if (c.inScope) scope.emplace(&area);
        if (c.inInnerHeapsScope) inner.emplace(nullptr);
        auto* object = static_cast<char*>(::operator new(c.bytes));
        std::memset(object, 7, c.bytes);
        EXPECT_EQ(MemoryArea::holds(object), c.fromArea);
        ::operator delete(object);
    }
    // An inner scope that ends gives the outer one back.
    const MemoryArea::Scope outer(&area);
    { const MemoryArea::Scope heaps(nullptr); }
    auto object = std::make_unique<int>(5);
    EXPECT_TRUE(MemoryArea::holds(object.get()));
}

// The process's resident memory, in MB.
double residentMegabytes() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// An area may go before its objects. Each chunk goes back once all of its objects are freed, and
// not before: one object still alive holds its chunk, whose other objects' memory stays as it was.
TEST(MemoryAreaTest, AChunkGoesBackToTheSystemOnceTheLastOfItsObjectsIsFreed) {
    ASSERT_TRUE(MemoryArea::isEnabled());
    constexpr size_t kObjects = 32768, kBytes = 1000;   // 32 MB, in objects the heaps would keep
    constexpr double kMegabytes = double(kObjects * kBytes) / (1 << 20);
    const size_t heldBefore = MemoryArea::bytesHoldingObjects();
    auto area = std::make_unique<MemoryArea>();
    std::vector<char*> objects = objectsMadeIn(*area, kObjects, kBytes);
    const size_t chunks = (MemoryArea::bytesHoldingObjects() - heldBefore) / MemoryArea::kChunkBytes;
    ASSERT_GE(chunks, size_t(kMegabytes * (1 << 20) / MemoryArea::kChunkBytes));
    area.reset();
    const double holding = residentMegabytes();
    const uint64_t givenBackBefore = MemoryArea::bytesGivenBack();
    // The first chunk's second object stays; its neighbours go.
    char* const staying = objects[1];
    for (char* object : objects)
        if (object != staying) delete[] object;
    EXPECT_TRUE(testkit::pollUntil([&] {
        return MemoryArea::bytesGivenBack() - givenBackBefore >= (chunks - 1) * MemoryArea::kChunkBytes;
    }));
    EXPECT_TRUE(testkit::pollUntil([&] { return residentMegabytes() < holding - kMegabytes * 3 / 4; }))
        << "held " << holding << " MB, holds " << residentMegabytes() << " MB";
    EXPECT_EQ(MemoryArea::bytesHoldingObjects(), heldBefore + MemoryArea::kChunkBytes);
    EXPECT_EQ(staying[0], 1) << "the chunk of an object alive was given back";
    EXPECT_EQ(staying[kBytes - 1], 1);
    delete[] staying;
    EXPECT_TRUE(testkit::pollUntil([&] {
        return MemoryArea::bytesGivenBack() - givenBackBefore >= chunks * MemoryArea::kChunkBytes;
    }));
}

// The id of the process's thread of that name, or 0.
pid_t threadNamed(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return pid_t(std::stol(task.path().filename().string()));
    }
    return 0;
}

// Seconds of a thread's CPU time (the kernel's clock of a thread of this process).
double threadCpuSeconds(pid_t thread) {
    const clockid_t clock = clockid_t((~unsigned(thread) << 3) | 6);
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Stops a thread of this process wherever it is, as a busy machine may leave it unscheduled for
// a while, until thawed: a signal whose handler waits.
class ThreadFreezer {
public:
    explicit ThreadFreezer(pid_t thread) : thread_(thread) {
        sem_init(&thaw_, 0, 0);
        struct sigaction action {};
        action.sa_handler = [](int) {
            frozen_.store(true);
            while (sem_wait(&thaw_) != 0) {
            }
            frozen_.store(false);
        };
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, &before_);
    }
    ~ThreadFreezer() {
        thaw();
        sigaction(SIGUSR2, &before_, nullptr);
        sem_destroy(&thaw_);
    }
    // Whether it froze.
    bool freeze() {
        syscall(SYS_tgkill, getpid(), thread_, SIGUSR2);
        return testkit::pollUntil([] { return frozen_.load(); });
    }
    void thaw() {
        if (!frozen_.load()) return;
        sem_post(&thaw_);
        testkit::pollUntil([] { return !frozen_.load(); });
    }
    static bool isFrozen() { return frozen_.load(); }

private:
    static inline sem_t thaw_;
    static inline std::atomic<bool> frozen_{false};
    pid_t thread_;
    struct sigaction before_ {};
};

// The give-back caught in flight, its thread stopped there: the test's thread (the main thread,
// which allocates from the main heap) allocates from the heaps, in sizes no per-thread cache
// serves, and from an area, and none of it waits for the give-back. Should one wait, a watchdog
// thaws the give-back after the patience and the test fails.
TEST(MemoryAreaTest, AnAllocationDoesNotWaitForAGiveBackInFlight) {
    ASSERT_TRUE(MemoryArea::isEnabled());
    const pid_t giver = threadNamed("FreeMemory");
    ASSERT_NE(giver, 0);
    ThreadFreezer freezer(giver);
    // A give-back long enough to be caught in flight: on a fast machine, a larger one.
    for (size_t megabytes = 64;; megabytes *= 2) {
        ASSERT_LE(megabytes, 1024u) << "no give-back lasted long enough to be caught in flight";
        SCOPED_TRACE(megabytes);
        constexpr size_t kBytes = 4000;
        const size_t heldBefore = MemoryArea::bytesHoldingObjects();
        auto area = std::make_unique<MemoryArea>();
        std::vector<char*> objects = objectsMadeIn(*area, (megabytes << 20) / kBytes, kBytes);
        area.reset();
        const uint64_t allGivenBack = MemoryArea::bytesGivenBack() + MemoryArea::bytesHoldingObjects() - heldBefore;
        const double giverBusyFrom = threadCpuSeconds(giver);
        for (char* object : objects) delete[] object;
        ASSERT_TRUE(testkit::pollUntil([&] {
            return threadCpuSeconds(giver) - giverBusyFrom > 1e-4 || MemoryArea::bytesGivenBack() >= allGivenBack;
        }));
        ASSERT_TRUE(freezer.freeze());
        if (MemoryArea::bytesGivenBack() >= allGivenBack) {
            freezer.thaw();
            continue;
        }
        std::atomic<bool> allocated{false}, thawedByWatchdog{false};
        std::thread watchdog([&] {
            if (testkit::pollUntil([&] { return allocated.load(); })) return;
            thawedByWatchdog = true;
            freezer.thaw();
        });
        void* smallFromHeaps = std::malloc(5000);
        void* largeFromHeaps = std::malloc(100000);
        {
            MemoryArea other;
            const MemoryArea::Scope scope(&other);
            auto fromArea = std::make_unique<char[]>(1000);
            EXPECT_TRUE(MemoryArea::holds(fromArea.get()));
        }
        std::free(smallFromHeaps);
        std::free(largeFromHeaps);
        allocated = true;
        watchdog.join();
        EXPECT_FALSE(thawedByWatchdog.load()) << "an allocation waited for the give-back";
        EXPECT_LT(MemoryArea::bytesGivenBack(), allGivenBack) << "the give-back was not in flight";
        freezer.thaw();
        EXPECT_TRUE(testkit::pollUntil([&] { return MemoryArea::bytesGivenBack() >= allGivenBack; }));
        return;
    }
}

#endif

}  // namespace
}  // namespace foundation
