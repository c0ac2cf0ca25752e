// The "sqlite" engine of CVDataStorage: one table (id, key, value) per store. The table
// name is a checked store name, always quoted; keys and values are bound parameters.
#include <cstring>

#include "vi/com/datastorage/GridDataCache.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageKey.h"
#include "vi/com/datastorage/VDatabase.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

using _tavin_vi::CVArray;
using _tavin_vi::CVDatabase;
using _tavin_vi::CVMem;
using _tavin_vi::CVResultSet;
using _tavin_vi::CVStatement;
using _tavin_vi::CVString;

namespace {

constexpr int kOk = 0;

bool Run(CVDatabase& db, const CVString& sql) {
    CVStatement statement;
    return db.Prepare(sql, statement) == kOk && statement.Execute() == 1;
}

// The key and the value are bound in place: each statement runs once while they are
// alive, and copying them into it would cost more than the lookup or the row it makes.
bool BindKey(CVStatement& statement, int index, const CStoredKey& key) {
    return statement.BindTextInPlace(index, key.Units(), key.Length()) == kOk;
}

bool BindValue(CVStatement& statement, int index, const unsigned char* data, int length) {
    return statement.BindBlobInPlace(index, data, length) == kOk;
}

}  // namespace

// head + quoted table name + tail.
CVString CVDataStorage::Sql(const char* head, const char* tail) const {
    CVString sql(head);
    sql += "\"";
    sql += tableName_;
    sql += "\"";
    if (tail) sql += tail;
    return sql;
}

bool CVDataStorage::OpenDatabase() {
    database_ = _tavin_vi::VNew<CVDatabase>(V_FILE_LINE);
    if (!database_ || database_->Open(path_) != kOk) return false;
    // A commit returns once the journal and the pages are on the disk: a committed
    // batch survives a crash or a power cut, and the rollback journal keeps every
    // batch whole. Changes are batched (see CountChange) so this costs one round of
    // syncs per batch, not one per write.
    if (database_->Exec("PRAGMA synchronous = FULL;") != kOk) return false;
    if (!database_->TableExists(tableName_) && !CreateTable()) return false;
    return PrepareStatements();
}

bool CVDataStorage::CreateTable() {
    CVString index = tableName_ + "_idx_key";
    return Run(*database_, "PRAGMA auto_vacuum = 1;") &&
           Run(*database_, Sql("CREATE TABLE ", " ( id INTEGER PRIMARY KEY AUTOINCREMENT,key varchar(64), value blob )")) &&
           Run(*database_, CVString("CREATE INDEX \"") + index + "\" ON " + Sql("", "( key )"));
}

bool CVDataStorage::PrepareStatements() {
    struct Slot {
        CVStatement** statement;
        CVString sql;
    };
    const Slot slots[] = {
        {&insert_, Sql("INSERT INTO ", " ( key, value )VALUES( ?, ? )")},
        {&update_, Sql("UPDATE ", " SET value = ? WHERE key = ?")},
        // Stores written before values were replaced may hold several rows of a key:
        // the newest one is the value.
        {&selectValue_, Sql("SELECT value FROM ", " WHERE key = ? ORDER BY id DESC LIMIT 1")},
        {&selectKey_, Sql("SELECT key FROM ", " WHERE key = ? LIMIT 1")},
        {&delete_, Sql("DELETE FROM ", " WHERE key = ?")},
    };
    for (const Slot& slot : slots) {
        *slot.statement = _tavin_vi::VNew<CVStatement>(V_FILE_LINE);
        if (!*slot.statement || database_->Prepare(slot.sql, **slot.statement) != kOk) return false;
    }
    return true;
}

void CVDataStorage::FinalizeStatements() {
    for (CVStatement** statement : {&insert_, &update_, &selectValue_, &selectKey_, &delete_}) {
        _tavin_vi::VDelete(*statement);
        *statement = nullptr;
    }
}

// A batch is one transaction, begun by its first change (so a store that only reads
// holds no lock between calls) and ended here; changes never fall back to one commit
// per statement.
bool CVDataStorage::BeginBatch() {
    return !refuseChanges_ && (database_->InTransaction() || database_->BeginTransaction() == kOk);
}

