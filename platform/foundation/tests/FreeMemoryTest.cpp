// Memory the process freed inside the heaps goes back to the system when a release is asked for.
#include "foundation/FreeMemory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

#include "foundation/Sanitizers.h"

namespace foundation {
namespace {

// The sanitizers' allocators keep what was freed for their checks: the test is a plain build's,
// absent from a sanitized one rather than skipped there.
#if !defined(MIRAVEL_ADDRESS_CHECKED) && !defined(MIRAVEL_THREAD_CHECKED)
// Blocks freed below one that stays are free memory inside the heap, which freeing alone does not
// give back (only the heap's top goes back by itself): the release does.
TEST(FreeMemoryTest, MemoryFreedInsideTheHeapGoesBackWhenAReleaseIsAsked) {
    // The process's resident memory, in MB.
    const auto residentMegabytes = [] {
        std::ifstream in("/proc/self/statm");
        long pages = 0, resident = 0;
        in >> pages >> resident;
        return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    };
    constexpr size_t kBlocks = 8192, kBlockBytes = 4096;   // 32 MB, each block under the mmap threshold
    constexpr double kFreedMegabytes = double(kBlocks * kBlockBytes) / (1 << 20);
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(kBlocks);
    for (size_t n = 0; n < kBlocks; ++n) blocks.push_back(std::make_unique<char[]>(kBlockBytes));   // zeroed: in memory
    const auto stays = std::make_unique<char[]>(kBlockBytes);
    const double holding = residentMegabytes();
    blocks.clear();
    ASSERT_GT(residentMegabytes(), holding - kFreedMegabytes / 4) << "freeing alone gave the blocks back";
    releaseFreeMemory();
    EXPECT_LT(residentMegabytes(), holding - kFreedMegabytes * 3 / 4);
}
#endif

}  // namespace
}  // namespace foundation
