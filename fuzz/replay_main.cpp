// Runs a fuzz target over kept inputs: each argument is a file or a folder of files.
// Used by ctest so every finding in fuzz/corpus/ is replayed on every test run.
// Under a sanitizer, an allocation above the fuzz runs' malloc limit ends the replay as it
// ends a fuzz run, so a kept claimed-length finding fails again when its mend is undone.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The sanitizers' allocator hooks (both must be given); absent (null) in a build without one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, size_t),
                                                         void (*free)(const volatile void*)) __attribute__((weak));

namespace {

// The -malloc_limit_mb the fuzz targets run with.
constexpr size_t kMallocLimit = size_t(512) << 20;

std::string g_replaying;

void Say(const char* text) {
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
}

// Called after each allocation, before the code under test touches it: nothing here allocates.
void RefuseAboveTheLimit(const volatile void*, size_t size) {
    if (size <= kMallocLimit) return;
    char line[64];
    std::snprintf(line, sizeof line, "%zu bytes at once, above the limit, replaying ", size);
    Say("replay: ");
    Say(line);
    Say(g_replaying.c_str());
    Say("\n");
    std::abort();
}

void OnFree(const volatile void*) {}

void replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    g_replaying = file.string();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (__sanitizer_install_malloc_and_free_hooks) __sanitizer_install_malloc_and_free_hooks(RefuseAboveTheLimit, OnFree);
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (!std::filesystem::is_directory(path)) {
            replay(path);
            ++count;
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            if (!entry.is_regular_file()) continue;
            replay(entry.path());
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
