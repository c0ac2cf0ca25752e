#include "vi/com/datastorage/GridDataFileCache.h"

#include <cstdio>
#include <cstring>

#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_framework {

using _tavin_vi::CVArray;
using _tavin_vi::CVFile;
using _tavin_vi::CVMem;
using _tavin_vi::CVString;

namespace {

constexpr uint32_t kRecordSize = sizeof(tagGridDataEntry);
constexpr uint32_t kFirstBlockCapacity = kGridBlockSize - kGridFirstBlockData;  // 1976
constexpr uint32_t kLaterBlockCapacity = kGridBlockSize - kGridLaterBlockData;  // 2040

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void PutKeyField(uint8_t* p, const unsigned short* key) {
    for (int i = 0; i < kGridKeyUnits; ++i) {
        p[2 * i] = uint8_t(key[i]);
        p[2 * i + 1] = uint8_t(key[i] >> 8);
    }
}

bool KeyFieldMatches(const uint8_t* p, const unsigned short* key) {
    for (int i = 0; i < kGridKeyUnits; ++i)
        if ((uint16_t(p[2 * i]) | uint16_t(p[2 * i + 1]) << 8) != key[i]) return false;
    return true;
}

// The 104-byte index record: key, first block at 64, length at 80; the rest zero.
void PutRecord(uint8_t* p, const tagGridDataEntry& entry) {
    std::memset(p, 0, kRecordSize);
    PutKeyField(p, entry.key);
    PutU32(p + 64, entry.firstBlock);
    PutU32(p + 80, entry.length);
}

tagGridDataEntry GetRecord(const uint8_t* p) {
    tagGridDataEntry entry{};
    for (int i = 0; i < kGridKeyUnits; ++i) entry.key[i] = uint16_t(p[2 * i]) | uint16_t(p[2 * i + 1]) << 8;
    entry.firstBlock = GetU32(p + 64);
    entry.length = GetU32(p + 80);
    return entry;
}

CGridDataFaultPlan* faultPlan = nullptr;

// false when the fault plan fails this write.
bool WriteAllowed() {
    if (!faultPlan || faultPlan->failWriteNumber < 1) return true;
    const int n = ++faultPlan->writes;
    const bool fail = n == faultPlan->failWriteNumber || (faultPlan->keepFailing && n > faultPlan->failWriteNumber);
    if (fail) faultPlan->fired = true;
    return !fail;
}

bool Write(CVFile& file, const void* buffer, uint32_t count) { return WriteAllowed() && file.Write(buffer, count) == count; }

bool ReadAt(CVFile& file, uint32_t offset, void* buffer, uint32_t count) {
    return file.Seek(int32_t(offset), 0) == int32_t(offset) && file.Read(buffer, count) == count;
}

bool WriteAt(CVFile& file, uint32_t offset, const void* buffer, uint32_t count) {
    return file.Seek(int32_t(offset), 0) == int32_t(offset) && Write(file, buffer, count);
}

uint8_t* AllocateBytes(uint32_t size) { return static_cast<uint8_t*>(CVMem::Allocate(size, V_FILE_LINE)); }

}  // namespace

void SetGridDataFaultPlan(CGridDataFaultPlan* plan) { faultPlan = plan; }

class CGridDataFileCache::Lock {
public:
    explicit Lock(CGridDataFileCache* cache) : mutex_(cache->mutex_) { mutex_.Lock(); }
    ~Lock() { mutex_.Unlock(); }

private:
    _tavin_vi::CVMutex& mutex_;
};

CGridDataFileCache::CGridDataFileCache() { mutex_.Create(); }

CGridDataFileCache::~CGridDataFileCache() { Save(); }

