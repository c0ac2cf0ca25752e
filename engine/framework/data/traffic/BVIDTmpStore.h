// The traffic temporary store: tile records in two stores, the disk store "ITTempdat" for
// geometry (long-lived) and a memory store for the latest status, filled from the reply
// packages as they stream in and decoded into entities of 2-D line layers on demand.
#pragma once

#include <cstdint>

#include "framework/data/common/BVDBStoreReopen.h"
#include "framework/data/traffic/BVIDReplyPackage.h"
#include "framework/data/traffic/BVIDVersionMap.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CBVDBEntiy;
class CBVDCConfig;
class CBVIDCache;
class CBVIDClock;
class CBVIDDataVMP;
class IVDataStorageInterface;

// Keys: the identifier's traffic level key "base_x_y"; values: the raw record with its
// stamp set to the time it was stored. Lock A guards the status store, lock B the disk
// store; SaveReply runs on the socket worker under the dataset's lock (which also guards
// the package), Load on the data thread.
class CBVIDTmpStore {
public:
    static constexpr int kDataMessage = 65289;
    static constexpr int kTrafficStored = 21;

    CBVIDTmpStore();
    ~CBVIDTmpStore();
    CBVIDTmpStore(const CBVIDTmpStore&) = delete;
    CBVIDTmpStore& operator=(const CBVIDTmpStore&) = delete;

    // 0 for an empty tmpRoot or a null pointer. Makes tmpRoot when missing, opens the memory
    // status store and the disk store ("fifo"; storeA, storeB and itsTmpMax passed through).
    int Init(const _tavin_vi::CVString& tmpRoot, const _tavin_vi::CVString& tmpPast, CBVDCConfig* config,
             _tavin_vi::CVBuffer* buffer, CBVIDCache* tileCache, int storeA, int storeB, int itsTmpMax);
    // Paths and pointers forgotten, both stores closed.
    void Reset();
    // The offline downloads serve geometry ahead of the disk store; 0 for null.
    int SetOffline(CBVIDDataVMP* offline);
    void SetClock(const CBVIDClock* clock) { clock_ = clock; }

    // The tile decoded (a new entity the caller owns): geometry from an offline file or the
    // disk store, status from the geometry record itself while it is fresh and current, else
    // from the status store. Null when no geometry is held; a tile without usable status has
    // no layers. A geometry record that fails to parse is removed.
    CBVDBEntiy* Load(const CBVDBID& id);
    // The receive buffer so far: stores the parts completed since the last call. 1 when
    // something was stored (65289 / 21 posted), 0 when nothing could be, -1 when nothing new.
    int SaveReply(const uint8_t* data, uint32_t length);
    // 400 the disk store's size; 401 clear (and the previous folder's files); 405 commit
    // (lock B waited for 2 s); other ids 0.
    int Command(int id);
    // Closes the disk store (its changes committed) / opens it again as it was opened /
    // commits its batch once that has waited its age: 1, or 0 without one (or nothing due).
    // The status store lives in memory only and is left alone.
    int CloseStore() { return CloseStoreLocked(lockB_, diskStore_); }
    int ReopenStore() { return ReopenStoreLocked(lockB_, diskStore_); }
    int CommitStoreIfDue() { return CommitStoreIfDueLocked(lockB_, diskStore_); }

    CBVIDReplyPackage& Package() { return package_; }

private:
    uint32_t Now() const;
    // Reads the geometry record of key; from the offline files when offline is set.
    bool ReadGeometry(const _tavin_vi::CVString& key, uint8_t*& bytes, int& length, bool& offline);
    // Replaces key's value by the part (stamped now); or, for an unchanged block (length 0),
    // stamps the value held. store under its lock. True when a value was written.
    bool StorePart(IVDataStorageInterface* store, _tavin_vi::CVMutex& lock, const _tavin_vi::CVString& key,
                   const uint8_t* part, uint32_t length, uint32_t blockLength);
    void CloseStores();

    _tavin_vi::CVString tmpRoot_;
    _tavin_vi::CVString tmpPast_;
    CBVDCConfig* config_ = nullptr;
    CBVIDCache* tileCache_ = nullptr;
    _tavin_vi::CVBuffer* buffer_ = nullptr;
    const CBVIDClock* clock_ = nullptr;
    _tavin_vi::CVMutex lockA_;
    IVDataStorageInterface* statusStore_ = nullptr;
    _tavin_vi::CVMutex lockB_;
    IVDataStorageInterface* diskStore_ = nullptr;
    CBVIDReplyPackage package_;
    CBVIDDataVMP* offline_ = nullptr;
    CBVIDVersionMapRef versionMap_;
};

}  // namespace _tavin_framework
