/*
 * Wraps the SQLite C API: CVDatabase owns the connection, CVStatement owns one prepared statement,
 * and CVResultSet steps a statement it borrows. Prepare fills a statement's handle, and the bind
 * calls set its parameters. Execute, HasRow and Query step it, and Rewind resets it after the
 * step, clearing bindings made in place so that none outlives its bytes. A result set resets its
 * statement when destroyed, so the statement can run again once its rows are dropped.
 */
#include "vi/com/datastorage/VDatabase.h"

#include <sqlite3.h>

#include <cstring>

namespace _tavin_vi {
namespace {

const unsigned short kNoUnits[1] = {0};

// When GetBuffer gives null, SQLite still receives an empty zero-terminated text rather than a
// null pointer.
const void* Units(const CVString& text) {
    const unsigned short* p = text.GetBuffer();
    return p ? p : kNoUnits;
}

}  // namespace

int CVDatabase::Open(const CVString& path) {
    if (db_) return SQLITE_OK;
    const int result = sqlite3_open16(Units(path), &db_);
    if (result != SQLITE_OK) {
        sqlite3_close(db_);  // a handle comes back even on failure
        db_ = nullptr;
        return result;
    }
    // Another connection's commit holds the file briefly: wait for it rather than fail.
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    return result;
}

int CVDatabase::Close() {
    if (!db_) return kNotOpen;
    const int result = sqlite3_close(db_);
    // When the close fails (for example SQLITE_BUSY while statements are unfinalized), the handle
    // is kept so that Close can be tried again.
    if (result == SQLITE_OK) db_ = nullptr;
    return result;
}

bool CVDatabase::TableExists(const CVString& name) {
    CVStatement query;
    if (Prepare("select [sql] from sqlite_master where [type] = 'table' and name = ?", query) != SQLITE_OK) return false;
    if (query.BindText(1, name) != SQLITE_OK) return false;
    CVResultSet rows;
    // Query attaches the statement only when its first step gave a row, so an attached statement
    // means the table exists.
    return query.Query(rows) == SQLITE_OK && rows.HasStatement();
}

int CVDatabase::BeginTransaction() {
    return db_ ? sqlite3_exec(db_, "begin transaction", nullptr, nullptr, nullptr) : kNotOpen;
}

int CVDatabase::CommitTransaction() {
    return db_ ? sqlite3_exec(db_, "commit transaction", nullptr, nullptr, nullptr) : kNotOpen;
}

int CVDatabase::RollbackTransaction() {
    return db_ ? sqlite3_exec(db_, "rollback transaction", nullptr, nullptr, nullptr) : kNotOpen;
}

// SQLite reports autocommit as nonzero outside a transaction. Zero means BEGIN has run and no
// COMMIT or ROLLBACK has ended it yet.
bool CVDatabase::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

int CVDatabase::Exec(const char* sql) {
    return db_ ? sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) : kNotOpen;
}

int CVDatabase::Prepare(const CVString& sql, CVStatement& statement) {
    // Finalizing first means an empty text or a failed prepare leaves the statement unprepared
    // rather than still holding the old SQL.
    statement.Finalize();
    if (sql.IsEmpty()) return SQLITE_OK;
    if (!db_) return kNotOpen;
    return sqlite3_prepare16_v2(db_, Units(sql), -1, &statement.stmt_, nullptr);
}

int CVDatabase::Changes() const { return db_ ? sqlite3_changes(db_) : 0; }

int CVStatement::BindText(int index, const CVString& text) {
    if (!stmt_) return kNothingPrepared;
    if (text.IsEmpty()) return sqlite3_bind_null(stmt_, index);
    // A length of -1 reads up to the terminator, and SQLITE_TRANSIENT makes SQLite copy the text.
    return sqlite3_bind_text16(stmt_, index, Units(text), -1, SQLITE_TRANSIENT);
}

int CVStatement::BindBlob(int index, const void* data, int length) {
    if (!stmt_) return kNothingPrepared;
    if (!data) return sqlite3_bind_null(stmt_, index);
    return sqlite3_bind_blob(stmt_, index, data, length, SQLITE_TRANSIENT);
}

