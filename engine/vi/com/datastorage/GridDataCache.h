// Memory part of the file engine (and the memory cache of the sqlite engine): a bounded
// key -> value cache in recency order, optionally over a disk cache.
#pragma once

#include <cstdint>

#include "vi/com/datastorage/GridDataEntry.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CGridDataFileCache;

// Every operation holds the cache's recursive mutex, so one cache may be shared by
// threads. Keys are stored keys (1..31 units); longer or empty keys are refused.
// Values written through the cache also go to disk; values read from disk move into
// memory as the most recent entry, pushing out the least recent one.
class CGridDataCache {
public:
    CGridDataCache();
    CGridDataCache(const CGridDataCache&) = delete;
    CGridDataCache& operator=(const CGridDataCache&) = delete;
    virtual ~CGridDataCache();

    // memoryCapacity entries (at least 2); a disk cache of fileCapacity records (1
    // counts as 2) when both paths are given, fileCapacity >= 1 and sizeLimit >= 1.
    // false on a negative capacity or when the disk cache cannot be loaded.
    bool Init(const _tavin_vi::CVString& indexPath, const _tavin_vi::CVString& blockPath, int memoryCapacity,
              int fileCapacity, int sizeLimit);
    // Stores a copy, replacing an existing value in memory and, with toDisk, on disk.
    // With toDisk and a disk cache the disk's result is returned.
    bool Put(const unsigned short* key, const uint8_t* data, uint32_t length, bool toDisk);
    // A new engine-allocated copy of the value (caller frees), or null with length 0.
    uint8_t* Get(const unsigned short* key, uint32_t& length);
    bool Exists(const unsigned short* key);
    void Remove(const unsigned short* key, bool fromDisk);
    // Disk keys first (most recent first), then memory-only keys (most recent first),
    // appended to an empty array; false when nothing was listed.
    bool GetAllKeys(_tavin_vi::CVArray<_tavin_vi::CVString>& keys);
    void Clear();
    // Bytes of the block file; 0 without disk part.
    uint32_t GetSize();
    // Makes the disk part's changes durable (see CGridDataFileCache); true without one.
    bool Commit();

private:
    class Lock;

    void Free();
    tagGridDataEntry* Touch(const unsigned short* key);
    // Takes ownership of data.
    void Insert(const unsigned short* key, int keyLength, uint8_t* data, uint32_t length);

    _tavin_vi::CVMapStringToPtr map_;
    tagGridDataEntry* entries_ = nullptr;
    int capacity_ = 0;
    CGridEntryList list_;
    CGridDataFileCache* fileCache_ = nullptr;
    _tavin_vi::CVMutex mutex_;
    bool initialised_ = false;
};

}  // namespace _tavin_framework
