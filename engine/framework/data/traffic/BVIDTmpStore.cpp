/*
 * Keeps traffic tile records in two stores and builds entities from them. SaveReply hands the
 * growing receive buffer to the package, then writes each newly completed part whole into the
 * memory status store (lock A) and the disk geometry store (lock B). Load reads the geometry from
 * an offline file or else from the disk store, parses it, and takes its status either from the
 * record itself or from the status store. The two locks are taken one at a time and never held
 * together. Init must come before any store is used.
 */
#include "framework/data/traffic/BVIDTmpStore.h"

#include <cstring>

#include "framework/data/common/BVDBComponent.h"
#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/traffic/BVIDClock.h"
#include "framework/data/traffic/BVIDDataTMPEntity.h"
#include "framework/data/traffic/BVIDDataVMP.h"
#include "framework/data/traffic/BVIDTileRecord.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vsi/posix/VFile.h"
#include "vi/vos/vsi/posix/VMsg.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr const char* kDiskStoreName = "ITTempdat";
constexpr const char* kStoreInterface = "tavin_base_datastorage_sqlite_engine";
// The number of memory entries given to the status store.
constexpr int kStatusStoreEntries = 500;

// Bytes from a store or an offline file, freed when the holder goes.
struct HeldBytes {
    // Frees the bytes when the holder leaves scope, so every early return in Load and StorePart
    // releases them.
    ~HeldBytes() { _tavin_vi::CVMem::Deallocate(bytes); }
    uint8_t* bytes = nullptr;
    int length = 0;
};

IVDataStorageInterface* OpenStore(const CVString& dir, const CVString& name, int memoryCount, int fileCount,
                                  int sizeLimit) {
    auto* store = BVDBCreateComponent<IVDataStorageInterface>(_tavin_vi::kVDataStorageComponent, kStoreInterface);
    // A store that was created but failed to open is released, so the caller gets null either way.
    if (store && !store->Open(dir, name, CVString("fifo"), memoryCount, fileCount, sizeLimit)) {
        store->Release();
        return nullptr;
    }
    return store;
}

}  // namespace

CBVIDTmpStore::CBVIDTmpStore() {
    lockA_.Create();
    lockB_.Create();
}

CBVIDTmpStore::~CBVIDTmpStore() { CloseStores(); }

void CBVIDTmpStore::CloseStores() {
    {
        CBVDBScopedLock hold(&lockA_);
        if (statusStore_) statusStore_->Release();
        statusStore_ = nullptr;
    }
    CBVDBScopedLock hold(&lockB_);
    if (diskStore_) diskStore_->Release();
    diskStore_ = nullptr;
}

int CBVIDTmpStore::Init(const CVString& tmpRoot, const CVString& tmpPast, CBVDCConfig* config,
                        _tavin_vi::CVBuffer* buffer, CBVIDCache* tileCache, int storeA, int storeB, int itsTmpMax) {
    if (tmpRoot.IsEmpty() || !config || !buffer || !tileCache) return 0;
    tmpRoot_ = tmpRoot;
    tmpPast_ = tmpPast;
    config_ = config;
    buffer_ = buffer;
    tileCache_ = tileCache;
    if (!_tavin_vi::CVFile::IsDirectoryExist(tmpRoot)) _tavin_vi::CVFile::CreateDirectory(tmpRoot);
    // Closes any stores already open, so calling Init again does not leave the old handles open.
    CloseStores();
    {
        CBVDBScopedLock hold(&lockA_);
        // Has an empty folder and name and only a memory count, which is the memory-only status
        // store.
        statusStore_ = OpenStore(CVString(), CVString(), kStatusStoreEntries, 0, 0);
    }
    CBVDBScopedLock hold(&lockB_);
    diskStore_ = OpenStore(tmpRoot, CVString(kDiskStoreName), storeA, storeB, itsTmpMax);
    // If either store fails, 0 is returned but the one that did open stays open.
    return statusStore_ && diskStore_ ? 1 : 0;
}

