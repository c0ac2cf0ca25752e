// The engine's key -> byte-blob store component, with a "file" engine (memory cache
// over ".idx"/".dat" files) and a "sqlite" engine (one table of a ".sdb" database with
// an optional memory cache in front).
#pragma once

#include <cstdint>

#include "vi/com/datastorage/VCommitTiming.h"
#include "vi/vos/VInterface.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {
class CVDatabase;
class CVStatement;
}  // namespace _tavin_vi

namespace _tavin_framework {

class CGridDataCache;
class CStoredKey;

// Results: 1 success, 0 failure, unless said otherwise. Keys are CVString; values are
// byte strings of length >= 1.
class IVDataStorageInterface : public IVInterface {
public:
    virtual int Open(const _tavin_vi::CVString& dir, const _tavin_vi::CVString& name, const _tavin_vi::CVString& mode,
                     int memoryCount, int fileCount, int sizeLimit) = 0;
    virtual int Close() = 0;
    virtual int ReOpen() = 0;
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
    // *data: a new block of exactly *length bytes from the engine allocator; the caller
    // frees it with CVMem::Deallocate.
    virtual int GetData(const _tavin_vi::CVString& key, unsigned char** data, int* length) = 0;
    virtual int GetAllKeys(_tavin_vi::CVArray<_tavin_vi::CVString>& keys) = 0;
    virtual int IsKeyExist(const _tavin_vi::CVString& key) = 0;
    virtual int Remove(const _tavin_vi::CVString& key) = 0;
    virtual int Clear() = 0;
    virtual int Destroy() = 0;
    virtual int GetSize() = 0;
    virtual int GetCount() = 0;
    virtual int GetKeysAsc(_tavin_vi::CVArray<_tavin_vi::CVString>& keys, int offset, int limit) = 0;
    virtual int GetKeysDesc(_tavin_vi::CVArray<_tavin_vi::CVString>& keys, int offset, int limit) = 0;
    virtual int Commit() = 0;
    virtual int Update(const _tavin_vi::CVString& key, const unsigned char* data, int length) = 0;
    // Commits the open batch once its first change has waited its age: 1 when it did. For
    // the owner's periodic thread, so that a batch that nothing follows still reaches the
    // disk in bounded time.
    virtual int CommitIfDue() = 0;
    // Holds the store's own commits (by count, size or age) until the next Commit that
    // succeeds, so that the changes made meanwhile commit together with it or not at all: for
    // an owner that hands over several changes that only make sense whole. In the sqlite engine
    // a change refused meanwhile ends the group: none of it commits, and that Commit returns 0.
    // 1.
    virtual int BeginGroup() = 0;

protected:
    ~IVDataStorageInterface() = default;
};

// One store, created by the data-storage factory (count 1 on return) and destroyed by
// the Release that brings its count to 0. No lock of its own: callers serialise their
// use of one store (its caches lock themselves).
//
// Writes replace the value of an existing key in both engines. Durability: mutating
// calls (SetData and the typed setters, Update, Remove) join an open batch, committed
// by Commit and Close, and on its own once it holds kCommitBatch changes or
// kCommitBytes of values, and at the first change or read, or at CommitIfDue, once its
// first change has waited kCommitAgeMs; such a commit that fails keeps the batch open,
// every change in it, and is tried again kCommitAgeMs after the failed try ended. While a
// group is open (BeginGroup) the store makes none of these commits of its own: the owner's
// Commit commits the group whole, and in the sqlite engine a group still open at Close is rolled
// back. A batch commits whole or not at all, and a commit returns only after its data and index
// have reached the disk (fsync). So a change is durable once Commit (or Close) has returned 1, a
// crash or power cut loses at most the open batch, and every key keeps its last committed value
// or a newer one.
//
// A full disk or an I/O error may cost the sqlite engine its open batch (SQLite rolls the
// transaction back by itself), and a refused change (SetData, Update) ends an open group, rolled
// back whole: the next Commit then
// returns 0, whatever it commits itself, so an owner that keeps its changes until a Commit
// returns 1 loses none. After a lost group the store takes no change until that Commit. In the sqlite engine a
// batch is one transaction, begun by its first change; reads share it or a read
// transaction that ends at the next commit or after kCommitBatch reads. Names (the
// table and file base name) are limited to letters, digits, "_", "-" and "." (not
// first), and keys only ever reach SQL as bound parameters.
class CVDataStorage : public IVDataStorageInterface {
public:
    static constexpr int kMaxCount = 20480;
    static constexpr int kCommitBatch = 4096;
    static constexpr int kCommitBytes = 16 << 20;
    static constexpr uint32_t kCommitAgeMs = CCommitTiming::kAgeMs;

