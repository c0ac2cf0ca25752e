/*
 * Keeps every stored setting in an in-memory copy, read and written under valuesLock_, and notes
 * each change in changes_ until Sync carries it to the data store under syncLock_. The constructor
 * gets the store from the registry and starts a committer thread that sleeps until the oldest
 * pending change reaches its age, then syncs. Init flushes to the store open until then, reopens
 * it, reloads the copy from it, and only then takes over a legacy file. Sync swaps the pending
 * changes out and writes them as one group; on any failure it merges them back behind newer ones,
 * so the next sync retries them. Destruction stops and closes the committer thread before a final
 * Commit and the release of the store.
 */
#include "framework/data/sysconfig/VSysConfig.h"

#include <cstring>

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/sysconfig/LegacySettings.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/com/datastorage/VDataStorageKey.h"
#include "vi/com/datastorage/VDataStorageValue.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VTime.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr const char* kStoreInterface = "tavin_base_datastorage_sqlite_engine";

const unsigned char* BytesOf(const std::string& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// A key as the copy keeps it: the units the store keeps for it.
std::u16string KeyOf(const CStoredKey& stored) {
    // Copies exactly Length() units with no terminator, so map keys compare unit by unit, the same
    // way for keys read from the store and keys given to Put.
    return std::u16string(reinterpret_cast<const char16_t*>(stored.Units()), size_t(stored.Length()));
}

// Inverse of KeyOf: rebuilds the store's key text one unit at a time, for Write to name the key to
// the store.
CVString KeyText(const std::u16string& key) {
    CVString text;
    for (char16_t unit : key) text += static_cast<unsigned short>(unit);
    return text;
}

// Every value the store holds, for the copy; false when one cannot be read.
bool ReadAll(IVDataStorageInterface& store, std::map<std::u16string, std::string>& values) {
    _tavin_vi::CVArray<CVString> keys;
    store.GetAllKeys(keys);
    for (int i = 0; i < keys.GetSize(); ++i) {
        unsigned char* data = nullptr;
        int length = 0;
        // One unreadable value fails the whole load, so Init reports 0 instead of opening with
        // only some of the values.
        if (!store.GetData(keys[i], &data, &length)) return false;
        // Passing the key through CStoredKey gives it the same form Put computes, so later gets
        // and sets find it.
        values[KeyOf(CStoredKey(keys[i]))].assign(reinterpret_cast<const char*>(data), size_t(length));
        // GetData handed out its own block, freed here once its bytes are copied.
        _tavin_vi::CVMem::Deallocate(data);
    }
    return true;
}

// The local month, used by SetDefaults in place of the table value of "month".
int CurrentMonth() {
    _tavin_vi::tagVTime now{};
    _tavin_vi::V_GetLocalTime(&now);
    return int(now.month);
}

}  // namespace

CVSysConfig::CVSysConfig() {
    syncLock_.Create();
    valuesLock_.Create();
    IVInterface* store = nullptr;
    // When the registry fails, store_ stays null, and every Init, Sync and SetDefaults then
    // returns 0.
    if (_tavin_vi::CVComServer::CreateInstance(CVString(_tavin_vi::kVDataStorageComponent), CVString(kStoreInterface),
                                               &store) == _tavin_vi::kVComOk)
        store_ = static_cast<IVDataStorageInterface*>(store);
    committerWake_.Create(true);
    committer_.CreateThread(CommitterMain, this);
}

CVSysConfig::~CVSysConfig() {
    // Set before the wake, so the woken committer sees it and leaves its loop instead of syncing
    // again.
    stopping_.store(true);
    committerWake_.SetEvent();
    committer_.Close();
    // Runs after the committer is closed, so this last sync writes whatever is still pending
    // without racing it.
    Commit();
    CBVDBScopedLock sync(&syncLock_);
    if (store_) store_->Release();
    store_ = nullptr;
}

uint32_t CVSysConfig::CreateInstance(const CVString& interfaceName, IVInterface** out) {
    return CBVDBSharedInstance<CVSysConfig>::Create(interfaceName, kInterfaceName, out);
}