void CBVIDTmpStore::Reset() {
    CloseStores();
    tmpRoot_.Empty();
    tmpPast_.Empty();
    config_ = nullptr;
    buffer_ = nullptr;
    tileCache_ = nullptr;
}

int CBVIDTmpStore::SetOffline(CBVIDDataVMP* offline) {
    offline_ = offline;
    return offline ? 1 : 0;
}

// An injected clock takes the place of the system clock, so tests can set the time.
uint32_t CBVIDTmpStore::Now() const { return (clock_ ? clock_ : &CBVIDClock::System())->Now(); }

bool CBVIDTmpStore::ReadGeometry(const CVString& key, uint8_t*& bytes, int& length, bool& offline) {
    offline = false;
    // An offline file counts only if it returned bytes. Otherwise the disk store is asked under
    // lock B.
    if (offline_) {
        offline_->ReadOffline(key, &bytes, &length);
        if (bytes) {
            offline = true;
            return true;
        }
    }
    CBVDBScopedLock hold(&lockB_);
    return diskStore_ && diskStore_->GetData(key, &bytes, &length) && bytes;
}

CBVDBEntiy* CBVIDTmpStore::Load(const CBVDBID& id) {
    CVString key;
    if (!id.GetTrafficLevelKey(key) || key.IsEmpty()) return nullptr;
    HeldBytes geometry;
    bool fromOffline = false;
    if (!ReadGeometry(key, geometry.bytes, geometry.length, fromOffline)) return nullptr;
    CBVIDDataTMPEntity tile;
    // A record that cannot be parsed is removed from the disk store only. Offline files are never
    // changed here.
    if (tile.ParseGeometry(geometry.bytes, uint32_t(geometry.length)) != 0) {
        if (!fromOffline) {
            CBVDBScopedLock hold(&lockB_);
            if (diskStore_) diskStore_->Remove(key);
        }
        return nullptr;
    }
    CBVDBEntiy* entity = _tavin_vi::VNew<CBVDBEntiy>(V_FILE_LINE);
    if (!entity) return nullptr;
    entity->SetID(id);
    CBVDBID& stamped = entity->GetID();
    stamped.auxB = tile.geometryVersion;
    const uint32_t now = Now();
    tagBVIDTileHeader own;
    // Reads the record's own header to get its status length and version entry count.
    own.Read(geometry.bytes, uint32_t(geometry.length));
    // A geometry record that carries no status of its own takes the status store's, as a
    // stale one does.
    const bool fresh = own.StatusLength() > 0 && now - uint32_t(int32_t(tile.validity)) <= tile.timeStamp &&
                       !(versionMap_.Get() && versionMap_->IsOutdated(geometry.bytes, own.entryCount));
    if (fresh) {
        // If the status fails to apply, the entity is returned without layers.
        if (tile.ApplyStatus(geometry.bytes, uint32_t(geometry.length)) != 0) return entity;
    } else {
        // Clears the status stamps, so an entity that finds no usable status carries none.
        stamped.version = stamped.auxA = stamped.reserved = 0;
        HeldBytes status;
        // Lock A stays held until the status has been applied or removed.
        CBVDBScopedLock hold(&lockA_);
        if (!statusStore_ || !statusStore_->GetData(key, &status.bytes, &status.length) || !status.bytes)
            return entity;
        if (tile.ApplyStatus(status.bytes, uint32_t(status.length)) != 0) {
            // A status record that cannot be applied is removed, so later loads do not try it
            // again.
            statusStore_->Remove(key);
            return entity;
        }
    }
    // The identifier takes the time stamp, status version and sign-extended validity of the status
    // that was applied.
    stamped.version = tile.timeStamp;
    stamped.auxA = tile.statusVersion;
    stamped.reserved = uint32_t(int32_t(tile.validity));
    tile.AddLayersTo(*entity);
    return entity;
}