    CVDataStorage();
    CVDataStorage(const CVDataStorage&) = delete;
    CVDataStorage& operator=(const CVDataStorage&) = delete;
    virtual ~CVDataStorage();

    // "file" or "sqlite", once, before Open; false for anything else.
    bool SetEngine(const _tavin_vi::CVString& engine);
    // The milliseconds clock that ages the batches of every store (and of changes on their
    // way to one), V_GetTickCount by default (also for null); tests put in one they move by
    // hand. ClockNow reads it.
    static void SetClock(uint32_t (*now)());
    static uint32_t ClockNow();
    // A clock put in by SetClock moves only when its test says: the test calls this then, and
    // every ClockWaiter looks at the time again.
    static void ClockMoved();

    // How many ClockWaiters wait now: each has done what was due at the time it saw, so a test
    // that moves its clock waits for this first, or the work meant for the time before the move
    // reads the time after it.
    static int ClockWaitersWaiting();

    // A thread that waits for a time on the stores' clock (an owner's committer). While the
    // waiter lives, ClockMoved sets wake.
    class ClockWaiter {
    public:
        explicit ClockWaiter(_tavin_vi::CVEvent& wake);
        ~ClockWaiter();
        ClockWaiter(const ClockWaiter&) = delete;
        ClockWaiter& operator=(const ClockWaiter&) = delete;
        // Waits for wake, at most ms on the machine's clock; on a clock put in, until wake or
        // ClockMoved. The caller then looks at the clock again.
        void Wait(uint32_t ms);

    private:
        _tavin_vi::CVEvent& wake_;
    };

    uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) override;
    int Release() override;
    int AddRef() override;

    int Open(const _tavin_vi::CVString& dir, const _tavin_vi::CVString& name, const _tavin_vi::CVString& mode,
             int memoryCount, int fileCount, int sizeLimit) override;
    int Close() override;
    int ReOpen() override;
    int SetInt(const _tavin_vi::CVString& key, int value) override;
    int SetUInt(const _tavin_vi::CVString& key, unsigned int value) override;
    int SetString(const _tavin_vi::CVString& key, const _tavin_vi::CVString& value) override;
    int SetShort(const _tavin_vi::CVString& key, short value) override;
    int SetFloat(const _tavin_vi::CVString& key, float value) override;
    int SetDouble(const _tavin_vi::CVString& key, double value) override;
    int SetData(const _tavin_vi::CVString& key, const unsigned char* data, int length) override;
    int GetInt(const _tavin_vi::CVString& key, int& value) override;
    int GetUInt(const _tavin_vi::CVString& key, unsigned int& value) override;
    int GetString(const _tavin_vi::CVString& key, _tavin_vi::CVString& value) override;
    int GetShort(const _tavin_vi::CVString& key, short& value) override;
    int GetFloat(const _tavin_vi::CVString& key, float& value) override;
    int GetDouble(const _tavin_vi::CVString& key, double& value) override;
    int GetData(const _tavin_vi::CVString& key, unsigned char** data, int* length) override;
    int GetAllKeys(_tavin_vi::CVArray<_tavin_vi::CVString>& keys) override;
    int IsKeyExist(const _tavin_vi::CVString& key) override;
    int Remove(const _tavin_vi::CVString& key) override;
    int Clear() override;
    int Destroy() override;
    int GetSize() override;
    int GetCount() override;
    int GetKeysAsc(_tavin_vi::CVArray<_tavin_vi::CVString>& keys, int offset, int limit) override;
    int GetKeysDesc(_tavin_vi::CVArray<_tavin_vi::CVString>& keys, int offset, int limit) override;
    // 0 also when a batch was lost since the last Commit (see above).
    int Commit() override;
    int Update(const _tavin_vi::CVString& key, const unsigned char* data, int length) override;
    // Every change and read comes here too, so no change waits much longer while the store
    // is in use; its owner's periodic call covers the silence after.
    int CommitIfDue() override;
    int BeginGroup() override;

protected:
    // Commits the open batch: Commit without the report of a lost one, and the store's own
    // commits (by count, size or age).
    virtual int CommitBatch();

private:
    enum class EngineKind { kNone, kFile, kSqlite };