bool CGridDataFileCache::Load(const CVString& indexPath, const CVString& blockPath, int capacity, int sizeLimit) {
    Lock hold(this);
    if (loaded_) Save();
    indexPath_ = indexPath;
    blockPath_ = blockPath;
    capacity_ = capacity < 1 ? 1 : capacity;
    blockLimit_ = sizeLimit > 0 ? uint32_t(sizeLimit) / kGridBlockSize : 0;
    entries_ = _tavin_vi::VNewArray<tagGridDataEntry>(uint32_t(capacity_), V_FILE_LINE);
    blockBuffer_ = AllocateBytes(kGridBlockSize);
    if (!entries_ || !blockBuffer_) {
        FreeState();
        return false;
    }
    map_.InitHashTable(uint32_t(capacity_));
    list_.LinkAll(entries_, capacity_);
    count_ = 0;
    loaded_ = true;
    if (ReadIndex()) return true;
    if (Reset()) return true;
    FreeState();
    return false;
}

bool CGridDataFileCache::ReadIndex() {
    if (!blockFile_.Open(blockPath_, _tavin_vi::kVFileReadWrite)) return false;
    blockCount_ = blockFile_.GetLength() / kGridBlockSize;
    CVFile index;
    if (blockCount_ < 1 || !index.Open(indexPath_, _tavin_vi::kVFileRead)) return false;
    const uint32_t indexLength = index.GetLength();
    uint8_t header[kGridIndexHeaderSize];
    if (indexLength < kGridIndexHeaderSize || !ReadAt(index, 0, header, kGridIndexHeaderSize)) return false;
    if (GetU32(header + 4) != kGridIndexClean) return false;
    const uint32_t records = GetU32(header + 8);
    if (records > (indexLength - kGridIndexHeaderSize) / kRecordSize) return false;  // short file
    const uint32_t wanted = records < uint32_t(capacity_) ? records : uint32_t(capacity_);

    // One byte per block: which blocks the accepted chains use. The rest is free.
    uint8_t* used = AllocateBytes(blockCount_);
    if (!used) return false;
    std::memset(used, 0, blockCount_);
    bool ok = true;
    uint8_t record[kRecordSize];
    for (uint32_t i = 0; i < wanted; ++i) {
        if (!ReadAt(index, kGridIndexHeaderSize + i * kRecordSize, record, kRecordSize)) {
            ok = false;
            break;
        }
        if (!AcceptRecord(GetRecord(record), used)) dirty_ = true;
    }
    if (wanted < records) dirty_ = true;
    const uint32_t usable = blockCount_ < blockLimit_ ? blockCount_ : blockLimit_;
    for (uint32_t b = 1; ok && b < usable; ++b)
        if (!used[b]) freeBlocks_.Add(b);
    CVMem::Deallocate(used);
    return ok;
}

// Takes a record from the index when its key and chain hold up; marks its blocks used.
bool CGridDataFileCache::AcceptRecord(const tagGridDataEntry& record, uint8_t* used) {
    const int keyLength = GridKeyLength(record.key);
    if (keyLength < 0 || Find(record.key)) return false;
    CVArray<uint32_t> blocks;
    if (!WalkChain(record, blocks, nullptr)) return false;
    for (int i = 0; i < blocks.GetSize(); ++i) {
        if (used[blocks[i]]) {  // shared with an accepted chain, or met twice
            while (--i >= 0) used[blocks[i]] = 0;
            return false;
        }
        used[blocks[i]] = 1;
    }
    // The list is still in array order with nothing used, so entry count_ sits right
    // after the records accepted before it: the index's recency order is kept.
    tagGridDataEntry* entry = &entries_[count_];
    SetGridKey(*entry, record.key, keyLength);
    entry->firstBlock = record.firstBlock;
    entry->length = record.length;
    entry->data = nullptr;
    map_.SetAt(entry->key, entry);
    ++count_;
    return true;
}

