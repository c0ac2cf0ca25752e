/*
 * Keeps up to a fixed number of byte values under short string keys in memory, ordered by recency
 * and optionally backed by a CGridDataFileCache. Every public call takes the cache's mutex through
 * Lock. A fixed array of entries is threaded on list_, and map_ finds the entry for a key. Touch
 * moves a hit to the head, and Insert reuses the tail entry on a miss. Put writes memory first and
 * then disk. Get falls back to disk and promotes the value it finds there into memory. Init must
 * succeed before any other call does anything.
 */
#include "vi/com/datastorage/GridDataCache.h"

#include <cstring>

#include "vi/com/datastorage/GridDataFileCache.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

using _tavin_vi::CVArray;
using _tavin_vi::CVMem;
using _tavin_vi::CVString;

namespace {

// Returns null when allocation fails. Callers treat that as a failed read or write.
uint8_t* CopyBytes(const uint8_t* data, uint32_t length) {
    auto* copy = static_cast<uint8_t*>(CVMem::Allocate(length, V_FILE_LINE));
    if (copy) std::memcpy(copy, data, length);
    return copy;
}

}  // namespace

class CGridDataCache::Lock {
public:
    // Holds the mutex for the lifetime of the scope, so each early return in a public method
    // releases it.
    explicit Lock(CGridDataCache* cache) : mutex_(cache->mutex_) { mutex_.Lock(); }
    ~Lock() { mutex_.Unlock(); }

private:
    _tavin_vi::CVMutex& mutex_;
};

CGridDataCache::CGridDataCache() { mutex_.Create(); }

CGridDataCache::~CGridDataCache() {
    // The destructor frees under the lock, so a call still running on another thread finishes
    // first.
    Lock hold(this);
    Free();
}

bool CGridDataCache::Init(const CVString& indexPath, const CVString& blockPath, int memoryCapacity, int fileCapacity,
                          int sizeLimit) {
    Lock hold(this);
    if (memoryCapacity < 0 || fileCapacity < 0) return false;
    Free();
    // At least 2 entries are kept, so an insert always has a tail entry it can reuse.
    capacity_ = memoryCapacity < 2 ? 2 : memoryCapacity;
    entries_ = _tavin_vi::VNewArray<tagGridDataEntry>(uint32_t(capacity_), V_FILE_LINE);
    if (!entries_) return false;
    map_.InitHashTable(uint32_t(capacity_));
    // All entries start unkeyed on the list, so the first inserts fill free entries before any
    // eviction.
    list_.LinkAll(entries_, capacity_);
    if (fileCapacity == 1) fileCapacity = 2;
    if (fileCapacity >= 1 && sizeLimit >= 1 && !indexPath.IsEmpty() && !blockPath.IsEmpty()) {
        fileCache_ = _tavin_vi::VNew<CGridDataFileCache>(V_FILE_LINE);
        // A failed disk load also drops the memory part, leaving initialised_ false so that every
        // other call refuses.
        if (!fileCache_ || !fileCache_->Load(indexPath, blockPath, fileCapacity, sizeLimit)) {
            Free();
            return false;
        }
    }
    initialised_ = true;
    return true;
}

// Free is always called with the lock held, either by the destructor or by Init.
void CGridDataCache::Free() {
    map_.RemoveAll();
    if (entries_) {
        for (int i = 0; i < capacity_; ++i) CVMem::Deallocate(entries_[i].data);
        _tavin_vi::VDelete(entries_);
        entries_ = nullptr;
    }
    _tavin_vi::VDelete(fileCache_);  // saves its index
    fileCache_ = nullptr;
    capacity_ = 0;
    initialised_ = false;
}

tagGridDataEntry* CGridDataCache::Touch(const unsigned short* key) {
    void* found = nullptr;
    if (!map_.Lookup(key, found)) return nullptr;
    auto* entry = static_cast<tagGridDataEntry*>(found);
    list_.MoveToHead(entry);
    return entry;
}

// On a miss, the least recent entry is taken and its old key is dropped from map_ before the entry
// gets the new key. Any value already held by a hit or by an evicted entry is freed before data
// replaces it.
void CGridDataCache::Insert(const unsigned short* key, int keyLength, uint8_t* data, uint32_t length) {
    tagGridDataEntry* entry = Touch(key);
    if (!entry) {
        entry = list_.Tail();
        if (IsGridKeyUsed(*entry)) map_.RemoveKey(entry->key);
        SetGridKey(*entry, key, keyLength);
        map_.SetAt(entry->key, entry);
        list_.MoveToHead(entry);
    }
    CVMem::Deallocate(entry->data);
    entry->data = data;
    entry->length = length;
}

