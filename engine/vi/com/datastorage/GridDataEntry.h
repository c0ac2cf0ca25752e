// The cache entry shared by the memory and disk caches of the data storage, and the
// recency list both keep their entries in.
#pragma once

#include <cstdint>

namespace _tavin_framework {

// Stored keys are at most 31 UTF-16 units so they fit the 32-unit key field with its
// terminator (the data storage digests longer keys before they get here).
constexpr int kGridKeyUnits = 32;
constexpr int kGridMaxKeyLength = kGridKeyUnits - 1;

// One 104-byte record, the same in memory and in the index file (where the pointers
// are zero and not significant).
struct tagGridDataEntry {
    unsigned short key[kGridKeyUnits];  // zero-terminated, zero-padded; key[0] == 0: unused
    uint32_t firstBlock;                // first block of the value in the block file; 0 = none
    uint32_t pad0;
    uint8_t* data;                      // the value bytes a memory entry owns
    uint32_t length;                    // value length in bytes
    uint32_t pad1;
    tagGridDataEntry* prev;
    tagGridDataEntry* next;
};
static_assert(sizeof(tagGridDataEntry) == 104, "the index file holds 104-byte records");

// Length of key in units, or -1 when it is null, empty or too long for the key field.
int GridKeyLength(const unsigned short* key);
bool IsGridKeyUsed(const tagGridDataEntry& entry);
void SetGridKey(tagGridDataEntry& entry, const unsigned short* key, int length);

// Every entry of an array is always on one list: most recently used at the head,
// unused ones towards the tail.
class CGridEntryList {
public:
    // Links entries[0..count) in array order (entries[0] at the head).
    void LinkAll(tagGridDataEntry* entries, int count);
    void MoveToHead(tagGridDataEntry* entry);
    void MoveToTail(tagGridDataEntry* entry);
    tagGridDataEntry* Head() const { return head_; }
    tagGridDataEntry* Tail() const { return tail_; }

private:
    void Unlink(tagGridDataEntry* entry);

    tagGridDataEntry* head_ = nullptr;
    tagGridDataEntry* tail_ = nullptr;
};

}  // namespace _tavin_framework
