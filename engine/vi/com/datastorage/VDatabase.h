// Thin wrappers over one SQLite connection, its prepared statements and their rows.
// Texts cross as UTF-16; values always travel as bound parameters.
#pragma once

#include <cstdint>

#include "vi/vos/vbase/VString.h"

struct sqlite3;
struct sqlite3_stmt;

namespace _tavin_vi {

class CVStatement;
class CVResultSet;

// One connection, used by one thread at a time (SQLite itself is built thread-safe).
// Results are SQLite result codes (0 = SQLITE_OK) unless said otherwise.
class CVDatabase {
public:
    CVDatabase() = default;
    CVDatabase(const CVDatabase&) = delete;
    CVDatabase& operator=(const CVDatabase&) = delete;
    virtual ~CVDatabase() { Close(); }

    // Opens path (UTF-16); 0 on success, 0 without action when already open.
    int Open(const CVString& path);
    // sqlite3_close's result, or kNotOpen.
    int Close();
    bool IsOpen() const { return db_ != nullptr; }

    // Whether a table of that name exists; the name is bound, never spliced into SQL.
    bool TableExists(const CVString& name);
    int BeginTransaction();
    int CommitTransaction();
    int RollbackTransaction();
    // Whether a transaction is open (one that a failed COMMIT left open counts).
    bool InTransaction() const;
    // Runs statements that take no parameters (settings); rows they return are dropped.
    int Exec(const char* sql);
    // Prepares sql into statement (finalizing what it held); an empty text prepares
    // nothing and returns 0.
    int Prepare(const CVString& sql, CVStatement& statement);
    // Rows changed by the last finished INSERT, UPDATE or DELETE.
    int Changes() const;

    static constexpr int kNotOpen = 1001;
    static constexpr int kBusyWaitMs = 2000;

private:
    sqlite3* db_ = nullptr;
};

// One prepared statement. Bindings stay in place across executions.
class CVStatement {
public:
    CVStatement() = default;
    CVStatement(const CVStatement&) = delete;
    CVStatement& operator=(const CVStatement&) = delete;
    virtual ~CVStatement() { Finalize(); }

    bool IsPrepared() const { return stmt_ != nullptr; }
    // An empty text binds NULL.
    int BindText(int index, const CVString& text);
    // Null data binds NULL; the bytes are copied.
    int BindBlob(int index, const void* data, int length);
    // length units of text, or length bytes, bound without a copy: the caller keeps them
    // alive and unchanged until the binding is dropped, which Execute and HasRow do as
    // they return and a result set does when destroyed. None binds NULL.
    int BindTextInPlace(int index, const unsigned short* units, int length);
    int BindBlobInPlace(int index, const void* data, int length);
    int BindInt(int index, int value);
    // 1 when one step finishes the statement (it is reset then), else 0.
    int Execute();
    // Steps once. With a row: resets, attaches the statement to rows and returns the
    // reset's code (0); else resets and returns the step's code, attaching nothing.
    int Query(CVResultSet& rows);
    // Steps once and resets: 1 when the step gave a row, else 0 (for "is there such a
    // row", without a result set).
    int HasRow();
    // Attaches the statement to rows without stepping: the first Next reads the first
    // row (for reads that want at most one row, without stepping twice).
    void Select(CVResultSet& rows);
    // sqlite3_finalize's result, or kNothingPrepared.
    int Finalize();

    static constexpr int kNothingPrepared = 1002;

private:
    friend class CVDatabase;
    friend class CVResultSet;
    // Resets, and drops the bindings made in place so that none outlives its bytes.
    void Rewind();

    sqlite3_stmt* stmt_ = nullptr;
    bool boundInPlace_ = false;
};

// Reads the rows of a queried statement; resets it when destroyed.
class CVResultSet {
public:
    CVResultSet() = default;
    CVResultSet(const CVResultSet&) = delete;
    CVResultSet& operator=(const CVResultSet&) = delete;
    virtual ~CVResultSet();

    bool HasStatement() const { return statement_ != nullptr; }
    // 1 on a row; 0 at the end (the statement is reset) or on an error.
    int Next();
    // Counts every row, then resets, so the rows can be read again from the start.
    int GetRowCount();
    int GetInt(int column);
    int GetString(int column, CVString& out);
    // With a buffer and a column size of at most *length: copies it. Either way
    // *length becomes the column's size, so a call without buffer asks for the size.
    int GetBlob(int column, void* buffer, int* length);

private:
    friend class CVStatement;
    CVStatement* statement_ = nullptr;
};

}  // namespace _tavin_vi