    // read(data, length) on the key's value: its result, or 0 without the value.
    template <class Read>
    int ReadValue(const _tavin_vi::CVString& key, Read read);
    // The fixed-size value behind the typed getters; a shorter stored value fails.
    int GetFixed(const _tavin_vi::CVString& key, void* out, int size);
    int KeysInOrder(_tavin_vi::CVArray<_tavin_vi::CVString>& keys, int offset, int limit, bool ascending);
    // Counts one change of length value bytes; commits a full batch.
    void CountChange(int length = 0);
    // The open batch is committed or gone: the next change starts a new one.
    void BatchEnded();

    // sqlite engine (VDataStorageSqlite.cpp)
    // Open with its table and statements (Destroy drops the table and leaves it open).
    bool TableReady() const { return database_ && insert_; }
    bool OpenDatabase();
    bool CreateTable();
    bool PrepareStatements();
    void FinalizeStatements();
    bool DropTable();
    bool BeginBatch();
    bool BeginRead();
    int CommitDatabase();
    // After a change was refused: whether its batch goes with it (see LoseBatch). 0.
    int ChangeFailed();
    // Rolls the batch back for good and keeps the loss for the next Commit to report;
    // refuseChanges holds every change until then.
    void LoseBatch(bool refuseChanges);
    _tavin_vi::CVString Sql(const char* head, const char* tail = nullptr) const;
    int SqlSet(const CStoredKey& storedKey, const unsigned char* data, int length);
    int SqlGet(const CStoredKey& storedKey, unsigned char** data, int* length);
    bool Exists(const CStoredKey& stored);
    bool SqlExists(const CStoredKey& storedKey);
    bool SqlRowExists(const CStoredKey& storedKey);
    int SqlRemove(const CStoredKey& storedKey);
    int SqlClear();
    int SqlDestroy();
    int SqlCount();
    int SqlKeysInOrder(_tavin_vi::CVArray<_tavin_vi::CVString>& keys, int offset, int limit, bool ascending);
    int SqlAllKeys(_tavin_vi::CVArray<_tavin_vi::CVString>& keys);
    int SqlUpdate(const CStoredKey& storedKey, const unsigned char* data, int length);

    int refCount_ = 0;
    _tavin_vi::CVString path_;
    CGridDataCache* fileCache_ = nullptr;
    _tavin_vi::CVString tableName_;
    _tavin_vi::CVDatabase* database_ = nullptr;
    CGridDataCache* memoryCache_ = nullptr;
    int pendingChanges_ = 0;
    int pendingBytes_ = 0;
    CCommitTiming timing_;  // of the open batch
    bool groupOpen_ = false;  // BeginGroup holds the batch open until Commit
    bool batchLost_ = false;  // since the last Commit
    bool refuseChanges_ = false;
    int readsInBatch_ = 0;
    EngineKind engine_ = EngineKind::kNone;
    _tavin_vi::CVString openDir_;
    _tavin_vi::CVString openName_;
    _tavin_vi::CVString openMode_;
    int openMemoryCount_ = 0;
    int openFileCount_ = 0;
    int openSizeLimit_ = 0;

    // Statements of the sqlite engine, prepared once per open table.
    _tavin_vi::CVStatement* insert_ = nullptr;
    _tavin_vi::CVStatement* update_ = nullptr;
    _tavin_vi::CVStatement* selectValue_ = nullptr;
    _tavin_vi::CVStatement* selectKey_ = nullptr;
    _tavin_vi::CVStatement* delete_ = nullptr;
};

}  // namespace _tavin_framework