bool CBVIDTmpStore::StorePart(IVDataStorageInterface* store, _tavin_vi::CVMutex& lock, const CVString& key,
                              const uint8_t* part, uint32_t length, uint32_t blockLength) {
    // A block marked as not sent writes nothing, and the held value keeps its old stamp.
    if (blockLength == tagBVIDTileHeader::kNothing) return false;
    CBVDBScopedLock hold(&lock);
    if (!store) return false;
    if (blockLength > 0) {
        _tavin_vi::CVBuffer copy;
        // The part is const, so the whole record is copied and the copy is stamped.
        uint8_t* record = copy.GetBuffer(length);
        if (!record) return false;
        std::memcpy(record, part, length);
        BVIDStampRecord(record, length, Now());
        store->Remove(key);
        return store->SetData(key, record, int(length)) != 0;
    }
    // The block is unchanged: the value held becomes fresh again.
    HeldBytes held;
    if (!store->GetData(key, &held.bytes, &held.length) || !held.bytes) return false;
    BVIDStampRecord(held.bytes, uint32_t(held.length), Now());
    return store->SetData(key, held.bytes, held.length) != 0;
}

int CBVIDTmpStore::SaveReply(const uint8_t* data, uint32_t length) {
    package_.Parse(data, length);
    const int previous = package_.GetPreviousCount(), complete = package_.GetCompleteCount();
    // -1 when no request is set, the header has not yet arrived or announced no parts, the
    // identifiers do not match the expected count, or no part completed in this call.
    if (package_.GetExpectedCount() < 1 || package_.GetAnnouncedCount() < 1 ||
        package_.GetExpectedCount() != package_.GetIdentifiers().GetSize() || complete <= previous)
        return -1;
    // Every store that took is announced: a failed last write must not hide earlier ones.
    bool stored = false;
    for (int i = previous; i < complete; ++i) {
        CVString key;
        package_.GetIdentifiers()[i].GetTrafficLevelKey(key);
        const uint8_t* part = data + package_.GetPartStart(i);
        const uint32_t partLength = package_.GetPartLength(i);
        // The status store gets the whole part, not just its status block.
        stored |= StorePart(statusStore_, lockA_, key, part, partLength, package_.GetStatusLength(i));
        const uint32_t geometryLength = package_.GetGeometryLength(i);
        const bool geometryStored = StorePart(diskStore_, lockB_, key, part, partLength, geometryLength);
        stored |= geometryStored;
        // Only a newly written geometry block is reported to the offline downloads. A restamp is
        // not.
        if (geometryStored && geometryLength > 0 && offline_) offline_->KeyChanged(key);
    }
    if (!stored) return 0;
    _tavin_vi::CVMsg::PostMessage(kDataMessage, kTrafficStored, 0, nullptr);
    return 1;
}

int CBVIDTmpStore::Command(int id) {
    switch (id) {
        case 400: {
            CBVDBScopedLock hold(&lockB_);
            return diskStore_ ? diskStore_->GetSize() : 0;
        }
        case 401: {
            {
                CBVDBScopedLock hold(&lockB_);
                if (diskStore_) diskStore_->Clear();
            }
            package_.Reset();
            // Also deletes the older temporary files in tmpPast, unless that folder is the current
            // one.
            if (!tmpPast_.IsEmpty() && tmpPast_ != tmpRoot_)
                for (const char* name : {"ITTempidx.tmp", "ITTempdat.tmp"}) _tavin_vi::CVFile::Remove(tmpPast_ + name);
            return 1;
        }
        case 405: {
            // Gives up and returns 0 if lock B is not free within 2000.
            if (!lockB_.Lock(2000)) return 0;
            const int result = diskStore_ ? diskStore_->Commit() : 0;
            lockB_.Unlock();
            return result;
        }
        default:
            return 0;
    }
}

}  // namespace _tavin_framework
