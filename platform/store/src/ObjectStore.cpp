/*
 * Maps objects onto two SQLite tables: one row per object, and one row per attribute tagged with
 * its stored kind. open() runs openAndCheck, and on a corruption verdict moves the file and its
 * journals aside and checks a fresh file once more; it then seeds nextId_ from the largest saved
 * id. Reads go through readObjects, which fills each object row with its attribute rows. apply()
 * checks the change set, then runs applyInTransaction between BEGIN IMMEDIATE and COMMIT, rolling
 * back on any failure.
 */
#include "store/ObjectStore.h"

#include <sqlite3.h>

#include <foundation/Files.h>
#include <foundation/Log.h>

#include "Statement.h"

namespace store {
namespace fs = std::filesystem;
using foundation::Files;
using foundation::Value;

namespace {

// How an attribute's kind is written in the file; the numbers are part of the format.
enum StoredKind : int64_t { kNull = 0, kBoolean = 1, kInteger = 2, kDecimal = 3, kDouble = 4, kText = 5 };

// The objects table holds one row per object; the attributes table holds one row per name with a
// StoredKind beside the value, keyed by (object, name) without a rowid.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS objects(id INTEGER PRIMARY KEY, entity TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS objects_by_entity ON objects(entity, id);"
    "CREATE TABLE IF NOT EXISTS attributes(object INTEGER NOT NULL, name TEXT NOT NULL,"
    " kind INTEGER NOT NULL, value, PRIMARY KEY(object, name)) WITHOUT ROWID;";

// Statements that fail to prepare on a database of another layout.
constexpr const char* kLayoutProbes[] = {
    "SELECT id, entity FROM objects LIMIT 0",
    "SELECT object, name, kind, value FROM attributes LIMIT 0",
};

// Extended result codes are switched on after open, so the low byte picks out the primary code.
bool isCorruption(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Why a freshly opened file cannot be used as it is.
enum class OpenVerdict { Sound, Corrupt, Failed };

// db is set only with a Sound verdict; on the other verdicts the handle has already been closed.
struct Opened {
    sqlite3* db = nullptr;
    OpenVerdict verdict = OpenVerdict::Failed;
    std::string message;
};

OpenVerdict verdictOf(int rc) { return isCorruption(rc) ? OpenVerdict::Corrupt : OpenVerdict::Failed; }

// sqlite3_open_v2 can hand back a handle even when it fails, and closing a null handle does
// nothing, so every failure path closes through here.
Opened fail(sqlite3* db, OpenVerdict verdict, std::string message) {
    sqlite3_close_v2(db);   // finishes once statements still open are finalized
    return {nullptr, verdict, std::move(message)};
}

// Opens the file, checks that it is a sound database and makes or checks our tables.
Opened openAndCheck(const fs::path& file, const std::string& vfs) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, vfs.empty() ? nullptr : vfs.c_str());
    if (rc != SQLITE_OK) return fail(db, OpenVerdict::Failed, sqlite3_errstr(rc));
    sqlite3_extended_result_codes(db, 1);