bool CGridDataFileCache::WalkChain(const tagGridDataEntry& entry, CVArray<uint32_t>& blocks, uint8_t* data) {
    if (entry.length < 1 || entry.firstBlock == 0) return false;
    const uint32_t need = GridBlocksFor(entry.length);
    const uint32_t usable = blockCount_ < blockLimit_ ? blockCount_ : blockLimit_;
    if (need >= usable) return false;  // more blocks than the file can hold
    uint32_t block = entry.firstBlock;
    uint32_t filled = 0;
    for (uint32_t i = 0; i < need; ++i) {
        if (block == 0 || block >= usable) return false;
        const uint32_t start = i == 0 ? kGridFirstBlockData : kGridLaterBlockData;
        if (!ReadAt(blockFile_, block * kGridBlockSize, blockBuffer_, data ? kGridBlockSize : start)) return false;
        const uint32_t word0 = GetU32(blockBuffer_);
        if (i == 0 ? (word0 != entry.length || !KeyFieldMatches(blockBuffer_ + 8, entry.key)) : word0 != 0) return false;
        if (data) {
            const uint32_t room = kGridBlockSize - start;
            const uint32_t part = entry.length - filled < room ? entry.length - filled : room;
            std::memcpy(data + filled, blockBuffer_ + start, part);
            filled += part;
        }
        blocks.Add(block);
        const uint32_t next = GetU32(blockBuffer_ + 4);
        if (i + 1 == need) return next == kGridChainEnd;
        block = next;
    }
    return false;
}

bool CGridDataFileCache::Reset() {
    Lock hold(this);
    if (!entries_ || !blockBuffer_) return false;  // not loaded
    map_.RemoveAll();
    std::memset(static_cast<void*>(entries_), 0, size_t(capacity_) * kRecordSize);
    list_.LinkAll(entries_, capacity_);
    count_ = 0;
    freeBlocks_.RemoveAll();
    releasedBlocks_.RemoveAll();
    dirty_ = false;
    blockFile_.Close();
    CVFile::Remove(blockPath_);
    CVFile::Remove(indexPath_);
    blockCount_ = 0;
    if (!blockFile_.Open(blockPath_, _tavin_vi::kVFileReadWrite | _tavin_vi::kVFileCreate)) return false;
    std::memset(blockBuffer_, 0, kGridBlockSize);
    if (!WriteAt(blockFile_, 0, blockBuffer_, kGridBlockSize)) return false;
    blockFile_.Flush();
    blockCount_ = 1;
    return WriteFreshIndex();
}

// The 64-byte header, all zero (state "fresh"), and the zeroed record array.
bool CGridDataFileCache::WriteFreshIndex() {
    CVFile index;
    if (!index.Open(indexPath_, _tavin_vi::kVFileReadWrite | _tavin_vi::kVFileCreate)) return false;
    std::memset(blockBuffer_, 0, kGridBlockSize);
    if (!Write(index, blockBuffer_, kGridIndexHeaderSize)) return false;
    for (uint32_t left = uint32_t(capacity_) * kRecordSize; left > 0;) {
        const uint32_t part = left < kGridBlockSize ? left : kGridBlockSize;
        if (!Write(index, blockBuffer_, part)) return false;
        left -= part;
    }
    return true;
}

bool CGridDataFileCache::Commit() {
    Lock hold(this);
    if (!loaded_) return false;
    if (!dirty_ && releasedBlocks_.GetSize() == 0) return true;
    blockFile_.Flush();  // the chains reach the system before the index that names them
    const uint32_t freeCount = uint32_t(freeBlocks_.GetSize() + releasedBlocks_.GetSize());
    const uint32_t size = kGridIndexHeaderSize + uint32_t(count_) * kRecordSize + 4 + freeCount * 4;
    uint8_t* bytes = AllocateBytes(size);
    if (!bytes) return false;
    std::memset(bytes, 0, kGridIndexHeaderSize);
    PutU32(bytes + 4, kGridIndexClean);
    PutU32(bytes + 8, uint32_t(count_));
    uint8_t* p = bytes + kGridIndexHeaderSize;
    tagGridDataEntry* entry = list_.Head();
    for (int i = 0; i < count_; ++i, entry = entry->next, p += kRecordSize) PutRecord(p, *entry);
    PutU32(p, freeCount);
    p += 4;
    for (int i = 0; i < freeBlocks_.GetSize(); ++i, p += 4) PutU32(p, freeBlocks_[i]);
    for (int i = 0; i < releasedBlocks_.GetSize(); ++i, p += 4) PutU32(p, releasedBlocks_[i]);

    CVString temporary = indexPath_ + ".tmp";
    CVFile out;
    bool ok = out.Open(temporary, _tavin_vi::kVFileReadWrite | _tavin_vi::kVFileCreate) && Write(out, bytes, size);
    out.Close();
    CVMem::Deallocate(bytes);
    ok = ok && RenameOver(temporary, indexPath_);
    if (!ok) {
        CVFile::Remove(temporary);
        return false;
    }
    freeBlocks_.Append(releasedBlocks_);
    releasedBlocks_.RemoveAll();
    dirty_ = false;
    return true;
}

