/*
 * Implements the data-storage component. Open picks the file engine (a CGridDataCache over
 * .idx/.dat files, or memory only) or the sqlite engine (the Sql* members, with an optional memory
 * cache), and each public call then dispatches on engine_. Changes go through CountChange, which
 * counts them into the open batch and asks CommitIfDue; reads call CommitIfDue too, so an aged
 * batch commits at the next use. A commit that succeeds ends its batch through BatchEnded, which
 * resets the counters, the group flag and timing_. One process-wide clock pointer and a list of
 * waiters' events let a test replace the time that ages every batch.
 */
#include "vi/com/datastorage/VDataStorage.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

#include "vi/com/datastorage/GridDataCache.h"
#include "vi/com/datastorage/VDataStorageKey.h"
#include "vi/com/datastorage/VDataStorageValue.h"
#include "vi/com/datastorage/VDatabase.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VTime.h"
#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_framework {

using _tavin_vi::CVArray;
using _tavin_vi::CVMem;
using _tavin_vi::CVString;

namespace {

const char kFileInterface[] = "tavin_base_datastorage_file_engine";
const char kSqliteInterface[] = "tavin_base_datastorage_sqlite_engine";

// The store name becomes a file name and the table name: no path separators, no
// parent references, nothing that needs escaping beyond identifier quotes.
bool IsSafeStoreName(const CVString& name) {
    const int length = name.GetLength();
    // An empty name, one longer than 64 units or one starting with '.' fails, so "." and ".."
    // never become a file name.
    if (length < 1 || length > 64 || name[0] == '.') return false;
    for (int i = 0; i < length; ++i) {
        // Each unit must fall in the ASCII whitelist below; any other unit, non-ASCII included,
        // fails the whole name.
        const unsigned short c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Shared by every store and swapped atomically, so SetClock can replace it while other threads
// read the time.
std::atomic<uint32_t (*)()> g_batchClock{_tavin_vi::V_GetTickCount};

// The wake events of the threads that wait on the clock, for ClockMoved.
std::mutex g_clockWaitersLock;
std::vector<_tavin_vi::CVEvent*> g_clockWaiters;
// The number of threads inside ClockWaiter::Wait right now, read by ClockWaitersWaiting.
std::atomic<int> g_clockWaitersWaiting{0};

}  // namespace

CVDataStorage::CVDataStorage() = default;

CVDataStorage::~CVDataStorage() { Close(); }

bool CVDataStorage::SetEngine(const CVString& engine) {
    // The engine is fixed once: a second call fails even with the same name, and an unknown name
    // leaves kNone and returns false.
    if (engine_ != EngineKind::kNone) return false;
    if (engine.Compare("file") == 0) engine_ = EngineKind::kFile;
    if (engine.Compare("sqlite") == 0) engine_ = EngineKind::kSqlite;
    return engine_ != EngineKind::kNone;
}

// Null puts the machine's tick count back.
void CVDataStorage::SetClock(uint32_t (*now)()) { g_batchClock.store(now ? now : _tavin_vi::V_GetTickCount); }

uint32_t CVDataStorage::ClockNow() { return g_batchClock.load(std::memory_order_relaxed)(); }

void CVDataStorage::ClockMoved() {
    std::lock_guard<std::mutex> hold(g_clockWaitersLock);
    // Setting the events under the lock keeps any waiter from leaving the list while its event is
    // being set.
    for (_tavin_vi::CVEvent* wake : g_clockWaiters) wake->SetEvent();
}

CVDataStorage::ClockWaiter::ClockWaiter(_tavin_vi::CVEvent& wake) : wake_(wake) {
    std::lock_guard<std::mutex> hold(g_clockWaitersLock);
    // Registered for the waiter's lifetime; the destructor removes this one entry.
    g_clockWaiters.push_back(&wake_);
}

CVDataStorage::ClockWaiter::~ClockWaiter() {
    std::lock_guard<std::mutex> hold(g_clockWaitersLock);
    g_clockWaiters.erase(std::find(g_clockWaiters.begin(), g_clockWaiters.end(), &wake_));
}

int CVDataStorage::ClockWaitersWaiting() { return g_clockWaitersWaiting.load(); }

void CVDataStorage::ClockWaiter::Wait(uint32_t ms) {
    // With the machine's clock the wait times out after ms; with a clock put in, real time means
    // nothing, so only wake (which ClockMoved also sets) ends it.
    const bool machineClock = g_batchClock.load(std::memory_order_relaxed) == _tavin_vi::V_GetTickCount;
    // Counted around the wait, so a test can see the thread asleep before it moves its clock.
    ++g_clockWaitersWaiting;
    wake_.Wait(machineClock ? ms : _tavin_vi::kVWaitForever);
    --g_clockWaitersWaiting;
}

uint32_t CVDataStorage::QueryInterface(const CVString& name, IVInterface** out) {
    // Only the two store interface names are served, and both hand out this same object, whichever
    // engine it was set to.
    if (!out || (name.Compare(kFileInterface) != 0 && name.Compare(kSqliteInterface) != 0))
        return _tavin_vi::kVComNoInterface;
    *out = this;
    // The caller owns the added reference and gives it back with Release.
    AddRef();
    return _tavin_vi::kVComOk;
}

int CVDataStorage::AddRef() { return ++refCount_; }

int CVDataStorage::Release() {
    const int count = --refCount_;
    // The last Release deletes the store; its destructor runs Close.
    if (count == 0) _tavin_vi::VDelete(this);
    return count;
}

int CVDataStorage::Open(const CVString& dir, const CVString& name, const CVString& mode, int memoryCount,
                        int fileCount, int sizeLimit) {
    // Kept before anything is checked, so ReOpen repeats exactly this call, even one that failed.
    openDir_ = dir;
    openName_ = name;
    openMode_ = mode;
    openMemoryCount_ = memoryCount;
    openFileCount_ = fileCount;
    openSizeLimit_ = sizeLimit;
    // Whatever was open is closed first; every failure below also leaves the store closed.
    Close();
    // Only the mode "fifo" is accepted, and SetEngine must have run.
    if (mode.IsEmpty() || mode.Compare("fifo") != 0 || engine_ == EngineKind::kNone) return 0;
    // Counts above kMaxCount fail; negative counts and size mean the largest: memoryCount -1
    // becomes 20480 and sizeLimit -1 becomes INT_MAX.
    if (memoryCount > kMaxCount || fileCount > kMaxCount) return 0;
    if (memoryCount < 0) memoryCount = kMaxCount;
    if (fileCount < 0) fileCount = kMaxCount;
    if (sizeLimit < 0) sizeLimit = INT_MAX;

    // Disk needs a directory, a name, and a nonzero file count and size; without disk the store is
    // memory only and needs memoryCount of at least 1.
    const bool disk = !dir.IsEmpty() && !name.IsEmpty() && fileCount != 0 && sizeLimit != 0;
    // The name is checked before it becomes a file name and a table name.
    if (disk && (!IsSafeStoreName(name) || !_tavin_vi::CVFile::CreateDirectory(dir))) return 0;
    if (!disk && memoryCount == 0) return 0;

    if (engine_ == EngineKind::kSqlite) {
        // The sqlite engine's cache is memory only, with no files of its own.
        if (memoryCount >= 1) {
            memoryCache_ = _tavin_vi::VNew<CGridDataCache>(V_FILE_LINE);
            if (!memoryCache_ || !memoryCache_->Init(CVString(), CVString(), memoryCount, 0, 0)) {
                Close();
                return 0;
            }
        }
        if (disk) {
            // dir is prefixed as it stands: dir "/data/" and name "cfg" give "/data/cfg.sdb" and
            // table cfg.
            path_ = dir + name + ".sdb";
            tableName_ = name;
            if (!OpenDatabase()) {
                Close();
                return 0;
            }
        }
        return 1;
    }

    // File engine: one cache serves memory and disk; with disk, path_ is the base of the .idx and
    // .dat files that Destroy removes.
    fileCache_ = _tavin_vi::VNew<CGridDataCache>(V_FILE_LINE);
    bool ok = fileCache_ != nullptr;
    if (ok && disk) {
        path_ = dir + name;
        ok = fileCache_->Init(path_ + ".idx", path_ + ".dat", memoryCount, fileCount, sizeLimit);
    } else if (ok) {
        ok = fileCache_->Init(CVString(), CVString(), memoryCount, 0, 0);
    }
    if (!ok) {
        Close();
        return 0;
    }
    return 1;
}

int CVDataStorage::Close() {
    _tavin_vi::VDelete(fileCache_);  // commits its index
    fileCache_ = nullptr;
    if (database_) {
        // A group not yet given its Commit is not committed: closing rolls it back.
        if (!groupOpen_) CommitDatabase();
        FinalizeStatements();
        database_->Close();
        _tavin_vi::VDelete(database_);
        database_ = nullptr;
    }
    // No batch, group or lost-batch report survives Close, so a reopened store starts clean.
    BatchEnded();
    batchLost_ = refuseChanges_ = false;
    _tavin_vi::VDelete(memoryCache_);
    memoryCache_ = nullptr;
    return 1;
}

int CVDataStorage::ReOpen() {
    // Copies: Open overwrites the kept arguments with what it is given.
    const CVString dir = openDir_, name = openName_, mode = openMode_;
    return Open(dir, name, mode, openMemoryCount_, openFileCount_, openSizeLimit_);
}

int CVDataStorage::SetInt(const CVString& key, int value) {
    // The value's own bytes in host order, sizeof value of them, read back through GetFixed.
    return SetData(key, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}
int CVDataStorage::SetUInt(const CVString& key, unsigned int value) {
    return SetData(key, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}
int CVDataStorage::SetShort(const CVString& key, short value) {
    return SetData(key, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}
int CVDataStorage::SetFloat(const CVString& key, float value) {
    return SetData(key, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}
int CVDataStorage::SetDouble(const CVString& key, double value) {
    return SetData(key, reinterpret_cast<const unsigned char*>(&value), sizeof value);
}
int CVDataStorage::SetString(const CVString& key, const CVString& value) {
    // Two bytes per string unit: "abc" stores 6 bytes, and an empty string gives length 0, which
    // SetData refuses.
    return SetData(key, reinterpret_cast<const unsigned char*>(value.GetBuffer()), value.GetLength() * 2);
}

void CVDataStorage::CountChange(int length) {
    // Only the first change of a batch starts its age; later ones do not push it back.
    if (pendingChanges_ == 0) timing_.Changed(ClockNow());
    pendingBytes_ += length;
    // Small values and removes count too: a crash loses no more than a batch of them.
    ++pendingChanges_;
    // Checked after counting, so the change that fills the batch commits with it.
    CommitIfDue();
}

int CVDataStorage::CommitIfDue() {
    // An open group holds back every commit the store would make on its own.
    if (pendingChanges_ == 0 || groupOpen_) return 0;
    // Full means kCommitBatch changes or kCommitBytes of values, so the 4096th change commits at
    // once; otherwise the batch waits kAgeMs from its first change, and never commits while a
    // failure is held back.
    if (!timing_.IsDue(ClockNow(), pendingChanges_ >= kCommitBatch || pendingBytes_ >= kCommitBytes)) return 0;
    if (CommitBatch()) return 1;
    // The batch stays open, every change in it. The retry waits an age from the failure's end:
    // a commit that waited for the file (seconds) is not tried again at the very next change.
    timing_.Failed(ClockNow());
    return 0;
}

int CVDataStorage::BeginGroup() {
    // Stays set until BatchEnded clears it.
    groupOpen_ = true;
    return 1;
}

void CVDataStorage::BatchEnded() {
    // The read count starts over with the batch, as does the change count.
    pendingChanges_ = pendingBytes_ = readsInBatch_ = 0;
    groupOpen_ = false;
    timing_.Committed();
}

int CVDataStorage::SetData(const CVString& key, const unsigned char* data, int length) {
    const CStoredKey stored(key);
    // A bad key, null data or an empty value goes through ChangeFailed, which may cost the open
    // batch or group.
    if (!stored.IsValid() || !data || length < 1) return ChangeFailed();
    if (engine_ == EngineKind::kSqlite) return SqlSet(stored, data, length);
    // A failed Put returns 0 without counting, so the batch neither grows nor ends.
    if (!fileCache_ || !fileCache_->Put(stored.Units(), data, uint32_t(length), true)) return 0;
    CountChange(length);
    return 1;
}

int CVDataStorage::Update(const CVString& key, const unsigned char* data, int length) {
    if (engine_ == EngineKind::kSqlite) {
        const CStoredKey stored(key);
        if (!stored.IsValid() || !data || length < 1) return ChangeFailed();
        return SqlUpdate(stored, data, length);
    }
    return SetData(key, data, length);  // the file engine's put replaces in place
}

int CVDataStorage::GetData(const CVString& key, unsigned char** data, int* length) {
    const CStoredKey stored(key);
    if (!stored.IsValid() || !data || !length) return 0;
    // An aged batch commits before the read.
    CommitIfDue();
    if (engine_ == EngineKind::kSqlite) return SqlGet(stored, data, length);
    if (!fileCache_) return 0;
    uint32_t size = 0;
    uint8_t* value = fileCache_->Get(stored.Units(), size);
    // The block from Get passes to the caller, who frees it with CVMem::Deallocate.
    if (!value) return 0;
    *data = value;
    *length = int(size);
    return 1;
}

template <class Read>
int CVDataStorage::ReadValue(const CVString& key, Read read) {
    unsigned char* data = nullptr;
    int length = 0;
    if (!GetData(key, &data, &length)) return 0;
    // The block is freed whatever read returns.
    const int done = read(data, length);
    CVMem::Deallocate(data);
    return done;
}

int CVDataStorage::GetFixed(const CVString& key, void* out, int size) {
    return ReadValue(key, [&](const unsigned char* data, int length) { return ReadFixedValue(data, length, out, size); });
}

int CVDataStorage::GetInt(const CVString& key, int& value) { return GetFixed(key, &value, sizeof value); }
int CVDataStorage::GetUInt(const CVString& key, unsigned int& value) { return GetFixed(key, &value, sizeof value); }
int CVDataStorage::GetShort(const CVString& key, short& value) { return GetFixed(key, &value, sizeof value); }
int CVDataStorage::GetFloat(const CVString& key, float& value) { return GetFixed(key, &value, sizeof value); }
int CVDataStorage::GetDouble(const CVString& key, double& value) { return GetFixed(key, &value, sizeof value); }

int CVDataStorage::GetString(const CVString& key, CVString& value) {
    return ReadValue(key, [&](const unsigned char* data, int length) { return ReadTextValue(data, length, value); });
}

int CVDataStorage::GetAllKeys(CVArray<CVString>& keys) {
    // keys must arrive empty; a filled array fails.
    if (keys.GetSize() != 0) return 0;
    if (engine_ == EngineKind::kSqlite) return SqlAllKeys(keys);
    return fileCache_ && fileCache_->GetAllKeys(keys) ? 1 : 0;
}

int CVDataStorage::IsKeyExist(const CVString& key) { return Exists(CStoredKey(key)) ? 1 : 0; }

bool CVDataStorage::Exists(const CStoredKey& stored) {
    if (!stored.IsValid()) return false;
    CommitIfDue();
    if (engine_ == EngineKind::kSqlite) return SqlExists(stored);
    return fileCache_ && fileCache_->Exists(stored.Units());
}

int CVDataStorage::Remove(const CVString& key) {
    const CStoredKey stored(key);
    // A missing key returns 0 and counts nothing; Exists may first commit an aged batch.
    if (!Exists(stored)) return 0;
    if (engine_ == EngineKind::kSqlite) return SqlRemove(stored);
    fileCache_->Remove(stored.Units(), true);
    // A remove counts as one change with no value bytes.
    CountChange();
    return 1;
}

int CVDataStorage::Clear() {
    if (engine_ == EngineKind::kSqlite) return SqlClear();
    if (!fileCache_) return 0;
    fileCache_->Clear();
    // The changes counted before Clear no longer wait for a commit.
    BatchEnded();
    return 1;
}

int CVDataStorage::Destroy() {
    if (engine_ == EngineKind::kSqlite) return SqlDestroy();
    Close();
    // Close does not reset path_, so it still names the files of a store opened on disk.
    if (path_.IsEmpty()) return 0;
    const bool index = _tavin_vi::CVFile::Remove(path_ + ".idx");
    const bool blocks = _tavin_vi::CVFile::Remove(path_ + ".dat");
    // Both removes run even when the first fails; 1 only when both succeed.
    return index && blocks ? 1 : 0;
}

int CVDataStorage::GetSize() {
    // File engine: the cache's size; sqlite engine: the length of the .sdb file, or 0 when it
    // cannot be opened.
    if (engine_ == EngineKind::kFile) return fileCache_ ? int(fileCache_->GetSize()) : 0;
    if (!database_) return 0;
    _tavin_vi::CVFile file;
    return file.Open(path_, _tavin_vi::kVFileRead) ? int(file.GetLength()) : 0;
}

int CVDataStorage::GetCount() {
    if (engine_ == EngineKind::kSqlite) return SqlCount();
    CVArray<CVString> keys;
    return fileCache_ && fileCache_->GetAllKeys(keys) ? keys.GetSize() : 0;
}

int CVDataStorage::GetKeysAsc(CVArray<CVString>& keys, int offset, int limit) {
    return KeysInOrder(keys, offset, limit, true);
}

int CVDataStorage::GetKeysDesc(CVArray<CVString>& keys, int offset, int limit) {
    return KeysInOrder(keys, offset, limit, false);
}

// File engine: the key list runs most recent first, so "descending" walks it forward
// from offset and "ascending" walks it backward from its far end.
int CVDataStorage::KeysInOrder(CVArray<CVString>& keys, int offset, int limit, bool ascending) {
    if (engine_ == EngineKind::kSqlite) return SqlKeysInOrder(keys, offset, limit, ascending);
    CVArray<CVString> all;
    // Bad arguments or no keys add nothing; the result is the array's size as it stands.
    if (!fileCache_ || offset < 0 || limit < 1 || !fileCache_->GetAllKeys(all)) return keys.GetSize();
    const int n = all.GetSize();
    if (ascending) {
        // With n 10, offset 2, limit 3 this takes indexes 7, 6, 5: the third-, fourth- and
        // fifth-oldest keys.
        for (int i = n - 1 - offset, taken = 0; i >= 0 && taken < limit; --i, ++taken) keys.Add(all[i]);
    } else {
        // With n 10, offset 8, limit 5, end is clamped to 10, giving indexes 8 and 9.
        const int end = offset + limit < n ? offset + limit : n;
        for (int i = offset; i < end; ++i) keys.Add(all[i]);
    }
    // Keys are appended, so the result also counts any the array held before.
    return keys.GetSize();
}

int CVDataStorage::Commit() {
    // The batch is committed first, even when a loss is then reported.
    const int committed = CommitBatch();
    if (!batchLost_) return committed;
    batchLost_ = refuseChanges_ = false;  // reported: the next change starts anew
    return 0;
}

int CVDataStorage::CommitBatch() {
    // Without a database there is nothing to commit and it fails.
    if (engine_ == EngineKind::kSqlite) return database_ ? CommitDatabase() : 0;
    // A failed index write leaves the batch open, to be tried again by its age.
    if (!fileCache_ || !fileCache_->Commit()) return 0;
    BatchEnded();
    return 1;
}

}  // namespace _tavin_framework
