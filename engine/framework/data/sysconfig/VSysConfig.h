// Persisted system settings: small named values (counters, switches, the last map position,
// account strings) kept across runs in one data store, with the values of a first start and
// the take-over of an older client's settings file.
#pragma once

#include <cstdint>

#include "framework/data/common/BVDBSharedInstance.h"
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

// Component "tavin_map_sysconfig_0" answering "tavin_map_sysconfig_engine": a locked front
// over one sqlite data store ("tavin_base_datastorage_sqlite_0", made at construction through
// the registry and closed until Init). One instance per process, shared by reference count;
// the Release that reaches 0 commits, releases the store and destroys it, so the next
// creation starts closed again. Every get, set, Init and Commit holds the instance's
// recursive lock; callers may be on any engine thread. Changes reach the disk on Commit
// (also at destruction), when the store's batch fills, or once it has waited its age (see
// CommitSharedIfDue).
//
// The engine manager creates and opens it at start; later users create it through the
// registry and find it open. Create it through the registry only: the factory is called
// under the registry lock and takes the instance lock inside it.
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
    // A set replaces the key's value (an existing key is removed first, so a refused value,
    // such as an empty text, leaves the key absent).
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
    // The store's Commit: 1 once the changes are on disk.
    int Commit() override;
    // Commits the instance's batch, when there is an instance, once that has waited its age:
    // the map's data thread calls it, so that changes nothing follows reach the disk in
    // bounded time.
    static void CommitSharedIfDue();

    // Made and destroyed through CreateInstance and Release only.
    CVSysConfig();
    ~CVSysConfig();
    CVSysConfig(const CVSysConfig&) = delete;
    CVSysConfig& operator=(const CVSysConfig&) = delete;

private:
    // Removes the key when stored, then lets store(storage) write it. Under the lock.
    template <class Store>
    int Replace(const _tavin_vi::CVString& key, Store store);
    // Lets read(storage) answer; 0 without a store. Under the lock.
    template <class Read>
    int Forward(Read read);

    CBVDBSharedInstance<CVSysConfig> shared_;
    IVDataStorageInterface* store_ = nullptr;
    _tavin_vi::CVMutex lock_;
};

}  // namespace _tavin_framework