bool CGridDataFileCache::RenameOver(const CVString& from, const CVString& to) {
    char fromUtf8[512];
    char toUtf8[512];
    if (_tavin_vi::CVCMMap::UnicodeToUtf8(from, fromUtf8, sizeof fromUtf8) <= 0) return false;
    if (_tavin_vi::CVCMMap::UnicodeToUtf8(to, toUtf8, sizeof toUtf8) <= 0) return false;
    return WriteAllowed() && std::rename(fromUtf8, toUtf8) == 0;
}

void CGridDataFileCache::Save() {
    Lock hold(this);
    if (!loaded_) return;
    Commit();
    FreeState();
}

void CGridDataFileCache::FreeState() {
    map_.RemoveAll();
    _tavin_vi::VDelete(entries_);
    entries_ = nullptr;
    list_.LinkAll(nullptr, 0);
    CVMem::Deallocate(blockBuffer_);
    blockBuffer_ = nullptr;
    blockFile_.Close();
    freeBlocks_.RemoveAll();
    releasedBlocks_.RemoveAll();
    count_ = 0;
    blockCount_ = 0;
    dirty_ = false;
    loaded_ = false;
}

tagGridDataEntry* CGridDataFileCache::Find(const unsigned short* key) {
    void* found = nullptr;
    if (!loaded_ || GridKeyLength(key) < 0 || !map_.Lookup(key, found)) return nullptr;
    return static_cast<tagGridDataEntry*>(found);
}

bool CGridDataFileCache::Put(const unsigned short* key, const uint8_t* data, uint32_t length) {
    Lock hold(this);
    const int keyLength = GridKeyLength(key);
    if (!loaded_ || keyLength < 0 || !data || length < 1) return false;
    const uint32_t need = GridBlocksFor(length);
    if (blockLimit_ < 1 || need > blockLimit_ - 1) return false;  // block 0 never holds data
    tagGridDataEntry* existing = Find(key);
    if (existing) {
        list_.MoveToHead(existing);  // evicted last while room is made
    } else if (count_ == capacity_) {
        Drop(list_.Tail(), true);
    }
    CVArray<uint32_t> chain;
    if (!TakeBlocks(need, chain, existing)) return false;
    tagGridDataEntry written{};
    SetGridKey(written, key, keyLength);
    written.length = length;
    if (!WriteChain(chain, written, data)) {
        freeBlocks_.Append(chain);  // never named by any index: free again at once
        return false;
    }
    tagGridDataEntry* entry = existing;
    if (entry) {
        CVArray<uint32_t> old;
        if (WalkChain(*entry, old, nullptr)) releasedBlocks_.Append(old);
    } else {
        entry = list_.Tail();
        SetGridKey(*entry, key, keyLength);
        map_.SetAt(entry->key, entry);
        ++count_;
    }
    entry->firstBlock = chain[0];
    entry->length = length;
    list_.MoveToHead(entry);
    dirty_ = true;
    return true;
}