int CVStatement::BindTextInPlace(int index, const unsigned short* units, int length) {
    if (!stmt_) return kNothingPrepared;
    if (!units || length < 1) return sqlite3_bind_null(stmt_, index);
    boundInPlace_ = true;
    // The byte length is twice the unit count. SQLITE_STATIC keeps only the pointer, which is why
    // the flag makes Rewind clear it.
    return sqlite3_bind_text16(stmt_, index, units, length * int(sizeof *units), SQLITE_STATIC);
}

int CVStatement::BindBlobInPlace(int index, const void* data, int length) {
    if (!stmt_) return kNothingPrepared;
    if (!data) return sqlite3_bind_null(stmt_, index);
    boundInPlace_ = true;
    return sqlite3_bind_blob(stmt_, index, data, length, SQLITE_STATIC);
}

int CVStatement::BindInt(int index, int value) {
    return stmt_ ? sqlite3_bind_int(stmt_, index, value) : kNothingPrepared;
}

int CVStatement::Execute() {
    if (!stmt_) return 0;
    const int result = sqlite3_step(stmt_);
    // Resetting here lets the same statement run again at once. A step that gives a row counts as
    // 0.
    Rewind();
    return result == SQLITE_DONE ? 1 : 0;
}

int CVStatement::Query(CVResultSet& rows) {
    if (!stmt_) return kNothingPrepared;
    const int step = sqlite3_step(stmt_);
    if (step != SQLITE_ROW) {
        Rewind();
        return step;
    }
    rows.statement_ = this;
    // The reset rewinds to before the first row, so the caller's first Next steps again and reads
    // that row.
    return sqlite3_reset(stmt_);
}

int CVStatement::HasRow() {
    if (!stmt_) return 0;
    const int result = sqlite3_step(stmt_);
    Rewind();
    return result == SQLITE_ROW ? 1 : 0;
}

void CVStatement::Select(CVResultSet& rows) {
    if (stmt_) sqlite3_reset(stmt_);
    rows.statement_ = stmt_ ? this : nullptr;
}

int CVStatement::Finalize() {
    if (!stmt_) return kNothingPrepared;
    const int result = sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    boundInPlace_ = false;
    return result;
}

void CVStatement::Rewind() {
    sqlite3_reset(stmt_);
    // Copied bindings stay for the next execution; only bindings that point into caller memory are
    // cleared.
    if (!boundInPlace_) return;
    sqlite3_clear_bindings(stmt_);
    boundInPlace_ = false;
}

CVResultSet::~CVResultSet() {
    if (statement_ && statement_->stmt_) statement_->Rewind();
}

int CVResultSet::Next() {
    if (!statement_ || !statement_->stmt_) return 0;
    const int result = sqlite3_step(statement_->stmt_);
    if (result == SQLITE_ROW) return 1;
    if (result == SQLITE_DONE) sqlite3_reset(statement_->stmt_);
    return 0;
}

int CVResultSet::GetRowCount() {
    if (!statement_ || !statement_->stmt_) return 0;
    int rows = 0;
    while (sqlite3_step(statement_->stmt_) == SQLITE_ROW) ++rows;
    sqlite3_reset(statement_->stmt_);
    return rows;
}

int CVResultSet::GetInt(int column) {
    return statement_ && statement_->stmt_ ? sqlite3_column_int(statement_->stmt_, column) : 0;
}

int CVResultSet::GetString(int column, CVString& out) {
    out.Empty();
    if (!statement_ || !statement_->stmt_) return 0;
    const void* text = sqlite3_column_text16(statement_->stmt_, column);
    if (!text) return 0;
    // The text is copied at once, since the column's pointer lasts only until the next step or
    // reset.
    out = static_cast<const unsigned short*>(text);
    return 1;
}

int CVResultSet::GetBlob(int column, void* buffer, int* length) {
    if (!length || !statement_ || !statement_->stmt_) return 0;
    sqlite3_stmt* stmt = statement_->stmt_;
    const void* blob = sqlite3_column_blob(stmt, column);  // before the size, as SQLite asks
    const int size = sqlite3_column_bytes(stmt, column);
    // A NULL or empty column gives a null pointer and size 0, so the call returns 0 with *length
    // set to 0.
    const bool fits = buffer && blob && size <= *length;
    if (fits) std::memcpy(buffer, blob, size_t(size));
    *length = size;
    return fits ? 1 : 0;
}

}  // namespace _tavin_vi