    {
        Statement check(db, "PRAGMA quick_check");
        // SQLITE_NOTADB or SQLITE_CORRUPT here or at the first step becomes Corrupt through
        // verdictOf; any other code is Failed.
        if (check.prepared() != SQLITE_OK) return fail(db, verdictOf(check.prepared()), sqlite3_errmsg(db));
        rc = check.step();
        if (rc != SQLITE_ROW) return fail(db, verdictOf(rc), sqlite3_errmsg(db));
        // quick_check yields the single row "ok" for a sound file; any other text describes the
        // damage.
        if (check.text(0) != "ok") return fail(db, OpenVerdict::Corrupt, "integrity check: " + check.text(0));
    }
    rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    // IF NOT EXISTS skips tables that are already there, but the index fails with SQLITE_ERROR
    // when an existing objects table lacks its columns.
    if (rc == SQLITE_ERROR) return fail(db, OpenVerdict::Corrupt, std::string("tables of another layout: ") + sqlite3_errmsg(db));
    if (rc != SQLITE_OK) return fail(db, verdictOf(rc), sqlite3_errmsg(db));
    // An existing table with other columns can pass the schema step; preparing these selects names
    // every column, so a missing one gives SQLITE_ERROR. Nothing is run.
    for (const char* probe : kLayoutProbes) {
        Statement statement(db, probe);
        if (statement.prepared() == SQLITE_ERROR) return fail(db, OpenVerdict::Corrupt, "tables of another layout");
        if (statement.prepared() != SQLITE_OK) return fail(db, verdictOf(statement.prepared()), sqlite3_errmsg(db));
    }
    return {db, OpenVerdict::Sound, {}};
}

// Renames the file and the journals that belong to it; false when the file could not be moved.
bool moveAside(const fs::path& file, const fs::path& to) {
    // A result that tests true means the main file stayed in place, and then no journal is
    // touched.
    if (Files::move(file, to)) return false;
    for (const char* companion : {"-journal", "-wal"}) {
        fs::path from = file;
        from += companion;
        if (!Files::exists(from)) continue;
        fs::path target = to;
        target += companion;
        (void)Files::move(from, target);   // a stale journal without its file is harmless
    }
    // The shared-memory file is removed rather than moved.
    fs::path shared = file;
    shared += "-shm";
    (void)Files::remove(shared);
    return true;
}

Value attributeValue(const Statement& row, int kindColumn, int valueColumn) {
    // Unknown kinds and decimals that do not parse read back as null values instead of failing the
    // read.
    switch (row.integer(kindColumn)) {
    case kBoolean: return Value(row.integer(valueColumn) != 0);
    case kInteger: return Value(row.integer(valueColumn));
    case kDecimal:
        if (auto decimal = foundation::Decimal::parse(row.text(valueColumn))) return Value(*decimal);
        return Value();
    case kDouble: return Value(row.real(valueColumn));
    case kText: return Value(row.text(valueColumn));
    default: return Value();
    }
}

void bindAttribute(Statement& insert, int kindIndex, const Value& value) {
    // The value placeholder always follows the kind placeholder.
    const int valueIndex = kindIndex + 1;
    switch (value.kind()) {
    case Value::Kind::Boolean: insert.bind(kindIndex, int64_t{kBoolean}).bind(valueIndex, int64_t{value.boolValue()}); return;
    case Value::Kind::Integer: insert.bind(kindIndex, int64_t{kInteger}).bind(valueIndex, value.integerValue()); return;
    case Value::Kind::Decimal:
        // Decimals are stored in their text form and parsed back by attributeValue.
        insert.bind(kindIndex, int64_t{kDecimal}).bind(valueIndex, value.decimalValue().toString());
        return;
    case Value::Kind::Double: insert.bind(kindIndex, int64_t{kDouble}).bind(valueIndex, value.doubleValue()); return;
    case Value::Kind::String: insert.bind(kindIndex, int64_t{kText}).bind(valueIndex, value.string()); return;
    // Null and every kind without a case are stored as kNull with an SQL NULL value.
    default: insert.bind(kindIndex, int64_t{kNull}).bindNull(valueIndex); return;
    }
}

}  // namespace

bool isStorable(const Attributes& attributes) {
    // Only arrays and dictionaries are refused; an empty set of attributes is storable.
    for (const auto& [name, value] : attributes)
        if (value.isArray() || value.isDictionary()) return false;
    return true;
}

StoreResult<std::unique_ptr<ObjectStore>> ObjectStore::open(const fs::path& file, const ObjectStoreOptions& options) {
    Opened opened = openAndCheck(file, options.vfs);
    fs::path movedAsideTo;
    // Only corruption leads to moving the file; a Failed verdict, such as an I/O error, goes
    // straight to the error below and leaves the file alone.
    if (opened.verdict == OpenVerdict::Corrupt) {
        movedAsideTo = file;
        movedAsideTo += ".corrupt";
        if (!moveAside(file, movedAsideTo))
            return StoreError{StoreErrorKind::Corrupt, file.string() + " is damaged (" + opened.message +
                                                           ") and could not be moved aside"};
        foundation::log::warning("object store ", file.string(), " was damaged (", opened.message, "); moved to ",
                                 movedAsideTo.string(), " and made anew");
        // One retry on a fresh file; if it is still not Sound, the error below reports it while
        // the damaged file stays at "<name>.corrupt".
        opened = openAndCheck(file, options.vfs);
    }
    if (opened.verdict != OpenVerdict::Sound) {
        const auto kind = opened.verdict == OpenVerdict::Corrupt ? StoreErrorKind::Corrupt : StoreErrorKind::CannotOpen;
        return StoreError{kind, "cannot open " + file.string() + ": " + opened.message};
    }
    std::unique_ptr<ObjectStore> store(new ObjectStore(file, opened.db, std::move(movedAsideTo)));
    // coalesce gives 0 for an empty table, so the first object of a new store gets id 1.
    Statement maxId(opened.db, "SELECT coalesce(max(id), 0) FROM objects");
    if (maxId.step() != SQLITE_ROW) return store->failure("reading the last object id");
    store->nextId_ = maxId.integer(0) + 1;
    return store;
}

ObjectStore::ObjectStore(fs::path file, sqlite3* db, fs::path movedAsideTo)
    : file_(std::move(file)), db_(db), movedAsideTo_(std::move(movedAsideTo)) {}

ObjectStore::~ObjectStore() { sqlite3_close_v2(db_); }

