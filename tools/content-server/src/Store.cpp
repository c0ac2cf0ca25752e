/*
 * Implements the store over one SQLite connection, opened in full-mutex mode and guarded by a
 * recursive mutex that every public method takes. Each method builds short-lived Statement
 * objects, binds every value by position, and reads rows by column index. Changes spanning several
 * rows go through inTransaction, which joins a transaction already open (as whole() opens one)
 * instead of issuing a second BEGIN. A password is kept as the SHA-256 of a random hex salt
 * followed by the client's MD5 text. Tokens are 32 random hex characters, honoured only within a
 * window after their issue time.
 */
#include "Store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <ctime>

namespace content_server {

// A prepared statement that binds texts and integers by position and finalises itself.
class Store::Statement {
public:
    // When prepare fails, stmt_ stays null, ok() reports false, and step() and run() return false.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of
        // passwordHash may be destroyed before the statement is stepped.
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // step() is for queries and is true while a row is ready; run() is for writes and is true only
    // when the statement has finished.
    bool step() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    bool run() { return stmt_ && sqlite3_step(stmt_) == SQLITE_DONE; }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        // A NULL column gives an empty string; passing the byte count keeps any embedded NUL that
        // a C-string copy would cut.
        return bytes ? std::string(bytes, sqlite3_column_bytes(stmt_, column)) : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

namespace {

// Every table and index is created only if missing, so reopening an existing file keeps its data.
// The composite key of comment_praise is what lets praiseComment detect a repeat.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY, account TEXT NOT NULL UNIQUE, salt TEXT NOT NULL, pwd_hash TEXT NOT NULL,
  email TEXT NOT NULL, mobile TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
  token TEXT PRIMARY KEY, user_id INTEGER NOT NULL, issued INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS comments (
  cmid INTEGER PRIMARY KEY, resource_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  content TEXT NOT NULL, state INTEGER NOT NULL, audit_info TEXT NOT NULL, created INTEGER NOT NULL,
  upnum INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS comments_by_resource ON comments(resource_id);
CREATE TABLE IF NOT EXISTS comment_praise (
  cmid INTEGER NOT NULL, user_id INTEGER NOT NULL, PRIMARY KEY (cmid, user_id));
CREATE TABLE IF NOT EXISTS resource_praise (
  resource_id INTEGER PRIMARY KEY, count INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS feedback (
  id INTEGER PRIMARY KEY, content TEXT NOT NULL, contact TEXT NOT NULL, created INTEGER NOT NULL);
)";

// Lower-case hex, two characters per byte, high nibble first: byte 0xa5 gives "a5".
std::string hex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

// Allows at most 32 random bytes; a larger request or a failing RAND_bytes yields an empty string.
// Sixteen bytes give the 32-character salts and tokens.
std::string randomHex(size_t bytes) {
    unsigned char buffer[32];
    if (bytes > sizeof buffer || RAND_bytes(buffer, static_cast<int>(bytes)) != 1) return {};
    return hex(buffer, bytes);
}

// Hashes the salt text followed by the MD5 text, both as characters rather than raw bytes; a
// digest failure yields an empty string.
std::string passwordHash(const std::string& salt, const std::string& passwordMd5) {
    const std::string input = salt + passwordMd5;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    return hex(digest, size);
}

// CRYPTO_memcmp compares every byte whatever the position of the first difference; it takes a
// single length, so the sizes are checked first.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// Shifting the instant by eight hours and formatting it as UTC keeps the host's time zone out of
// it: 0 gives "1970-01-01 08:00".
std::string chinaTimeText(int64_t secondsSince1970) {
    const std::time_t shifted = static_cast<std::time_t>(secondsSince1970 + 8 * 3600);
    std::tm parts{};
    gmtime_r(&shifted, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

std::unique_ptr<Store> Store::open(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    // An empty path opens a private in-memory database that disappears when the store is closed.
    const std::string name = path.empty() ? ":memory:" : path;
    if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "cannot open database " + name + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed here;
        // closing a null handle does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    char* message = nullptr;
    // sqlite3_exec runs the schema's statements in order and stops at the first one that fails.
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = "cannot create the tables in " + name + ": " + (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<Store>(new Store(db));
}

Store::Store(sqlite3* db) : db_(db) {}

Store::~Store() { sqlite3_close(db_); }

// A failed count reads as false, the same as a store that already has users.
bool Store::isEmpty() {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT count(*) FROM users");
    return query.step() && query.integer(0) == 0;
}

// The caller must hold the mutex, and the SQL must select id, account, email and mobile in that
// order with one parameter. Only the first matching row is read.
std::optional<User> Store::userWhere(const char* sql, const std::string& value) {
    Statement query(db_, sql);
    query.bind(1, value);
    if (!query.step()) return std::nullopt;
    return User{query.integer(0), query.text(1), query.text(2), query.text(3)};
}

Registration Store::registerUser(const std::string& account, const std::string& passwordMd5, const std::string& email,
                                 const std::string& mobile, int64_t now) {
    std::lock_guard lock(mutex_);
    // A fresh salt for each registration, so two users with the same password store different
    // hashes.
    const std::string salt = randomHex(16);
    Statement insert(db_,
                     "INSERT OR IGNORE INTO users (account, salt, pwd_hash, email, mobile, created) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, account).bind(2, salt).bind(3, passwordHash(salt, passwordMd5)).bind(4, email);
    insert.bind(5, mobile).bind(6, now);
    // INSERT OR IGNORE turns a duplicate account into a successful statement that changes no rows;
    // that is how Taken is told apart from Failed.
    if (!insert.run()) return Registration::Failed;
    return sqlite3_changes(db_) == 0 ? Registration::Taken : Registration::Done;
}

std::optional<User> Store::checkPassword(const std::string& account, const std::string& passwordMd5) {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT id, account, email, mobile, salt, pwd_hash FROM users WHERE account = ?");
    query.bind(1, account);
    if (!query.step()) return std::nullopt;
    // The hash is recomputed with the stored salt; an unknown account and a wrong password both
    // give nullopt.
    if (!sameText(passwordHash(query.text(4), passwordMd5), query.text(5))) return std::nullopt;
    return User{query.integer(0), query.text(1), query.text(2), query.text(3)};
}

bool Store::setPassword(int64_t userId, const std::string& passwordMd5) {
    std::lock_guard lock(mutex_);
    // The salt is renewed with each change. Exactly one row must change, so an unknown userId
    // returns false.
    const std::string salt = randomHex(16);
    Statement update(db_, "UPDATE users SET salt = ?, pwd_hash = ? WHERE id = ?");
    update.bind(1, salt).bind(2, passwordHash(salt, passwordMd5)).bind(3, userId);
    return update.run() && sqlite3_changes(db_) == 1;
}

std::optional<User> Store::findUser(const std::string& account) {
    std::lock_guard lock(mutex_);
    return userWhere("SELECT id, account, email, mobile FROM users WHERE account = ?", account);
}

// Reuses the column list that userWhere expects; only whether a row exists matters.
bool Store::isEmailTaken(const std::string& email) {
    std::lock_guard lock(mutex_);
    return userWhere("SELECT id, account, email, mobile FROM users WHERE email = ?", email).has_value();
}

std::string Store::issueToken(int64_t userId, int64_t now) {
    std::lock_guard lock(mutex_);
    const std::string token = randomHex(16);
    Statement insert(db_, "INSERT INTO tokens (token, user_id, issued) VALUES (?, ?, ?)");
    insert.bind(1, token).bind(2, userId).bind(3, now);
    return insert.run() ? token : std::string();
}

std::optional<User> Store::userForToken(const std::string& token, int64_t now, int64_t lifetimeSeconds) {
    // Returns before taking the lock.
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    Statement query(db_,
                    "SELECT users.id, account, email, mobile FROM tokens JOIN users ON users.id = tokens.user_id "
                    "WHERE token = ? AND issued <= ? AND issued > ?");
    // The token is valid while issued lies in (now − lifetime, now]. With a lifetime of 3600 and
    // an issue time of 1000, it is accepted up to now = 4599 and refused at 4600. A token issued
    // after now is refused as well.
    query.bind(1, token).bind(2, now).bind(3, now - lifetimeSeconds);
    if (!query.step()) return std::nullopt;
    return User{query.integer(0), query.text(1), query.text(2), query.text(3)};
}

bool Store::addFeedback(const std::string& content, const std::string& contact, int64_t now) {
    std::lock_guard lock(mutex_);
    Statement insert(db_, "INSERT INTO feedback (content, contact, created) VALUES (?, ?, ?)");
    insert.bind(1, content).bind(2, contact).bind(3, now);
    return insert.run();
}

int64_t Store::addComment(int64_t resourceId, int64_t userId, const std::string& content, int64_t now, int state,
                          int64_t upnum, const std::string& auditInfo) {
    std::lock_guard lock(mutex_);
    Statement insert(db_,
                     "INSERT INTO comments (resource_id, user_id, content, state, audit_info, created, upnum) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, resourceId).bind(2, userId).bind(3, content).bind(4, int64_t{state}).bind(5, auditInfo);
    insert.bind(6, now).bind(7, upnum);
    // The rowid of the new row is its cmid, because cmid is the INTEGER PRIMARY KEY.
    return insert.run() ? sqlite3_last_insert_rowid(db_) : 0;
}

namespace {
// comments() and latestOwnComment() read the columns by these indexes. The trailing space lets a
// WHERE clause be appended directly.
const char* const kCommentColumns =
    "SELECT cmid, resource_id, account, content, comments.created, state, audit_info, upnum "
    "FROM comments JOIN users ON users.id = comments.user_id ";
}

std::vector<Comment> Store::comments(int64_t resourceId, int64_t viewerId, int offset, int limit, int64_t& total) {
    std::lock_guard lock(mutex_);
    // A viewer sees published rows plus their own rows in any state. The same clause drives both
    // the count and the page, so total matches what paging walks through.
    const char* const visible = "WHERE resource_id = ? AND (state = 1 OR user_id = ?) ";
    Statement count(db_, (std::string("SELECT count(*) FROM comments ") + visible).c_str());
    count.bind(1, resourceId).bind(2, viewerId);
    // total counts every visible row, not just this page; a failed count leaves 0.
    total = count.step() ? count.integer(0) : 0;

    // Offset and limit apply after the newest-first ordering: offset 20 with limit 20 gives rows
    // 21 to 40 by descending cmid.
    Statement query(db_, (std::string(kCommentColumns) + visible + "ORDER BY cmid DESC LIMIT ? OFFSET ?").c_str());
    query.bind(1, resourceId).bind(2, viewerId).bind(3, int64_t{limit}).bind(4, int64_t{offset});
    std::vector<Comment> rows;
    while (query.step()) {
        rows.push_back({query.integer(0), query.integer(1), query.text(2), query.text(3),
                        chinaTimeText(query.integer(4)), static_cast<int>(query.integer(5)), query.text(6),
                        query.integer(7)});
    }
    return rows;
}

// Matches any state and takes the newest by cmid, so the author also sees a comment under review
// or one that was refused.
std::optional<Comment> Store::latestOwnComment(int64_t resourceId, int64_t userId) {
    std::lock_guard lock(mutex_);
    Statement query(db_, (std::string(kCommentColumns) +
                          "WHERE resource_id = ? AND user_id = ? ORDER BY cmid DESC LIMIT 1")
                             .c_str());
    query.bind(1, resourceId).bind(2, userId);
    if (!query.step()) return std::nullopt;
    return Comment{query.integer(0), query.integer(1), query.text(2), query.text(3),
                   chinaTimeText(query.integer(4)), static_cast<int>(query.integer(5)), query.text(6),
                   query.integer(7)};
}

namespace {

// Runs under the caller's lock. Done here means the user owns the comment, which callers take as
// the go-ahead. A failed prepare, like an unknown cmid, reports Missing.
CommentChange ownership(sqlite3* db, int64_t cmid, int64_t userId) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT user_id FROM comments WHERE cmid = ?", -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, cmid);
    CommentChange result = CommentChange::Missing;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        result = sqlite3_column_int64(stmt, 0) == userId ? CommentChange::Done : CommentChange::NotOwner;
    sqlite3_finalize(stmt);
    return result;
}

}  // namespace

CommentChange Store::modifyComment(int64_t cmid, int64_t userId, const std::string& content) {
    std::lock_guard lock(mutex_);
    const CommentChange owner = ownership(db_, cmid, userId);
    if (owner != CommentChange::Done) return owner;
    // A changed comment goes back to review.
    Statement update(db_, "UPDATE comments SET content = ?, state = 0, audit_info = '' WHERE cmid = ?");
    update.bind(1, content).bind(2, cmid);
    return update.run() ? CommentChange::Done : CommentChange::Failed;
}

CommentChange Store::deleteComment(int64_t cmid, int64_t userId) {
    std::lock_guard lock(mutex_);
    const CommentChange owner = ownership(db_, cmid, userId);
    if (owner != CommentChange::Done) return owner;
    // The comment and its praise go together: no praise is left for a later comment of that cmid.
    const bool removed = inTransaction([&] {
        Statement remove(db_, "DELETE FROM comments WHERE cmid = ?");
        remove.bind(1, cmid);
        Statement praise(db_, "DELETE FROM comment_praise WHERE cmid = ?");
        praise.bind(1, cmid);
        // If either delete fails, inTransaction rolls both back.
        return remove.run() && praise.run();
    });
    return removed ? CommentChange::Done : CommentChange::Failed;
}

PraiseOutcome Store::praiseComment(int64_t cmid, int64_t userId) {
    std::lock_guard lock(mutex_);
    // Only published comments take praise; an unknown cmid and an unpublished one both report
    // Missing.
    Statement exists(db_, "SELECT 1 FROM comments WHERE cmid = ? AND state = 1");
    exists.bind(1, cmid);
    if (!exists.step()) return PraiseOutcome::Missing;
    // The praise and the count it adds to go together: a praise that did not count is never
    // refused as a repeat.
    PraiseOutcome outcome = PraiseOutcome::Done;
    const bool stored = inTransaction([&] {
        Statement insert(db_, "INSERT OR IGNORE INTO comment_praise (cmid, user_id) VALUES (?, ?)");
        insert.bind(1, cmid).bind(2, userId);
        if (!insert.run()) return false;
        // Zero changes means the (cmid, user_id) key already existed. The repeat commits as a
        // no-op and leaves upnum as it was.
        if (sqlite3_changes(db_) == 0) {
            outcome = PraiseOutcome::Repeated;
            return true;
        }
        Statement update(db_, "UPDATE comments SET upnum = upnum + 1 WHERE cmid = ?");
        update.bind(1, cmid);
        return update.run();
    });
    return stored ? outcome : PraiseOutcome::Failed;
}

// There is no owner check; state and auditInfo are written as given, and Missing means no row has
// that cmid.
CommentChange Store::reviewComment(int64_t cmid, int state, const std::string& auditInfo) {
    std::lock_guard lock(mutex_);
    Statement update(db_, "UPDATE comments SET state = ?, audit_info = ? WHERE cmid = ?");
    update.bind(1, int64_t{state}).bind(2, auditInfo).bind(3, cmid);
    if (!update.run()) return CommentChange::Failed;
    return sqlite3_changes(db_) == 1 ? CommentChange::Done : CommentChange::Missing;
}

bool Store::praiseResource(int64_t resourceId) {
    std::lock_guard lock(mutex_);
    // The first praise creates the row with count 1, and each later praise adds 1 through the ON
    // CONFLICT upsert.
    Statement upsert(db_,
                     "INSERT INTO resource_praise (resource_id, count) VALUES (?, 1) "
                     "ON CONFLICT(resource_id) DO UPDATE SET count = count + 1");
    upsert.bind(1, resourceId);
    return upsert.run();
}

int64_t Store::resourcePraise(int64_t resourceId) {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT count FROM resource_praise WHERE resource_id = ?");
    query.bind(1, resourceId);
    // A resource that has never been praised reads 0.
    return query.step() ? query.integer(0) : 0;
}

// Locks once; calls inside changes() relock the recursive mutex on the same thread, while other
// threads wait until the transaction ends.
bool Store::whole(const std::function<bool()>& changes) {
    std::lock_guard lock(mutex_);
    return inTransaction(changes);
}

bool Store::inTransaction(const std::function<bool()>& changes) {
    // Autocommit off means a transaction is already open, so the changes join it and the outer
    // call commits or rolls back.
    if (!sqlite3_get_autocommit(db_)) return changes();
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    // If changes() returns false, COMMIT is skipped and control falls through to the rollback.
    if (changes() && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    // A failed write or commit may have ended the transaction already (SQLite rolls back on a
    // full disk); one still open is rolled back here.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

}  // namespace content_server