uint32_t CVSysConfig::QueryInterface(const CVString& name, IVInterface** out) {
    if (!out || name.Compare(kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
    // The caller receives a counted reference and must Release it.
    AddRef();
    *out = this;
    return _tavin_vi::kVComOk;
}

int CVSysConfig::AddRef() { return shared_.AddRef(); }

int CVSysConfig::Release() { return shared_.Release(this); }

int CVSysConfig::Init(const CVString& dir, const CVString& name, const CVString& mode, int memoryCount,
                      int fileCount, int sizeLimit, const CVString& legacyFile) {
    {
        // No sync can run while the store is flushed, reopened and reloaded.
        CBVDBScopedLock sync(&syncLock_);
        if (dir.IsEmpty() || !store_) return 0;
        // What the store open until now was given goes to it before it closes.
        Sync(true);
        std::map<Key, Bytes> stored;
        const bool opened = store_->Open(dir, name, mode, memoryCount, fileCount, sizeLimit) && ReadAll(*store_, stored);
        // Taken after syncLock_, in the order the header requires.
        CBVDBScopedLock values(&valuesLock_);
        open_ = opened;
        values_ = std::move(stored);
        // The copy now mirrors the newly opened store, so anything still pending for the old store
        // is dropped and the timing restarts.
        changes_.clear();
        timing_.Committed();
        if (!opened) return 0;
    }
    // Outside the locked block because the take-over goes through this object's setters and
    // Commit, and Commit takes syncLock_ again.
    if (!legacyFile.IsEmpty()) TakeOverLegacySettings(*this, legacyFile);
    return 1;
}

int CVSysConfig::Put(const CVString& key, const unsigned char* data, int length) {
    const CStoredKey stored(key);
    if (!stored.IsValid()) return 0;
    const Key storedKey = KeyOf(stored);
    CBVDBScopedLock hold(&valuesLock_);
    if (!open_) return 0;
    // The first change since a hand-over stamps the age and wakes the committer, which may be
    // sleeping with nothing due.
    if (changes_.empty()) {
        firstChangeAt_ = CVDataStorage::ClockNow();
        committerWake_.SetEvent();  // its age starts now
    }
    if (!data || length < 1) {
        // Removal is noted only when the key was in the copy; the empty optional tells Write to
        // remove the key. The result is 0 either way.
        if (values_.erase(storedKey)) changes_[storedKey].reset();
        return 0;
    }
    Bytes& value = values_[storedKey];
    value.assign(reinterpret_cast<const char*>(data), size_t(length));
    // Later sets of the same key overwrite this entry, so only the newest value per key reaches
    // the store.
    changes_[storedKey] = value;
    return 1;
}

int CVSysConfig::SetInt(const CVString& key, int value) {
    return Put(key, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}
int CVSysConfig::SetUInt(const CVString& key, unsigned int value) {
    return Put(key, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}
int CVSysConfig::SetString(const CVString& key, const CVString& value) {
    // Stored as two bytes per unit; an empty text gives length 0 and therefore removes the key.
    return Put(key, reinterpret_cast<const unsigned char*>(value.GetBuffer()), value.GetLength() * 2);
}
int CVSysConfig::SetShort(const CVString& key, short value) {
    return Put(key, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}
int CVSysConfig::SetFloat(const CVString& key, float value) {
    return Put(key, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}
int CVSysConfig::SetDouble(const CVString& key, double value) {
    return Put(key, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}
int CVSysConfig::SetData(const CVString& key, const unsigned char* data, int length) {
    return Put(key, data, length);
}

template <class ReadBytes>
int CVSysConfig::Read(const CVString& key, ReadBytes read) {
    const CStoredKey stored(key);
    if (!stored.IsValid()) return 0;
    CBVDBScopedLock hold(&valuesLock_);
    if (!open_) return 0;
    const auto found = values_.find(KeyOf(stored));
    // The reader gets the copy's bytes while valuesLock_ is held, so the pointer is valid only
    // during that call.
    return found != values_.end() && read(BytesOf(found->second), int(found->second.size())) ? 1 : 0;
}

template <class T>
int CVSysConfig::ReadFixed(const CVString& key, T& value) {
    return Read(key, [&](const unsigned char* data, int length) { return ReadFixedValue(data, length, &value, sizeof value); });
}

int CVSysConfig::GetInt(const CVString& key, int& value) { return ReadFixed(key, value); }
int CVSysConfig::GetUInt(const CVString& key, unsigned int& value) { return ReadFixed(key, value); }
int CVSysConfig::GetShort(const CVString& key, short& value) { return ReadFixed(key, value); }
int CVSysConfig::GetFloat(const CVString& key, float& value) { return ReadFixed(key, value); }
int CVSysConfig::GetDouble(const CVString& key, double& value) { return ReadFixed(key, value); }
int CVSysConfig::GetString(const CVString& key, CVString& value) {
    return Read(key, [&](const unsigned char* data, int length) { return ReadTextValue(data, length, value); });
}
int CVSysConfig::GetData(const CVString& key, unsigned char** data, int* length) {
    if (!data || !length) return 0;
    return Read(key, [&](const unsigned char* bytes, int size) {
        // Allocated inside the lock; on failure the result is 0 and *data and *length stay
        // untouched.
        auto* copy = static_cast<unsigned char*>(_tavin_vi::CVMem::Allocate(uint32_t(size), V_FILE_LINE));
        if (!copy) return 0;
        std::memcpy(copy, bytes, size_t(size));
        *data = copy;
        *length = size;
        return 1;
    });
}

int CVSysConfig::SetDefaults() {
    if (!store_) return 0;
    struct Default {
        const char* key;
        int value;
    };
    static const Default kDefaults[] = {
        {"locationType", 2}, {"comNum", 1},      {"bund", 4800},      {"cityid", 131},      {"flaxsend", 0},
        {"flaxrecv", 0},     {"flaxsave", 0},    {"flaxnowifi", 0},   {"month", 0},         {"firststart", 1},
        {"appupdate", 0},    {"drivestytle", 3}, {"trafficopen", 0},  {"flsopen", 1},       {"favopen", 1},
        {"hotkeyopen", 0},   {"hotkeypos", 0},   {"hotkeyclspos", 0}, {"olmapsdcard", 1},   {"albright", 0},
        {"netiapid", -1},
    };
    const CVString month("month");
    for (const Default& d : kDefaults) {
        const CVString key(d.key);
        // For example, in March "month" is stored as 3, not 0.
        SetInt(key, key == month ? CurrentMonth() : d.value);
    }
    SetString(CVString("cityname"), CVString("\xB1\xB1\xBE\xA9"));  // Beijing in code page 0
    return 1;
}

int CVSysConfig::Commit() { return Sync(true); }

int CVSysConfig::Sync(bool commitNow) {
    CBVDBScopedLock sync(&syncLock_);
    if (!store_) return 0;
    Changes changes;
    {
        CBVDBScopedLock values(&valuesLock_);
        // Passes the age of the oldest pending change to timing_ before it decides whether a sync
        // is due.
        if (!changes_.empty()) timing_.Changed(firstChangeAt_);
        // After a failure the committer waits an age, as the store's own commits do: each try
        // may wait for the file.
        if (!commitNow && !timing_.IsDue(CVDataStorage::ClockNow(), false)) return 0;
        // Swapping empties changes_, so sets made during the write are noted afresh and wait for
        // the next sync.
        changes.swap(changes_);
    }
    // Every change handed over commits with the others or not at all: written in key order,
    // a part of them is no moment of the values. A change the store refuses ends the group
    // there (none of it commits), and the Commit after it says so.
    store_->BeginGroup();
    const bool written = Write(changes);
    // Commit runs even after a refused write, so the group is always closed; success needs both
    // results.
    if (store_->Commit() && written) {
        timing_.Committed();
        return 1;
    }
    // Until a Commit returns 1 nothing handed over is known to be on disk (a full disk may
    // have cost the store the whole group): all of it is written again at the next sync,
    // unless a newer change of the key came meanwhile.
    CBVDBScopedLock values(&valuesLock_);
    // When nothing new arrived meanwhile, the restored changes take their age from now.
    if (changes_.empty()) firstChangeAt_ = CVDataStorage::ClockNow();
    // try_emplace keeps a newer change: if "a"=1 failed and "a"=2 was set meanwhile, 2 stays and 1
    // is dropped.
    for (auto& [key, value] : changes) changes_.try_emplace(key, std::move(value));
    // Puts off the retry, so a failing disk is retried only after an age.
    timing_.Failed(CVDataStorage::ClockNow());
    return 0;
}

uint32_t CVSysConfig::MsUntilDue() {
    CBVDBScopedLock sync(&syncLock_);
    // Both locks, in the required order, because timing_ is guarded by syncLock_ and
    // firstChangeAt_ by valuesLock_.
    CBVDBScopedLock values(&valuesLock_);
    if (!changes_.empty()) timing_.Changed(firstChangeAt_);
    return timing_.MsUntilDue(CVDataStorage::ClockNow());
}

void* CVSysConfig::CommitterMain(void* config) {
    static_cast<CVSysConfig*>(config)->RunCommitter();
    return nullptr;
}

void CVSysConfig::RunCommitter() {
    CVDataStorage::ClockWaiter clock(committerWake_);
    while (!stopping_.load()) {
        // A result of 0 leads to an unforced sync, which writes only if timing_ still finds it
        // due, and then the loop asks again.
        const uint32_t wait = MsUntilDue();
        if (wait == 0)
            Sync(false);
        else
            clock.Wait(wait);
    }
}

bool CVSysConfig::Write(const Changes& changes) {
    for (const auto& [storedKey, value] : changes) {
        const CVString key = KeyText(storedKey);
        const bool written = value ? store_->SetData(key, BytesOf(*value), int(value->size())) == 1
                                   : store_->Remove(key) == 1 || !store_->IsKeyExist(key);
        if (!written) return false;
    }
    return true;
}

}  // namespace _tavin_framework