StoreError ObjectStore::failure(std::string_view doing) const {
    // sqlite3_errmsg describes the latest call on db_, so this is called right after the call that
    // failed.
    return {StoreErrorKind::Io, std::string(doing) + " in " + file_.string() + " failed: " + sqlite3_errmsg(db_)};
}

StoreResult<std::vector<StoredObject>> ObjectStore::readObjects(Statement& objects) const {
    // One attributes query is reset and rebound for each object row instead of being prepared per
    // object.
    Statement attributes(db_, "SELECT name, kind, value FROM attributes WHERE object = ?1");
    // Statement keeps its prepare result; checking both here covers the caller's objects query as
    // well.
    if (objects.prepared() != SQLITE_OK || attributes.prepared() != SQLITE_OK) return failure("reading objects");
    std::vector<StoredObject> found;
    int rc;
    while ((rc = objects.step()) == SQLITE_ROW) {
        StoredObject object{objects.integer(0), objects.text(1), {}};
        attributes.reset();
        attributes.bind(1, object.id);
        int attributeRc;
        while ((attributeRc = attributes.step()) == SQLITE_ROW)
            object.attributes.set(attributes.text(0), attributeValue(attributes, 1, 2));
        // An error partway through an object's attributes fails the whole read rather than
        // returning a partial object.
        if (attributeRc != SQLITE_DONE) return failure("reading attributes");
        found.push_back(std::move(object));
    }
    if (rc != SQLITE_DONE) return failure("reading objects");
    return found;
}

StoreResult<std::optional<StoredObject>> ObjectStore::object(ObjectId id) const {
    Statement objects(db_, "SELECT id, entity FROM objects WHERE id = ?1");
    objects.bind(1, id);
    auto found = readObjects(objects);
    if (!found) return found.error();
    // id is the primary key, so at most one row comes back.
    if (found.value().empty()) return std::optional<StoredObject>();
    return std::optional<StoredObject>(std::move(found.value().front()));
}

StoreResult<std::vector<StoredObject>> ObjectStore::objects(std::string_view entity) const {
    Statement objects(db_, "SELECT id, entity FROM objects WHERE entity = ?1 ORDER BY id");
    objects.bind(1, entity);
    return readObjects(objects);
}

StoreStatus ObjectStore::apply(const ChangeSet& changes) {
    // Checked before the transaction begins, so a refused change set writes nothing.
    for (const StoredObject& object : changes.written)
        if (!isStorable(object.attributes))
            return StoreError{StoreErrorKind::NotStorable, "object " + std::to_string(object.id) +
                                                               " has an attribute that is not a scalar"};
    // IMMEDIATE takes the write lock at the start, so a busy file fails here before any row is
    // touched.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure("starting a transaction");
    StoreStatus status = applyInTransaction(changes);
    if (status && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) status = failure("committing");
    // After some errors SQLite has already rolled back; autocommit being on then means no
    // transaction is left, and ROLLBACK is skipped.
    if (!status && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return status;
}

StoreStatus ObjectStore::applyInTransaction(const ChangeSet& changes) {
    Statement dropAttributes(db_, "DELETE FROM attributes WHERE object = ?1");
    Statement dropObject(db_, "DELETE FROM objects WHERE id = ?1");
    Statement putObject(db_, "INSERT OR REPLACE INTO objects(id, entity) VALUES(?1, ?2)");
    Statement putAttribute(db_, "INSERT INTO attributes(object, name, kind, value) VALUES(?1, ?2, ?3, ?4)");
    // All four are prepared before the first write, so a failed prepare leaves the transaction
    // empty.
    for (const Statement* s : {&dropAttributes, &dropObject, &putObject, &putAttribute})
        if (s->prepared() != SQLITE_OK) return failure("preparing a save");

    for (ObjectId id : changes.deleted) {
        // Attributes go first so no attribute row is left for an object that is gone.
        if (dropAttributes.bind(1, id).run() != SQLITE_DONE) return failure("deleting attributes");
        if (dropObject.bind(1, id).run() != SQLITE_DONE) return failure("deleting an object");
    }
    for (const StoredObject& object : changes.written) {
        // INSERT OR REPLACE creates a new object row or overwrites the entity of an existing one.
        if (putObject.bind(1, object.id).bind(2, object.entity).run() != SQLITE_DONE) return failure("writing an object");
        // Old attributes are dropped before the current ones are written, so an attribute left out
        // by update disappears from the file.
        if (dropAttributes.bind(1, object.id).run() != SQLITE_DONE) return failure("replacing attributes");
        for (const auto& [name, value] : object.attributes) {
            putAttribute.bind(1, object.id).bind(2, name);
            bindAttribute(putAttribute, 3, value);
            if (putAttribute.run() != SQLITE_DONE) return failure("writing an attribute");
        }
    }
    return {};
}

}  // namespace store
