// The allocator the program ships with gives freed memory back to the system by itself, on threads
// of its own: a thread that runs a loop frees a screen's worth of objects and goes on, and the
// memory leaves the process while that loop idles, with no trim asked for anywhere.
#include <jemalloc/jemalloc.h>

#include <gtest/gtest.h>

#include <testkit/Patience.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "foundation/LoopThread.h"

namespace foundation {
namespace {

// The process's resident memory, in MB, read without allocating: an allocation may be where an
// allocator does its give-back.
double residentMegabytes() {
    char text[64] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    const ssize_t read = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
    if (fd >= 0) ::close(fd);
    if (read <= 0) return 0;
    long pages = 0, resident = 0;
    std::sscanf(text, "%ld %ld", &pages, &resident);
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Seconds of CPU time of the process's threads of that name (the kernel's clock of each thread).
double cpuSecondsOfThreadsNamed(const std::string& name) {
    double seconds = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        char comm[32] = {};
        const int fd = ::open((task.path() / "comm").c_str(), O_RDONLY);
        const ssize_t read = fd < 0 ? -1 : ::read(fd, comm, sizeof comm - 1);
        if (fd >= 0) ::close(fd);
        if (read <= 0 || std::string(comm, size_t(read)) != name + "\n") continue;
        const auto thread = unsigned(std::stoul(task.path().filename().string()));
        timespec t{};
        if (clock_gettime(clockid_t((~thread << 3) | 6), &t) == 0) seconds += double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    return seconds;
}

template <typename T>
T setting(const char* name) {
    T value{};
    size_t size = sizeof value;
    EXPECT_EQ(mallctl(name, &value, &size, nullptr, 0), 0) << name;
    return value;
}

// What the program's settings ask for: the give-back on the allocator's background threads, of
// what stayed unused for a second, out of the resident count at once, and none by a freeing
// thread (the main thread's arena, made before the settings were read, included).
TEST(ShippedAllocatorTest, GivesBackOnItsOwnThreadsWhatStayedUnusedForASecond) {
    EXPECT_TRUE(setting<bool>("background_thread"));
    EXPECT_EQ(setting<ssize_t>("opt.dirty_decay_ms"), 1000);
    EXPECT_EQ(setting<ssize_t>("opt.muzzy_decay_ms"), 0);
    EXPECT_EQ(setting<size_t>("arena.0.oversize_threshold"), SIZE_MAX);
}

struct Freed {
    double holding = 0, rightAfterFree = 0;   // MB resident
};

// A large reply's worth of objects of a parse's sizes (texts, containers, 64 KB pieces, as many
// bytes of each) and one block of 16 MB, made and freed on the calling thread.
Freed makeAndFree(size_t bytes) {
    constexpr size_t kSizes[] = {24, 48, 96, 200, 640, 4096, 64 << 10};
    std::vector<std::unique_ptr<char[]>> objects;
    for (const size_t size : kSizes)
        for (size_t made = 0; made < bytes / std::size(kSizes); made += size) {
            objects.push_back(std::make_unique_for_overwrite<char[]>(size));
            std::memset(objects.back().get(), 1, size);
        }
    Freed freed;
    freed.holding = residentMegabytes();
    objects.clear();
    objects.shrink_to_fit();
    freed.rightAfterFree = residentMegabytes();
    return freed;
}

// Made and freed on a thread that runs a loop, the process's first (the application's main
// thread) or another: freeing gives nothing back there, and the memory leaves the process while
// that thread goes on, the allocator's background threads busy meanwhile.
TEST(ShippedAllocatorTest, MemoryALoopFreedGoesBackWhileItGoesOn) {
    constexpr size_t kBytes = 160 << 20;
    constexpr double kMegabytes = double(kBytes) / (1 << 20);
    for (const bool mainThread : {true, false}) {
        SCOPED_TRACE(mainThread ? "the process's first thread" : "a loop thread");
        Freed freed;
        if (mainThread) {
            freed = makeAndFree(kBytes);
        } else {
            LoopThread loop("freeing loop");
            loop.loop().invoke([&] { freed = makeAndFree(kBytes); }, RunLoop::Wait::UntilDone);
        }
        EXPECT_GT(freed.rightAfterFree, freed.holding - kMegabytes / 4) << "the freeing thread gave the memory back";
        const double busyBefore = cpuSecondsOfThreadsNamed("jemalloc_bg_thd");
        EXPECT_TRUE(testkit::pollUntil([&] { return residentMegabytes() < freed.holding - kMegabytes * 3 / 4; }))
            << "the memory did not go back: " << residentMegabytes() << " MB resident, " << freed.holding << " holding";
        EXPECT_GT(cpuSecondsOfThreadsNamed("jemalloc_bg_thd"), busyBefore) << "no background thread gave it back";
    }
}

}  // namespace
}  // namespace foundation
