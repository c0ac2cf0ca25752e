// Persisted system settings: small named values (counters, switches, the last map position,
// account strings) kept across runs in one data store, with the values of a first start and
// the take-over of an older client's settings file.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "framework/data/common/BVDBSharedInstance.h"
#include "vi/com/datastorage/VCommitTiming.h"
#include "vi/vos/VInterface.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class IVDataStorageInterface;

// Results: 1 success, 0 failure (also before Init and without a store).
class IVSysConfigInterface : public IVInterface {
public:
    virtual int Init(const _tavin_vi::CVString& dir, const _tavin_vi::CVString& name,
                     const _tavin_vi::CVString& mode, int memoryCount, int fileCount, int sizeLimit,
                     const _tavin_vi::CVString& legacyFile) = 0;
    virtual int SetInt(const _tavin_vi::CVString& key, int value) = 0;
    virtual int SetUInt(const _tavin_vi::CVString& key, unsigned int value) = 0;
    virtual int SetString(const _tavin_vi::CVString& key, const _tavin_vi::CVString& value) = 0;
    virtual int SetShort(const _tavin_vi::CVString& key, short value) = 0;
    virtual int SetFloat(const _tavin_vi::CVString& key, float value) = 0;
    virtual int SetDouble(const _tavin_vi::CVString& key, double value) = 0;
    virtual int SetData(const _tavin_vi::CVString& key, const unsigned char* data, int length) = 0;
    virtual int GetInt(const _tavin_vi::CVString& key, int& value) = 0;
    virtual int GetUInt(const _tavin_vi::CVString& key, unsigned int& value) = 0;
    virtual int GetString(const _tavin_vi::CVString& key, _tavin_vi::CVString& value) = 0;
    virtual int GetShort(const _tavin_vi::CVString& key, short& value) = 0;
    virtual int GetFloat(const _tavin_vi::CVString& key, float& value) = 0;
    virtual int GetDouble(const _tavin_vi::CVString& key, double& value) = 0;
    virtual int GetData(const _tavin_vi::CVString& key, unsigned char** data, int* length) = 0;
    virtual int SetDefaults() = 0;
    virtual int Commit() = 0;

protected:
    ~IVSysConfigInterface() = default;
};

// Component "tavin_map_sysconfig_0" answering "tavin_map_sysconfig_engine": settings kept in
// one sqlite data store ("tavin_base_datastorage_sqlite_0", made at construction through the
// registry and closed until Init). One instance per process, shared by reference count; the
// Release that reaches 0 commits, releases the store and destroys it, so the next creation
// starts closed again. Callers may be on any engine thread.
//
// Gets and sets work on a copy of the values in memory, under a lock held only for that, so
// no caller ever waits on the disk. The changes reach the store at a sync, which hands them
// over and commits them under a lock of its own: Commit (also at destruction), and the
// instance's own committer thread, once the first change not yet committed has waited the
// stores' batch age (on their clock), whatever else runs. A sync commits whole or not at all
// (the store's own commits are held while it writes), so after a crash the store holds the
// values of some moment, every change made before it and none after. What a sync handed over
// is kept until the store's Commit returns 1: after a refused change or a failed commit (a full
// disk) the next sync writes all of it again, an age later. A change made during a sync waits
// for the next.
//
// The engine manager creates and opens it at start; later users create it through the
// registry and find it open. Create it through the registry only: the factory is called
// under the registry lock.
class CVSysConfig final : public IVSysConfigInterface {
public:
    static constexpr const char* kComponentName = "tavin_map_sysconfig_0";
    static constexpr const char* kInterfaceName = "tavin_map_sysconfig_engine";

    // The registry's factory: the one instance (made on first use) for kInterfaceName and a
    // given out pointer, else kVComNoInterface.
    static uint32_t CreateInstance(const _tavin_vi::CVString& interfaceName, IVInterface** out);

    uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) override;
    int Release() override;
    int AddRef() override;

    // Opens the store (the data store's Open with mode "fifo"); 0 for an empty dir, without
    // a store or when it does not open. Then, when legacyFile is named, takes that file over
    // (see LegacySettings.h; its result does not matter) and returns 1.
    int Init(const _tavin_vi::CVString& dir, const _tavin_vi::CVString& name, const _tavin_vi::CVString& mode,
             int memoryCount, int fileCount, int sizeLimit, const _tavin_vi::CVString& legacyFile) override;
    // A set replaces the key's value (a refused value, such as an empty text, leaves the key
    // absent): 1 once the copy holds it; it is written at the next sync.
    int SetInt(const _tavin_vi::CVString& key, int value) override;
    int SetUInt(const _tavin_vi::CVString& key, unsigned int value) override;
    int SetString(const _tavin_vi::CVString& key, const _tavin_vi::CVString& value) override;
    int SetShort(const _tavin_vi::CVString& key, short value) override;
    int SetFloat(const _tavin_vi::CVString& key, float value) override;
    int SetDouble(const _tavin_vi::CVString& key, double value) override;
    int SetData(const _tavin_vi::CVString& key, const unsigned char* data, int length) override;
    // 1 and the value when the key is stored; *data is a new block the caller frees with
    // CVMem::Deallocate.
    int GetInt(const _tavin_vi::CVString& key, int& value) override;
    int GetUInt(const _tavin_vi::CVString& key, unsigned int& value) override;
    int GetString(const _tavin_vi::CVString& key, _tavin_vi::CVString& value) override;
    int GetShort(const _tavin_vi::CVString& key, short& value) override;
    int GetFloat(const _tavin_vi::CVString& key, float& value) override;
    int GetDouble(const _tavin_vi::CVString& key, double& value) override;
    int GetData(const _tavin_vi::CVString& key, unsigned char** data, int* length) override;
    // Writes the first-start values (the city Beijing, counters 0, this month, ...); 0
    // without a store.
    int SetDefaults() override;
    // Syncs and commits the store: 1 once every change is on disk.
    int Commit() override;

    // Made and destroyed through CreateInstance and Release only.
    CVSysConfig();
    ~CVSysConfig();
    CVSysConfig(const CVSysConfig&) = delete;
    CVSysConfig& operator=(const CVSysConfig&) = delete;

private:
    // A key as the store keeps it (CStoredKey's units) and a value's bytes.
    using Key = std::u16string;
    using Bytes = std::string;
    // What a sync hands the store: a key's new value, or none for a removed key.
    using Changes = std::map<Key, std::optional<Bytes>>;

    // Puts the value into the copy (a refused one removes the key) and notes the change.
    int Put(const _tavin_vi::CVString& key, const unsigned char* data, int length);
    // read(data, length) on the key's value in the copy: its result, or 0 when the key is
    // absent or before Init.
    template <class ReadBytes>
    int Read(const _tavin_vi::CVString& key, ReadBytes read);
    // The typed getters' value: 0 when the stored one is shorter.
    template <class T>
    int ReadFixed(const _tavin_vi::CVString& key, T& value);
    // Hands the changes noted so far to the store and commits them with it, when commitNow or
    // once the first change not yet committed has waited its age: 1 once every change is on
    // disk. Under syncLock_; valuesLock_ is held only to take the changes and to put back what
    // the store refused.
    int Sync(bool commitNow);
    // Under syncLock_: writes the changes into the store; false at the first it refuses.
    bool Write(const Changes& changes);
    // The committer thread: syncs whenever the changes are due, and sleeps otherwise (for
    // good while nothing waits). It holds no lock a creation, release, get or set takes.
    static void* CommitterMain(void* config);
    void RunCommitter();
    // On the stores' clock; CCommitTiming::kNeverDue while nothing waits.
    uint32_t MsUntilDue();

    CBVDBSharedInstance<CVSysConfig> shared_;
    // The store and every write to it. Taken before valuesLock_, never while holding it.
    _tavin_vi::CVMutex syncLock_;
    IVDataStorageInterface* store_ = nullptr;
    CCommitTiming timing_;  // of the changes handed to the store and not yet committed
    // The copy and the changes not yet handed to the store.
    _tavin_vi::CVMutex valuesLock_;
    bool open_ = false;
    std::map<Key, Bytes> values_;
    Changes changes_;
    uint32_t firstChangeAt_ = 0;  // of changes_, on the data stores' clock
    // Set by the first change after a sync, and to stop the committer.
    _tavin_vi::CVEvent committerWake_;
    std::atomic<bool> stopping_{false};
    _tavin_vi::CVThread committer_;  // last: joined before the rest goes
};

}  // namespace _tavin_framework
