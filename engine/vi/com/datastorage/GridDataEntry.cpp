/*
 * Measures, tests and stores zero-terminated UTF-16 keys in an entry's fixed key field, and keeps
 * entries on an intrusive list through their own prev and next pointers. LinkAll must run first;
 * the move calls only reorder entries already linked.
 */
#include "vi/com/datastorage/GridDataEntry.h"

#include <cstring>

namespace _tavin_framework {

int GridKeyLength(const unsigned short* key) {
    if (!key || !key[0]) return -1;
    int length = 0;
    while (key[length]) {
        // A 31-unit key passes; a 32nd unit makes length 32 and returns -1 before key[32] is read.
        if (++length > kGridMaxKeyLength) return -1;
    }
    return length;
}

bool IsGridKeyUsed(const tagGridDataEntry& entry) { return entry.key[0] != 0; }

void SetGridKey(tagGridDataEntry& entry, const unsigned short* key, int length) {
    // Zeroing first keeps the key terminated and padded; a null key or non-positive length leaves
    // it unused.
    std::memset(entry.key, 0, sizeof entry.key);
    if (key && length > 0) std::memcpy(entry.key, key, size_t(length) * sizeof(unsigned short));
}

void CGridEntryList::LinkAll(tagGridDataEntry* entries, int count) {
    head_ = tail_ = nullptr;
    for (int i = 0; i < count; ++i) {
        entries[i].prev = i > 0 ? &entries[i - 1] : nullptr;
        entries[i].next = i + 1 < count ? &entries[i + 1] : nullptr;
    }
    if (count > 0) {
        head_ = &entries[0];
        tail_ = &entries[count - 1];
    }
}

// A missing neighbour means entry is at that end, so head_ or tail_ is updated instead.
void CGridEntryList::Unlink(tagGridDataEntry* entry) {
    (entry->prev ? entry->prev->next : head_) = entry->next;
    (entry->next ? entry->next->prev : tail_) = entry->prev;
    entry->prev = entry->next = nullptr;
}

void CGridEntryList::MoveToHead(tagGridDataEntry* entry) {
    if (entry == head_) return;
    Unlink(entry);
    entry->next = head_;
    (head_ ? head_->prev : tail_) = entry;
    head_ = entry;
}

void CGridEntryList::MoveToTail(tagGridDataEntry* entry) {
    if (entry == tail_) return;
    Unlink(entry);
    entry->prev = tail_;
    (tail_ ? tail_->next : head_) = entry;
    tail_ = entry;
}

}  // namespace _tavin_framework