// A change that failed may have taken its batch with it: on a full disk or an I/O error
// SQLite rolls the whole transaction back by itself. Within a group the changes commit
// together or not at all, so a failed one ends the group too, and the group's owner
// learns it from its Commit before it writes anything more.
int CVDataStorage::ChangeFailed() {
    if (!database_ || refuseChanges_) return 0;  // no batch, or it is gone already
    if (groupOpen_) {
        LoseBatch(true);
    } else if (pendingChanges_ > 0 && !database_->InTransaction()) {
        LoseBatch(false);
    }  // else only this change was undone
    return 0;
}

void CVDataStorage::LoseBatch(bool refuseChanges) {
    if (database_->InTransaction()) database_->RollbackTransaction();
    // The cache may hold values of the lost batch; the table holds the last commit.
    if (memoryCache_) memoryCache_->Clear();
    BatchEnded();
    batchLost_ = true;
    refuseChanges_ = refuseChanges;
}

// Reads run inside the open batch, or inside a read transaction of their own, so that
// they do not each take and drop the file's lock. Such a read transaction ends with the
// next commit, at Close, or after kCommitBatch reads, and until then it holds back the
// commits of other connections to the same file (they wait up to kBusyWaitMs).
bool CVDataStorage::BeginRead() {
    if (refuseChanges_) return true;  // the table's last commit, read statement by statement
    if (pendingChanges_ == 0 && !groupOpen_ && ++readsInBatch_ > kCommitBatch && !CommitDatabase()) return false;
    return BeginBatch();
}

int CVDataStorage::CommitDatabase() {
    if (!database_->InTransaction()) {
        BatchEnded();  // nothing to commit, an open group included
        return 1;
    }
    if (database_->CommitTransaction() == kOk) {
        BatchEnded();
        return 1;
    }
    // Still open, the next commit retries; rolled back by SQLite, the batch is lost.
    if (!database_->InTransaction()) LoseBatch(false);
    return 0;
}

int CVDataStorage::SqlSet(const CStoredKey& storedKey, const unsigned char* data, int length) {
    bool cached = memoryCache_ && memoryCache_->Put(storedKey.Units(), data, uint32_t(length), false);
    if (!database_) return cached ? 1 : 0;
    // An index-only look-up picks INSERT or UPDATE: for a new key it costs less than an
    // UPDATE that finds no row.
    bool written = false;
    if (TableReady() && BeginBatch()) {
        if (SqlRowExists(storedKey))
            written = BindValue(*update_, 1, data, length) && BindKey(*update_, 2, storedKey) &&
                      update_->Execute() == 1;
        else
            written = BindKey(*insert_, 1, storedKey) && BindValue(*insert_, 2, data, length) &&
                      insert_->Execute() == 1;
    }
    if (!written) {
        // The table keeps the old value; so must the cache.
        if (cached) memoryCache_->Remove(storedKey.Units(), false);
        return ChangeFailed();
    }
    CountChange(length);
    return 1;
}

int CVDataStorage::SqlUpdate(const CStoredKey& storedKey, const unsigned char* data, int length) {
    if (!TableReady() || !BeginBatch()) return ChangeFailed();
    const bool done = BindValue(*update_, 1, data, length) && BindKey(*update_, 2, storedKey) &&
                      update_->Execute() == 1;
    if (!done) return ChangeFailed();
    // A cached copy would otherwise serve the old value.
    if (memoryCache_ && memoryCache_->Exists(storedKey.Units()))
        memoryCache_->Put(storedKey.Units(), data, uint32_t(length), false);
    CountChange(length);
    return 1;
}

int CVDataStorage::SqlGet(const CStoredKey& storedKey, unsigned char** data, int* length) {
    uint32_t cachedLength = 0;
    if (memoryCache_) {
        if (uint8_t* cached = memoryCache_->Get(storedKey.Units(), cachedLength)) {
            *data = cached;
            *length = int(cachedLength);
            return 1;
        }
    }
    if (!TableReady() || !BeginRead() || !BindKey(*selectValue_, 1, storedKey)) return 0;
    CVResultSet rows;
    selectValue_->Select(rows);
    if (!rows.Next()) return 0;
    int size = 0;
    rows.GetBlob(0, nullptr, &size);
    if (size < 1) return 0;
    auto* value = static_cast<unsigned char*>(CVMem::Allocate(uint32_t(size), V_FILE_LINE));
    if (!value || !rows.GetBlob(0, value, &size)) {
        CVMem::Deallocate(value);
        return 0;
    }
    *data = value;
    *length = size;
    return 1;
}

