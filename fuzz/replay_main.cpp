// Runs a fuzz target over kept inputs: "fuzz_replays <target> <input>...", each input a file or a
// folder of files, or one of libFuzzer's memory flags (-rss_limit_mb=N, -malloc_limit_mb=N;
// MemoryLimits.h by default).
// Used by ctest so every finding in fuzz/corpus/ is replayed on every test run.
// Under a sanitizer the replay ends as a fuzz run within those limits ends: at an allocation
// above the malloc limit, or once what the program holds passes the rss limit. What it holds is
// counted at every allocation and release, so a decode that holds a gigabyte only for a moment,
// or takes it a few megabytes at a time, fails again when its mend is undone.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MemoryLimits.h"
#include "ReplayEntries.h"

// The sanitizers' allocator hooks (both must be given) and sizes; absent (null) in a build without one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, size_t),
                                                         void (*free)(const volatile void*)) __attribute__((weak));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

size_t g_mallocLimit = fuzzing::kMallocLimitMb << 20;
size_t g_rssLimit = fuzzing::kRssLimitMb << 20;
std::atomic<size_t> g_held{0};
std::string g_replaying;

void Say(const char* text) {
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
}

[[noreturn]] void Refuse(const char* what, size_t bytes) {
    char line[96];
    std::snprintf(line, sizeof line, "%zu bytes %s, above the limit, replaying ", bytes, what);
    Say("replay: ");
    Say(line);
    Say(g_replaying.c_str());
    Say("\n");
    std::abort();
}

// Called after each allocation, before the code under test touches it: nothing here allocates.
void OnAllocate(const volatile void*, size_t size) {
    if (size > g_mallocLimit) Refuse("at once", size);
    const size_t held = g_held.fetch_add(size, std::memory_order_relaxed) + size;
    if (held > g_rssLimit) Refuse("held", held);
}

// Called before each release, while the block's size is still known.
void OnRelease(const volatile void* p) { g_held.fetch_sub(__sanitizer_get_allocated_size(p), std::memory_order_relaxed); }

void replay(const fuzzing::ReplayEntry& target, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    g_replaying = file.string();
    target.testOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A flag's megabytes into `limit`; false when the argument is no such flag.
bool ReadLimit(const char* argument, const char* flag, size_t* limit) {
    const size_t length = std::strlen(flag);
    if (std::strncmp(argument, flag, length) != 0) return false;
    *limit = size_t(std::strtoull(argument + length, nullptr, 10)) << 20;
    return true;
}

const fuzzing::ReplayEntry* FindTarget(const char* name) {
    for (const fuzzing::ReplayEntry& entry : fuzzing::ReplayEntries())
        if (std::strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const fuzzing::ReplayEntry* target = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> <input file or folder>... (targets:", argv[0]);
        for (const fuzzing::ReplayEntry& entry : fuzzing::ReplayEntries()) std::fprintf(stderr, " %s", entry.name);
        std::fprintf(stderr, ")\n");
        return 2;
    }
    std::vector<std::filesystem::path> paths;
    for (int i = 2; i < argc; ++i)
        if (!ReadLimit(argv[i], "-rss_limit_mb=", &g_rssLimit) && !ReadLimit(argv[i], "-malloc_limit_mb=", &g_mallocLimit))
            paths.emplace_back(argv[i]);
    if (__sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
        __sanitizer_get_current_allocated_bytes) {
        g_held = __sanitizer_get_current_allocated_bytes();
        __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnRelease);
    }
    size_t count = 0;
    for (const std::filesystem::path& path : paths) {
        if (!std::filesystem::is_directory(path)) {
            replay(*target, path);
            ++count;
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            if (!entry.is_regular_file()) continue;
            replay(*target, entry.path());
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
