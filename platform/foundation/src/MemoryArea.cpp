// The areas' chunks: slots of one address range reserved at the first area's first allocation,
// handed out and taken back without a lock, and given back to the system on a thread of their
// own. Also the program's operator new and delete, which put what a thread allocates inside a
// Scope in its area and tell an area's object from the heaps' by its address.
#include "foundation/MemoryArea.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <semaphore>
#include <thread>

#include "foundation/Sanitizers.h"

#if !defined(MIRAVEL_ADDRESS_CHECKED) && !defined(MIRAVEL_THREAD_CHECKED)
#define MIRAVEL_MEMORY_AREAS 1
#endif

namespace foundation {
namespace {

// 16 GB of addresses: more than the machine's memory, so never what ends an area's growth.
constexpr uint32_t kSlots = 65536;
constexpr size_t kReservedBytes = size_t(kSlots) * MemoryArea::kChunkBytes;
// A chunk opens with its header: the count of its objects still alive.
constexpr size_t kHeaderBytes = 64;
constexpr size_t kAlignment = alignof(std::max_align_t);
constexpr uint32_t kNone = 0;   // lists hold slot + 1

std::atomic<char*> reservedBase{nullptr};
std::atomic<uint32_t> slotsOpened{0};   // slots made writable so far, the first ones
// The free slots, and the chunks to give back: stacks linked through `nextSlot`, a slot being on
// one at most. The free stack's head carries a count of its changes above the slot, so that a
// slot popped and pushed again between another thread's read of the head and its swap fails
// the swap.
std::atomic<uint32_t> nextSlot[kSlots];
std::atomic<uint64_t> freeHead{kNone};
std::atomic<uint64_t> givingBackHead{kNone};
std::counting_semaphore<> givingBackAsked{0};
std::atomic<uint64_t> givenBack{0};
std::atomic<size_t> chunksWithObjects{0};

thread_local MemoryArea* currentArea = nullptr;

// A chunk's count: its objects alive, with kFilling while an area fills it.
constexpr uint32_t kFilling = 1u << 31;

struct ChunkHeader {
    std::atomic<uint32_t> alive;
};

ChunkHeader& headerOf(char* chunk) { return *reinterpret_cast<ChunkHeader*>(chunk); }
char* chunkAt(uint32_t slot) { return reservedBase.load(std::memory_order_relaxed) + size_t(slot) * MemoryArea::kChunkBytes; }
uint32_t slotOf(const void* p) {
    return uint32_t(size_t(static_cast<const char*>(p) - reservedBase.load(std::memory_order_relaxed)) / MemoryArea::kChunkBytes);
}

void pushFree(uint32_t slot) {
    uint64_t head = freeHead.load(std::memory_order_relaxed);
    do nextSlot[slot].store(uint32_t(head), std::memory_order_relaxed);
    while (!freeHead.compare_exchange_weak(head, ((head >> 32) + 1) << 32 | (slot + 1), std::memory_order_release,
                                           std::memory_order_relaxed));
}

bool popFree(uint32_t& slot) {
    uint64_t head = freeHead.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t top = uint32_t(head);
        if (top == kNone) return false;
        const uint32_t below = nextSlot[top - 1].load(std::memory_order_relaxed);
        if (freeHead.compare_exchange_weak(head, ((head >> 32) + 1) << 32 | below, std::memory_order_acquire,
                                           std::memory_order_acquire)) {
            slot = top - 1;
            return true;
        }
    }
}

// The thread that gives chunks back: each chunk on its own, with no lock held, so whoever
// allocates meanwhile, from an area or from the heaps, never waits for it. (Under the sanitizers,
// which keep the heaps' allocator their own, there are no areas and no such thread.)
[[maybe_unused]] void giveBackChunks() {
    ::pthread_setname_np(::pthread_self(), "FreeMemory");
    for (;;) {
        givingBackAsked.acquire();
        uint32_t top = uint32_t(givingBackHead.exchange(kNone, std::memory_order_acquire));
        while (top != kNone) {
            const uint32_t slot = top - 1;
            top = nextSlot[slot].load(std::memory_order_relaxed);
            ::madvise(chunkAt(slot), MemoryArea::kChunkBytes, MADV_DONTNEED);   // reads as zeros again
            givenBack.fetch_add(MemoryArea::kChunkBytes, std::memory_order_relaxed);
            pushFree(slot);
        }
    }
}

void giveBack(uint32_t slot) {
    uint64_t head = givingBackHead.load(std::memory_order_relaxed);
    do nextSlot[slot].store(uint32_t(head), std::memory_order_relaxed);
    while (!givingBackHead.compare_exchange_weak(head, slot + 1, std::memory_order_release, std::memory_order_relaxed));
    if (head == kNone) givingBackAsked.release();
}

// An object of the chunk is freed, or (`hold` kFilling) its area has filled it: whichever comes
// last gives the chunk back.
void letGoOfChunk(char* chunk, uint32_t hold) {
    const uint32_t before = headerOf(chunk).alive.fetch_sub(hold, std::memory_order_acq_rel);
    if (hold == 1 && (before & ~kFilling) == 1) chunksWithObjects.fetch_sub(1, std::memory_order_relaxed);
    if (before == hold) giveBack(slotOf(chunk));
}

// Reserves the addresses and starts the thread that gives chunks back, once; whether areas can be
// used. What starting the thread allocates is the heaps'.
bool reserved() {
#if defined(MIRAVEL_MEMORY_AREAS)
    static const bool done = [] {
        const MemoryArea::Scope heaps(nullptr);
        void* base = ::mmap(nullptr, kReservedBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) return false;
        reservedBase.store(static_cast<char*>(base), std::memory_order_release);
        std::thread(giveBackChunks).detach();   // it waits for chunks as long as the process lives
        return true;
    }();
    return done;
#else
    return false;
#endif
}

// A chunk for an area to fill, held by it; null when none can be had.
char* takeChunk() {
    uint32_t slot = 0;
    if (!popFree(slot)) {
        slot = slotsOpened.fetch_add(1, std::memory_order_relaxed);
        if (slot >= kSlots) return nullptr;
        if (::mprotect(chunkAt(slot), MemoryArea::kChunkBytes, PROT_READ | PROT_WRITE) != 0) return nullptr;
    }
    char* chunk = chunkAt(slot);
    headerOf(chunk).alive.store(kFilling, std::memory_order_relaxed);
    return chunk;
}

}  // namespace