bool CGridDataCache::Put(const unsigned short* key, const uint8_t* data, uint32_t length, bool toDisk) {
    Lock hold(this);
    const int keyLength = GridKeyLength(key);
    if (!initialised_ || keyLength < 0 || !data || length < 1) return false;
    uint8_t* copy = CopyBytes(data, length);
    if (!copy) return false;
    Insert(key, keyLength, copy, length);
    // The disk receives the caller's bytes, not the memory copy, so memory and disk each own their
    // own buffer.
    if (!toDisk || !fileCache_ || fileCache_->Put(key, data, length)) return true;
    // Memory must not serve a value the disk refused: reads fall back to the disk's.
    Remove(key, false);
    return false;
}

uint8_t* CGridDataCache::Get(const unsigned short* key, uint32_t& length) {
    Lock hold(this);
    length = 0;
    const int keyLength = GridKeyLength(key);
    if (!initialised_ || keyLength < 0) return nullptr;
    // A memory hit moves the entry to the head and hands back a copy, so the caller never holds
    // the cached buffer.
    if (tagGridDataEntry* entry = Touch(key)) {
        uint8_t* copy = CopyBytes(entry->data, entry->length);
        if (copy) length = entry->length;
        return copy;
    }
    if (!fileCache_) return nullptr;
    uint32_t diskLength = 0;
    uint8_t* fromDisk = fileCache_->Read(key, diskLength);
    if (!fromDisk) return nullptr;
    uint8_t* copy = CopyBytes(fromDisk, diskLength);
    // Insert takes ownership of the disk's buffer, and the caller gets a separate copy. If that
    // copy fails, null is returned even though the value is now cached in memory.
    Insert(key, keyLength, fromDisk, diskLength);
    if (copy) length = diskLength;
    return copy;
}

bool CGridDataCache::Exists(const unsigned short* key) {
    Lock hold(this);
    if (!initialised_ || GridKeyLength(key) < 0) return false;
    void* found = nullptr;
    // A memory lookup here does not change the recency order.
    return map_.Lookup(key, found) || (fileCache_ && fileCache_->Exists(key));
}

void CGridDataCache::Remove(const unsigned short* key, bool fromDisk) {
    Lock hold(this);
    if (!initialised_ || GridKeyLength(key) < 0) return;
    if (tagGridDataEntry* entry = Touch(key)) {
        CVMem::Deallocate(entry->data);
        entry->data = nullptr;
        entry->length = 0;
        map_.RemoveKey(entry->key);
        SetGridKey(*entry, nullptr, 0);
        // The emptied entry goes to the tail, so the next insert reuses it before evicting a live
        // value.
        list_.MoveToTail(entry);
    }
    if (fromDisk && fileCache_) fileCache_->Remove(key);
}

bool CGridDataCache::GetAllKeys(CVArray<CVString>& keys) {
    Lock hold(this);
    if (!initialised_) return false;
    const bool diskListed = fileCache_ && fileCache_->GetAllKeys(keys);
    tagGridDataEntry* entry = list_.Head();
    // Keyed entries always sit ahead of unkeyed ones. Insert moves its reused entry to the head,
    // and Remove sends emptied entries to the tail. Walking map_.GetCount() entries from the head
    // therefore visits exactly the keyed ones.
    for (int i = 0; i < map_.GetCount() && entry; ++i, entry = entry->next) {
        // Keys the disk already listed are skipped, so each key appears once.
        if (diskListed && fileCache_->Exists(entry->key)) continue;
        keys.Add(CVString(entry->key));
    }
    return keys.GetSize() > 0;
}

void CGridDataCache::Clear() {
    Lock hold(this);
    if (!initialised_) return;
    map_.RemoveAll();
    for (int i = 0; i < capacity_; ++i) CVMem::Deallocate(entries_[i].data);
    // Zeroing clears every key and data pointer after the values have been freed. LinkAll then
    // rebuilds the list as it was right after Init.
    std::memset(static_cast<void*>(entries_), 0, size_t(capacity_) * sizeof(tagGridDataEntry));
    list_.LinkAll(entries_, capacity_);
    if (fileCache_) fileCache_->Clear();
}

uint32_t CGridDataCache::GetSize() {
    Lock hold(this);
    return fileCache_ ? fileCache_->GetSize() : 0;
}

bool CGridDataCache::Commit() {
    Lock hold(this);
    return !fileCache_ || fileCache_->Commit();
}

}  // namespace _tavin_framework
