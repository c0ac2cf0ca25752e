#include "foundation/BlockPool.h"

#include <bit>
#include <cstdint>
#include <new>

#include "foundation/Sanitizers.h"

#if defined(MIRAVEL_ADDRESS_CHECKED)
#include <sanitizer/asan_interface.h>
#define BLOCK_POOL_POISON(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define BLOCK_POOL_UNPOISON(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define BLOCK_POOL_POISON(block, bytes) ((void)(block), (void)(bytes))
#define BLOCK_POOL_UNPOISON(block, bytes) ((void)(block), (void)(bytes))
#endif

namespace foundation::block_pool {
namespace {

// Size classes: 64 bytes, then four steps between one power of two and the next (80, 96, 112,
// 128, 160, ...) up to kLargestPooled, so a block wastes at most a fifth of itself.
constexpr size_t kSmallestClass = 64;
constexpr int kSmallestShift = std::countr_zero(kSmallestClass);
constexpr int kStepsPerPower = 4;
constexpr int kClassCount = (std::countr_zero(kLargestPooled) - kSmallestShift) * kStepsPerPower + 1;

int classOf(size_t bytes) {
    if (bytes <= kSmallestClass) return 0;
    const int shift = std::bit_width(bytes - 1) - 1;   // 2^shift < bytes <= 2^(shift+1)
    const size_t step = (size_t{1} << shift) / kStepsPerPower;
    const int within = static_cast<int>((bytes - 1 - (size_t{1} << shift)) / step);
    return (shift - kSmallestShift) * kStepsPerPower + within + 1;
}

constexpr size_t bytesOfClass(int sizeClass) {
    if (sizeClass == 0) return kSmallestClass;
    const int shift = (sizeClass - 1) / kStepsPerPower + kSmallestShift;
    const int within = (sizeClass - 1) % kStepsPerPower;
    return (size_t{1} << shift) + static_cast<size_t>(within + 1) * ((size_t{1} << shift) / kStepsPerPower);
}

// Per class: its block size, and how many freed blocks a thread keeps.
struct ClassTable {
    size_t bytes[kClassCount];
    uint32_t kept[kClassCount];
};
constexpr ClassTable kClasses = [] {
    ClassTable table{};
    for (int c = 0; c < kClassCount; ++c) {
        table.bytes[c] = bytesOfClass(c);
        table.kept[c] = static_cast<uint32_t>(kCachedBytesPerSize / table.bytes[c]);
    }
    return table;
}();
static_assert(bytesOfClass(kClassCount - 1) == kLargestPooled);

size_t classBytes(int sizeClass) { return kClasses.bytes[sizeClass]; }

struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible, so it stays usable while the thread's other objects are destroyed:
// once `closed`, blocks go straight to and from the heap.
struct ThreadLists {
    FreeBlock* heads[kClassCount];
    uint32_t counts[kClassCount];
    bool registered;
    bool closed;
};
thread_local ThreadLists lists;

// Gives the lists back to the heap when the thread ends.
struct ListsReleaser {
    ~ListsReleaser() {
        lists.closed = true;
        for (int c = 0; c < kClassCount; ++c) {
            while (FreeBlock* block = lists.heads[c]) {
                BLOCK_POOL_UNPOISON(block, classBytes(c));
                lists.heads[c] = block->next;
                ::operator delete(block);
            }
        }
    }
};
thread_local ListsReleaser releaser;

// The calling thread's lists, or null once the thread is ending.
ThreadLists* threadLists() {
    if (lists.closed) return nullptr;
    if (!lists.registered) {
        lists.registered = true;
        (void)&releaser;   // its first use on this thread schedules its destructor
    }
    return &lists;
}

}  // namespace

void* allocate(size_t bytes) {
    ThreadLists* own = bytes <= kLargestPooled ? threadLists() : nullptr;
    if (!own) return ::operator new(bytes);
    const int c = classOf(bytes);
    FreeBlock* block = own->heads[c];
    if (!block) return ::operator new(classBytes(c));
    BLOCK_POOL_UNPOISON(block, classBytes(c));
    own->heads[c] = block->next;
    --own->counts[c];
    return block;
}

void deallocate(void* block, size_t bytes) noexcept {
    if (!block) return;
    ThreadLists* own = bytes <= kLargestPooled ? threadLists() : nullptr;
    const int c = own ? classOf(bytes) : 0;
    if (!own || own->counts[c] >= kClasses.kept[c]) {
        ::operator delete(block);
        return;
    }
    auto* free = static_cast<FreeBlock*>(block);
    free->next = own->heads[c];
    own->heads[c] = free;
    ++own->counts[c];
    // The link stays readable: the leak checker follows no pointer kept in poisoned memory, and
    // the lists of a thread that never ends are still there when it looks.
    BLOCK_POOL_POISON(static_cast<char*>(block) + sizeof(FreeBlock), classBytes(c) - sizeof(FreeBlock));
}

}  // namespace foundation::block_pool