MemoryArea::~MemoryArea() {
    if (chunk_) letGoOfChunk(chunk_, kFilling);
}

bool MemoryArea::isEnabled() { return reserved(); }

void* MemoryArea::allocate(size_t bytes) {
    if (bytes > kLargestBytes || !reserved()) return nullptr;
    bytes = (std::max<size_t>(bytes, 1) + kAlignment - 1) & ~(kAlignment - 1);
    std::lock_guard lock(mutex_);
    if (!chunk_ || kChunkBytes - next_ < bytes) {
        char* fresh = takeChunk();
        if (!fresh) return nullptr;
        if (chunk_) letGoOfChunk(chunk_, kFilling);
        chunk_ = fresh;
        next_ = kHeaderBytes;
    }
    if ((headerOf(chunk_).alive.fetch_add(1, std::memory_order_relaxed) & ~kFilling) == 0)
        chunksWithObjects.fetch_add(1, std::memory_order_relaxed);
    void* at = chunk_ + next_;
    next_ += bytes;
    return at;
}

bool MemoryArea::holds(const void* p) {
    const char* base = reservedBase.load(std::memory_order_relaxed);
    return base && size_t(static_cast<const char*>(p) - base) < kReservedBytes;
}

void MemoryArea::free(void* p) noexcept { letGoOfChunk(chunkAt(slotOf(p)), 1); }

uint64_t MemoryArea::bytesGivenBack() { return givenBack.load(std::memory_order_relaxed); }

size_t MemoryArea::bytesHoldingObjects() {
    return chunksWithObjects.load(std::memory_order_relaxed) * kChunkBytes;
}

MemoryArea& MemoryArea::forDocuments() {
    static MemoryArea* area = new MemoryArea;   // never goes: documents may be freed as the process ends
    return *area;
}

MemoryArea::Scope::Scope(MemoryArea* area) : outer_(currentArea) { currentArea = area; }

MemoryArea::Scope::~Scope() { currentArea = outer_; }

}  // namespace foundation

#if defined(MIRAVEL_MEMORY_AREAS)
// The program's own: the heaps' allocator, but inside a Scope, where the area takes what it can.
namespace {

void* allocateFromHeaps(size_t bytes) {
    if (bytes == 0) bytes = 1;
    for (;;) {
        if (void* p = std::malloc(bytes)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocateObject(size_t bytes) {
    if (foundation::MemoryArea* area = foundation::currentArea)
        if (void* p = area->allocate(bytes)) return p;
    return allocateFromHeaps(bytes);
}

void freeObject(void* p) noexcept {
    if (!p) return;
    if (foundation::MemoryArea::holds(p)) foundation::MemoryArea::free(p);
    else std::free(p);
}

}  // namespace

void* operator new(size_t bytes) { return allocateObject(bytes); }
void* operator new[](size_t bytes) { return allocateObject(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return allocateObject(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t bytes, const std::nothrow_t& nothrow) noexcept { return operator new(bytes, nothrow); }
void operator delete(void* p) noexcept { freeObject(p); }
void operator delete[](void* p) noexcept { freeObject(p); }
void operator delete(void* p, size_t) noexcept { freeObject(p); }
void operator delete[](void* p, size_t) noexcept { freeObject(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { freeObject(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { freeObject(p); }
#endif
