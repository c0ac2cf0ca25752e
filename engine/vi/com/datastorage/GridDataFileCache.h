// Disk part of the file engine: an index file (".idx") of 104-byte records and a block
// file (".dat") of 2048-byte blocks holding each value as a chain.
#pragma once

#include <cstdint>

#include "vi/com/datastorage/GridDataEntry.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VFile.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

constexpr uint32_t kGridBlockSize = 2048;
constexpr uint32_t kGridIndexHeaderSize = 64;
constexpr uint32_t kGridIndexClean = 1010;
constexpr uint32_t kGridChainEnd = 0xFFFFFFFF;
constexpr uint32_t kGridFirstBlockData = 72;  // u32 length, u32 next, 64-byte key
constexpr uint32_t kGridLaterBlockData = 8;   // u32 0, u32 next

// Blocks a value of length bytes takes: 1976 bytes fit the first, 2040 each later one.
inline uint32_t GridBlocksFor(uint32_t length) { return uint32_t((uint64_t(length) + 2103) / 2040); }

// Test seam for the fault loop: the plan makes the Nth write of any disk cache (block,
// index or rename) fail, once or from then on. Set from one thread while no cache
// writes; null (the default) injects nothing.
struct CGridDataFaultPlan {
    int failWriteNumber = 0;   // 1-based; 0 fails nothing
    bool keepFailing = false;  // every write after it fails too
    int writes = 0;
    bool fired = false;
};
void SetGridDataFaultPlan(CGridDataFaultPlan* plan);

// Bounded disk cache, locked by its own mutex (the memory cache above it also locks).
//
// Crash safety: the index on disk is only ever replaced whole (written beside it,
// synced, and renamed over it once the blocks it names are synced) by Commit, and
// blocks that the committed index still names are
// never overwritten: a changed or removed value's old blocks become reusable only after
// the next Commit. So a process killed at any point leaves the last committed index
// with intact chains. Load checks every chain (block range, loops, shared blocks, the
// key and length in its first block, the end marker) and drops records that fail;
// free blocks are recomputed from what the valid chains use. An index in any state
// other than "saved cleanly" resets both files.
class CGridDataFileCache {
public:
    CGridDataFileCache();
    CGridDataFileCache(const CGridDataFileCache&) = delete;
    CGridDataFileCache& operator=(const CGridDataFileCache&) = delete;
    virtual ~CGridDataFileCache();

    // Opens or makes the two files for capacity records (at least 1) and size limit
    // bytes of blocks. Commits and drops a previous state first. false when the files
    // cannot be made.
    bool Load(const _tavin_vi::CVString& indexPath, const _tavin_vi::CVString& blockPath, int capacity, int sizeLimit);
    // Writes the index (records most recent first, then the free blocks) and marks it
    // saved cleanly; changed state only. true when the index on disk is current.
    bool Commit();
    // Commit, then drop all state (the destructor does this).
    void Save();
    // Deletes both files and makes them new and empty (a loaded cache only).
    bool Reset();

    // Writes value under key, replacing an existing value. The least recently used
    // records make room when the record array or the block limit is full.
    bool Put(const unsigned short* key, const uint8_t* data, uint32_t length);
    // A new engine-allocated copy of the value (caller frees with CVMem::Deallocate),
    // or null. A record whose chain fails its checks is dropped.
    uint8_t* Read(const unsigned short* key, uint32_t& length);
    bool Exists(const unsigned short* key);
    bool Remove(const unsigned short* key);
    // Appends the keys, most recent first, to an empty array; false when the array is
    // not empty or nothing is stored.
    bool GetAllKeys(_tavin_vi::CVArray<_tavin_vi::CVString>& keys);
    int GetCount();
    uint32_t GetSize();
    bool Clear();

private:
    class Lock;

    void FreeState();
    bool ReadIndex();
    bool AcceptRecord(const tagGridDataEntry& record, uint8_t* used);
    // Block numbers of entry's chain after checking each block (range, first-block
    // length and key, zero word of later blocks, end marker after exactly the blocks
    // the length needs); false when it is damaged. With data, the value is read too.
    bool WalkChain(const tagGridDataEntry& entry, _tavin_vi::CVArray<uint32_t>& blocks, uint8_t* data);
    // need block numbers for a new chain: free ones first (in list order), then new
    // ones at the end of the block file, then the chains of the least recently used
    // records other than keep. false when even that is not enough.
    bool TakeBlocks(uint32_t need, _tavin_vi::CVArray<uint32_t>& chain, const tagGridDataEntry* keep);
    int FreeCount() const { return freeBlocks_.GetSize() - freeHead_; }
    void ClearFreeBlocks();
    bool WriteChain(const _tavin_vi::CVArray<uint32_t>& chain, const tagGridDataEntry& entry, const uint8_t* data);
    // Unmaps entry and moves it to the tail. Its chain is released for reuse after the
    // next Commit when releaseBlocks, else left for the next Load to reclaim.
    void Drop(tagGridDataEntry* entry, bool releaseBlocks);
    tagGridDataEntry* Find(const unsigned short* key);
    bool WriteFreshIndex();
    bool OpenBlockFile(bool create);
    void CloseBlockFile();
    uint32_t BlockFileLength() const;
    bool RenameOver(const _tavin_vi::CVString& from, const _tavin_vi::CVString& to);

    _tavin_vi::CVString indexPath_;
    _tavin_vi::CVString blockPath_;
    _tavin_vi::CVMapStringToPtr map_;
    tagGridDataEntry* entries_ = nullptr;
    int count_ = 0;
    CGridEntryList list_;
    int capacity_ = 0;
    uint32_t blockLimit_ = 0;
    int blockFd_ = -1;                            // the block file, read and written in place
    uint32_t blockCount_ = 0;                     // blocks in the block file
    _tavin_vi::CVArray<uint32_t> freeBlocks_;     // reusable now, from freeHead_ on
    int freeHead_ = 0;                            // freeBlocks_[0, freeHead_) are taken
    _tavin_vi::CVArray<uint32_t> releasedBlocks_; // reusable after the next Commit
    uint8_t* blockBuffer_ = nullptr;              // room for a run of consecutive blocks
    bool dirty_ = false;
    bool loaded_ = false;
    _tavin_vi::CVMutex mutex_;
};

}  // namespace _tavin_framework
