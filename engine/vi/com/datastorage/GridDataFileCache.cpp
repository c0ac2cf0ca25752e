#include "vi/com/datastorage/GridDataFileCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
constexpr uint32_t kRunBlocks = 32;  // consecutive blocks read or written in one call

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

// Block file access: whole blocks at their offsets, straight to and from the system.
// transfer(done, offset, left) moves bytes with pread or pwrite; short moves resume.
template <typename Transfer>
bool TransferAll(Transfer transfer, uint32_t offset, uint32_t count) {
    for (uint32_t done = 0; done < count;) {
        const ssize_t moved = transfer(done, offset + done, count - done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return false;
        done += uint32_t(moved);
    }
    return true;
}

bool ReadAt(int fd, uint32_t offset, void* buffer, uint32_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    return TransferAll(
        [&](uint32_t done, uint32_t at, uint32_t left) { return ::pread(fd, bytes + done, left, off_t(at)); }, offset,
        count);
}

bool WriteAt(int fd, uint32_t offset, const void* buffer, uint32_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    return WriteAllowed() &&
           TransferAll([&](uint32_t done, uint32_t at, uint32_t left) { return ::pwrite(fd, bytes + done, left, off_t(at)); },
                       offset, count);
}

constexpr size_t kPathBytes = 1024;

bool Utf8Path(const CVString& path, char (&out)[kPathBytes]) {
    return _tavin_vi::CVCMMap::UnicodeToUtf8(path, out, int(sizeof out)) > 0;
}

// Waits until what was written to the file (or, for a folder, its names) is on the disk.
bool SyncToDisk(const char* path, bool folder) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    const bool ok = (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0;
    ::close(fd);
    return ok;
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
    blockBuffer_ = AllocateBytes(kRunBlocks * kGridBlockSize);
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
    if (!OpenBlockFile(false)) return false;
    blockCount_ = BlockFileLength() / kGridBlockSize;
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
    // Blocks read ahead into the buffer: [runStart, runStart + runLength). Chains mostly
    // run through consecutive blocks, so while they do, the blocks still needed are read
    // in one call (even when only their headers are checked: one large read costs less
    // than many small ones); after a jump, one block at a time until they run on again.
    uint32_t runStart = 0, runLength = 0;
    bool consecutive = true;
    for (uint32_t i = 0; i < need; ++i) {
        if (block == 0 || block >= usable) return false;
        const uint32_t start = i == 0 ? kGridFirstBlockData : kGridLaterBlockData;
        if (block < runStart || block - runStart >= runLength) {
            uint32_t count = consecutive ? need - i : 1;
            if (count > kRunBlocks) count = kRunBlocks;
            if (count > usable - block) count = usable - block;
            // A read ahead may run past the end of the file; the block itself may not.
            if (!ReadAt(blockFd_, block * kGridBlockSize, blockBuffer_, count * kGridBlockSize)) {
                count = 1;
                if (!ReadAt(blockFd_, block * kGridBlockSize, blockBuffer_, kGridBlockSize)) return false;
            }
            runStart = block;
            runLength = count;
        }
        const uint8_t* bytes = blockBuffer_ + (block - runStart) * kGridBlockSize;
        const uint32_t word0 = GetU32(bytes);
        if (i == 0 ? (word0 != entry.length || !KeyFieldMatches(bytes + 8, entry.key)) : word0 != 0) return false;
        if (data) {
            const uint32_t room = kGridBlockSize - start;
            const uint32_t part = entry.length - filled < room ? entry.length - filled : room;
            std::memcpy(data + filled, bytes + start, part);
            filled += part;
        }
        blocks.Add(block);
        const uint32_t next = GetU32(bytes + 4);
        if (i + 1 == need) return next == kGridChainEnd;
        consecutive = next == block + 1;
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
    ClearFreeBlocks();
    releasedBlocks_.RemoveAll();
    dirty_ = false;
    CloseBlockFile();
    CVFile::Remove(blockPath_);
    CVFile::Remove(indexPath_);
    blockCount_ = 0;
    if (!OpenBlockFile(true)) return false;
    std::memset(blockBuffer_, 0, kGridBlockSize);
    if (!WriteAt(blockFd_, 0, blockBuffer_, kGridBlockSize)) return false;
    blockCount_ = 1;
    return WriteFreshIndex();
}

bool CGridDataFileCache::OpenBlockFile(bool create) {
    CloseBlockFile();
    char path[kPathBytes];
    if (!Utf8Path(blockPath_, path)) return false;
    blockFd_ = ::open(path, O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0), 0666);
    return blockFd_ >= 0;
}

void CGridDataFileCache::CloseBlockFile() {
    if (blockFd_ >= 0) ::close(blockFd_);
    blockFd_ = -1;
}

uint32_t CGridDataFileCache::BlockFileLength() const {
    struct stat info;
    if (blockFd_ < 0 || ::fstat(blockFd_, &info) != 0 || info.st_size < 0) return 0;
    return info.st_size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(info.st_size);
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
    return index.Close();
}

bool CGridDataFileCache::Commit() {
    Lock hold(this);
    if (!loaded_) return false;
    if (!dirty_ && releasedBlocks_.GetSize() == 0) return true;
    if (::fdatasync(blockFd_) != 0) return false;  // the chains reach the disk before the index naming them
    const uint32_t freeCount = uint32_t(FreeCount() + releasedBlocks_.GetSize());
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
    for (int i = freeHead_; i < freeBlocks_.GetSize(); ++i, p += 4) PutU32(p, freeBlocks_[i]);
    for (int i = 0; i < releasedBlocks_.GetSize(); ++i, p += 4) PutU32(p, releasedBlocks_[i]);

    CVString temporary = indexPath_ + ".tmp";
    CVFile out;
    bool ok = out.Open(temporary, _tavin_vi::kVFileReadWrite | _tavin_vi::kVFileCreate) && Write(out, bytes, size);
    // The stream's last bytes are written as it closes: on a full disk that is where a short
    // index shows, and it must never be renamed over the whole one.
    ok = out.Close() && ok;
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

// The new index reaches the disk, then takes the old one's name, then the name change
// itself reaches the disk: after a crash the index is the old one or the new one, whole.
bool CGridDataFileCache::RenameOver(const CVString& from, const CVString& to) {
    char fromUtf8[kPathBytes];
    char toUtf8[kPathBytes];
    if (!Utf8Path(from, fromUtf8) || !Utf8Path(to, toUtf8) || !SyncToDisk(fromUtf8, false)) return false;
    if (!WriteAllowed() || std::rename(fromUtf8, toUtf8) != 0) return false;
    char* slash = std::strrchr(toUtf8, '/');
    if (!slash) return SyncToDisk(".", true);
    slash[slash == toUtf8 ? 1 : 0] = '\0';
    return SyncToDisk(toUtf8, true);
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
    CloseBlockFile();
    ClearFreeBlocks();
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

void CGridDataFileCache::ClearFreeBlocks() {
    freeBlocks_.RemoveAll();
    freeHead_ = 0;
}

bool CGridDataFileCache::TakeBlocks(uint32_t need, CVArray<uint32_t>& chain, const tagGridDataEntry* keep) {
    for (;;) {
        while (uint32_t(chain.GetSize()) < need && FreeCount() > 0) chain.Add(freeBlocks_[freeHead_++]);
        if (FreeCount() == 0) {
            ClearFreeBlocks();
        } else if (freeHead_ > 64 && freeHead_ * 2 > freeBlocks_.GetSize()) {
            freeBlocks_.RemoveAt(0, freeHead_);
            freeHead_ = 0;
        }
        while (uint32_t(chain.GetSize()) < need && blockCount_ < blockLimit_) chain.Add(blockCount_++);
        const uint32_t missing = need - uint32_t(chain.GetSize());  // never more than need taken
        if (missing == 0) return true;
        // The rest must come from chains the index on disk still names, which may only
        // be written over once a commit has dropped them from it. Each such commit
        // rewrites the whole index, so a few more blocks than needed are freed (a 16th
        // of the file, at most 8 MB) and one commit serves many puts.
        const uint32_t usable = blockCount_ < blockLimit_ ? blockCount_ : blockLimit_;
        const uint32_t target = missing + (usable / 16 < 4096 ? usable / 16 : 4096);
        if (uint32_t(releasedBlocks_.GetSize()) < target) {
            for (tagGridDataEntry* victim = list_.Tail(); victim && uint32_t(releasedBlocks_.GetSize()) < target;) {
                tagGridDataEntry* before = victim->prev;  // Drop moves victim to the tail
                if (IsGridKeyUsed(*victim) && victim != keep) Drop(victim, true);
                victim = before;
            }
        }
        if (releasedBlocks_.GetSize() == 0 || !Commit()) break;
    }
    freeBlocks_.Append(chain);
    chain.RemoveAll();
    return false;
}

// Blocks that follow each other in the file go out in one write.
bool CGridDataFileCache::WriteChain(const CVArray<uint32_t>& chain, const tagGridDataEntry& entry, const uint8_t* data) {
    uint32_t written = 0;
    const int count = chain.GetSize();
    for (int runStart = 0; runStart < count;) {
        int runLength = 1;
        while (runStart + runLength < count && runLength < int(kRunBlocks) &&
               chain[runStart + runLength] == chain[runStart] + uint32_t(runLength))
            ++runLength;
        for (int i = runStart; i < runStart + runLength; ++i) {
            uint8_t* bytes = blockBuffer_ + size_t(i - runStart) * kGridBlockSize;
            std::memset(bytes, 0, kGridBlockSize);
            const bool first = i == 0;
            const uint32_t start = first ? kGridFirstBlockData : kGridLaterBlockData;
            if (first) {
                PutU32(bytes, entry.length);
                PutKeyField(bytes + 8, entry.key);
            }
            PutU32(bytes + 4, i + 1 == count ? kGridChainEnd : chain[i + 1]);
            const uint32_t room = first ? kFirstBlockCapacity : kLaterBlockCapacity;
            const uint32_t part = entry.length - written < room ? entry.length - written : room;
            std::memcpy(bytes + start, data + written, part);
            written += part;
        }
        if (!WriteAt(blockFd_, chain[runStart] * kGridBlockSize, blockBuffer_, uint32_t(runLength) * kGridBlockSize))
            return false;
        runStart += runLength;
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
    return BlockFileLength();
}

bool CGridDataFileCache::Clear() {
    Lock hold(this);
    return loaded_ && Reset();
}

}  // namespace _tavin_framework
