// Memory for objects made by the thousand that go together (the places a map shows with their
// pins and lines, the pieces of a large reply's values), in chunks of its own beside the
// allocator's heaps. A chunk whose objects are all freed goes back to the system whole, on a
// thread of its own, holding no lock that anyone allocates under. Memory freed inside the
// allocator's heaps goes back only by a walk of each heap with its lock held (malloc_trim), and a
// thread that allocates from the heap being walked waits for the walk: beside busy cores the main
// loop waited close to a second after the back arrow from 40,000 places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace foundation {

// Allocation: any thread, under the area's lock. Freeing: operator delete, any thread, without a
// lock. The area may go before its objects: each chunk goes back once the last of its objects is
// freed. Sanitized builds have no areas (their allocators must see every allocation): allocate
// gives null and a Scope changes nothing.
class MemoryArea {
public:
    static constexpr size_t kChunkBytes = 256 * 1024;
    // Larger allocations are not the area's (pieces of a reply's values are 64 KB at most).
    static constexpr size_t kLargestBytes = 64 * 1024;

    MemoryArea() = default;
    ~MemoryArea();
    MemoryArea(const MemoryArea&) = delete;
    MemoryArea& operator=(const MemoryArea&) = delete;

    static bool isEnabled();

    // Room for `bytes`, aligned for any object, to be freed by operator delete; null when the
    // area does not take it (larger than kLargestBytes, no room left, no areas in this build):
    // the caller allocates elsewhere.
    void* allocate(size_t bytes);

    // While it lives, what the calling thread allocates with operator new (up to kLargestBytes)
    // comes from `area`; null: from the heaps. Scopes nest.
    class Scope {
    public:
        explicit Scope(MemoryArea* area);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        MemoryArea* outer_;
    };

    // Whether `p` lies in an area's chunk.
    static bool holds(const void* p);
    // Frees what allocate gave.
    static void free(void* p) noexcept;

    // Process-wide, as seen now: the bytes of chunks given back to the system so far; those of
    // the chunks that hold objects (what areas hold, as the heaps count what they hand out).
    static uint64_t bytesGivenBack();
    static size_t bytesHoldingObjects();

    // The area large documents take their pieces from (ValueBlock).
    static MemoryArea& forDocuments();

private:
    std::mutex mutex_;
    char* chunk_ = nullptr;   // the chunk being filled, held by the area until it takes another
    size_t next_ = 0;         // offset of the next allocation in it
};

}  // namespace foundation