bool CGridDataFileCache::TakeBlocks(uint32_t need, CVArray<uint32_t>& chain, const tagGridDataEntry* keep) {
    for (;;) {
        while (uint32_t(chain.GetSize()) < need && freeBlocks_.GetSize() > 0) {
            const int last = freeBlocks_.GetSize() - 1;
            chain.Add(freeBlocks_[last]);
            freeBlocks_.RemoveAt(last);
        }
        while (uint32_t(chain.GetSize()) < need && blockCount_ < blockLimit_) chain.Add(blockCount_++);
        if (uint32_t(chain.GetSize()) >= need) return true;
        // Blocks freed since the last commit are still named by the index on disk.
        if (releasedBlocks_.GetSize() > 0) {
            if (!Commit()) break;
            continue;
        }
        tagGridDataEntry* victim = list_.Tail();
        while (victim && (!IsGridKeyUsed(*victim) || victim == keep)) victim = victim->prev;
        if (!victim) break;
        Drop(victim, true);
    }
    freeBlocks_.Append(chain);
    chain.RemoveAll();
    return false;
}

bool CGridDataFileCache::WriteChain(const CVArray<uint32_t>& chain, const tagGridDataEntry& entry, const uint8_t* data) {
    uint32_t written = 0;
    for (int i = 0; i < chain.GetSize(); ++i) {
        std::memset(blockBuffer_, 0, kGridBlockSize);
        const bool first = i == 0;
        const uint32_t start = first ? kGridFirstBlockData : kGridLaterBlockData;
        if (first) {
            PutU32(blockBuffer_, entry.length);
            PutKeyField(blockBuffer_ + 8, entry.key);
        }
        const bool last = i + 1 == chain.GetSize();
        PutU32(blockBuffer_ + 4, last ? kGridChainEnd : chain[i + 1]);
        const uint32_t room = first ? kFirstBlockCapacity : kLaterBlockCapacity;
        const uint32_t part = entry.length - written < room ? entry.length - written : room;
        std::memcpy(blockBuffer_ + start, data + written, part);
        written += part;
        if (!WriteAt(blockFile_, chain[i] * kGridBlockSize, blockBuffer_, kGridBlockSize)) return false;
    }
    return written == entry.length;
}

uint8_t* CGridDataFileCache::Read(const unsigned short* key, uint32_t& length) {
    Lock hold(this);
    length = 0;
    tagGridDataEntry* entry = Find(key);
    if (!entry) return nullptr;
    uint8_t* data = AllocateBytes(entry->length);
    CVArray<uint32_t> blocks;
    if (!data || !WalkChain(*entry, blocks, data)) {
        CVMem::Deallocate(data);
        // Damaged on disk since it was loaded: its blocks may be shared, so they are
        // left for the next load to reclaim.
        if (data) Drop(entry, false);
        return nullptr;
    }
    list_.MoveToHead(entry);
    length = entry->length;
    return data;
}

void CGridDataFileCache::Drop(tagGridDataEntry* entry, bool releaseBlocks) {
    if (releaseBlocks) {
        CVArray<uint32_t> blocks;
        if (WalkChain(*entry, blocks, nullptr)) releasedBlocks_.Append(blocks);
    }
    map_.RemoveKey(entry->key);
    SetGridKey(*entry, nullptr, 0);
    entry->firstBlock = 0;
    entry->length = 0;
    list_.MoveToTail(entry);
    --count_;
    dirty_ = true;
}

bool CGridDataFileCache::Exists(const unsigned short* key) {
    Lock hold(this);
    return Find(key) != nullptr;
}

bool CGridDataFileCache::Remove(const unsigned short* key) {
    Lock hold(this);
    tagGridDataEntry* entry = Find(key);
    if (!entry) return false;
    Drop(entry, true);
    return true;
}

bool CGridDataFileCache::GetAllKeys(CVArray<CVString>& keys) {
    Lock hold(this);
    if (keys.GetSize() != 0 || count_ == 0) return false;
    tagGridDataEntry* entry = list_.Head();
    for (int i = 0; i < count_; ++i, entry = entry->next) keys.Add(CVString(entry->key));
    return true;
}

int CGridDataFileCache::GetCount() {
    Lock hold(this);
    return count_;
}

uint32_t CGridDataFileCache::GetSize() {
    Lock hold(this);
    return blockFile_.IsOpened() ? blockFile_.GetLength() : 0;
}

bool CGridDataFileCache::Clear() {
    Lock hold(this);
    return loaded_ && Reset();
}

}  // namespace _tavin_framework
