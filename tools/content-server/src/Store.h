// Accounts, tokens, comments, praise and feedback, kept in SQLite (bound parameters only).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace content_server {

struct User {
    int64_t id = 0;
    std::string account;
    std::string email;
    std::string mobile;
};

struct Comment {
    int64_t cmid = 0;
    int64_t resourceId = 0;
    std::string userName;
    std::string content;
    std::string time;        // "yyyy-MM-dd HH:mm", China time
    int state = 0;           // 0 waiting for review, 1 published, 2 refused
    std::string auditInfo;
    int64_t upnum = 0;
};

// Failed, in each: the store could not write the change (a full disk); nothing of it is kept.
enum class Registration { Done, Taken, Failed };
enum class CommentChange { Done, Missing, NotOwner, Failed };
enum class PraiseOutcome { Done, Missing, Repeated, Failed };

// One SQLite connection behind a mutex; every method is thread-safe. Passwords arrive as the
// client's MD5 text and are kept only as a salted SHA-256 of it. Every write says whether it
// was stored, and stores the whole of a change or none of it.
class Store {
public:
    static std::unique_ptr<Store> open(const std::string& path, std::string& error);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool isEmpty();   // no user yet: the data set's seed is loaded

    Registration registerUser(const std::string& account, const std::string& passwordMd5, const std::string& email,
                              const std::string& mobile, int64_t now);
    std::optional<User> checkPassword(const std::string& account, const std::string& passwordMd5);
    bool setPassword(int64_t userId, const std::string& passwordMd5);
    std::optional<User> findUser(const std::string& account);
    bool isEmailTaken(const std::string& email);

    // Empty when it could not be stored.
    std::string issueToken(int64_t userId, int64_t now);
    std::optional<User> userForToken(const std::string& token, int64_t now, int64_t lifetimeSeconds);

    bool addFeedback(const std::string& content, const std::string& contact, int64_t now);

    // The new comment's cmid, 0 when it could not be stored.
    int64_t addComment(int64_t resourceId, int64_t userId, const std::string& content, int64_t now,
                       int state = 0, int64_t upnum = 0, const std::string& auditInfo = {});
    // Published comments of the resource plus the viewer's own, newest first.
    std::vector<Comment> comments(int64_t resourceId, int64_t viewerId, int offset, int limit, int64_t& total);
    std::optional<Comment> latestOwnComment(int64_t resourceId, int64_t userId);
    CommentChange modifyComment(int64_t cmid, int64_t userId, const std::string& content);
    CommentChange deleteComment(int64_t cmid, int64_t userId);
    PraiseOutcome praiseComment(int64_t cmid, int64_t userId);
    CommentChange reviewComment(int64_t cmid, int state, const std::string& auditInfo);

    bool praiseResource(int64_t resourceId);
    int64_t resourcePraise(int64_t resourceId);

    // Runs the changes (calls of this store) as one transaction: every one stored, or none
    // when changes() says false or the commit fails. Other threads wait meanwhile.
    bool whole(const std::function<bool()>& changes);

private:
    explicit Store(sqlite3* db);
    class Statement;
    std::optional<User> userWhere(const char* sql, const std::string& value);
    // whole() with the mutex held; inside a transaction already, the outer one decides.
    bool inTransaction(const std::function<bool()>& changes);

    std::recursive_mutex mutex_;   // recursive: whole() runs the store's own calls
    sqlite3* db_;
};

// "yyyy-MM-dd HH:mm" of a time in China (UTC+8, no daylight saving).
std::string chinaTimeText(int64_t secondsSince1970);

}  // namespace content_server