bool CVDataStorage::SqlExists(const CStoredKey& storedKey) {
    if (memoryCache_ && memoryCache_->Exists(storedKey.Units())) return true;
    return TableReady() && BeginRead() && SqlRowExists(storedKey);
}

bool CVDataStorage::SqlRowExists(const CStoredKey& storedKey) {
    return TableReady() && BindKey(*selectKey_, 1, storedKey) && selectKey_->HasRow() == 1;
}

int CVDataStorage::SqlRemove(const CStoredKey& storedKey) {
    if (memoryCache_) memoryCache_->Remove(storedKey.Units(), false);
    if (!database_) return memoryCache_ ? 1 : 0;
    if (!TableReady() || !BeginBatch()) return ChangeFailed();
    if (!BindKey(*delete_, 1, storedKey) || delete_->Execute() != 1) return ChangeFailed();
    CountChange();
    return 1;
}

bool CVDataStorage::DropTable() {
    FinalizeStatements();
    refuseChanges_ = false;  // what a lost batch held goes with the table
    // The open batch and the drop commit together.
    const bool dropped = BeginBatch() && Run(*database_, Sql("DROP TABLE IF EXISTS "));
    Run(*database_, CVString("DROP INDEX IF EXISTS \"") + tableName_ + "_idx_key\"");
    return CommitDatabase() && dropped;
}

int CVDataStorage::SqlClear() {
    bool cleared = false;
    if (memoryCache_) {
        memoryCache_->Clear();
        cleared = true;
    }
    if (!database_) return cleared ? 1 : 0;
    const bool dropped = DropTable();
    if (!CreateTable() || !PrepareStatements()) {
        Close();
        return 0;
    }
    return dropped || cleared ? 1 : 0;
}

int CVDataStorage::SqlDestroy() {
    bool cleared = false;
    if (memoryCache_) {
        memoryCache_->Clear();
        cleared = true;
    }
    if (!database_) return cleared ? 1 : 0;
    return DropTable() || cleared ? 1 : 0;
}

int CVDataStorage::SqlCount() {
    if (!database_) return 0;
    CVStatement count;
    CVResultSet rows;
    if (database_->Prepare(Sql("SELECT count(*) FROM "), count) != kOk || count.Query(rows) != kOk || !rows.Next())
        return 0;
    return rows.GetInt(0);
}

int CVDataStorage::SqlKeysInOrder(CVArray<CVString>& keys, int offset, int limit, bool ascending) {
    if (!database_) return 0;
    CVStatement select;
    const char* order = ascending ? " order by id asc LIMIT ? OFFSET ? " : " order by id desc LIMIT ? OFFSET ? ";
    if (database_->Prepare(Sql("SELECT key FROM ", order), select) != kOk) return 0;
    if (select.BindInt(1, limit) != kOk || select.BindInt(2, offset) != kOk) return 0;
    CVResultSet rows;
    int count = 0;
    if (select.Query(rows) != kOk) return 0;
    for (CVString key; rows.Next(); ++count) {
        rows.GetString(0, key);
        keys.Add(key);
    }
    return count;
}

int CVDataStorage::SqlAllKeys(CVArray<CVString>& keys) {
    if (database_) {
        CVStatement select;
        CVResultSet rows;
        if (database_->Prepare(Sql("SELECT key FROM "), select) == kOk && select.Query(rows) == kOk)
            for (CVString key; rows.Next();) {
                rows.GetString(0, key);
                keys.Add(key);
            }
    }
    const int fromTable = keys.GetSize();
    CVArray<CVString> cached;
    if (memoryCache_ && memoryCache_->GetAllKeys(cached)) {
        for (int i = 0; i < cached.GetSize(); ++i) {
            bool seen = false;
            for (int j = 0; j < fromTable && !seen; ++j) seen = keys[j] == cached[i];
            if (!seen) keys.Add(cached[i]);
        }
    }
    return keys.GetSize() > 0 ? 1 : 0;
}

}  // namespace _tavin_framework
