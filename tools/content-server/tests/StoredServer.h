// A content server on a database file of the test's, restarted on it as the test asks, and what
// the store holds read from the file itself.
#pragma once

#include "ServerFixture.h"

#include <sqlite3.h>

#include <vector>

namespace content_server::testing {

// What a call answers when the store could not write what it asked.
inline const Json kStoreFailure = {{"status", 2}, {"message", "服务器存储失败，请稍后再试"}};

class StoredServer {
public:
    explicit StoredServer(std::string dbPath) : dbPath_(std::move(dbPath)) { restart(); }

    void restart() {
        server_.reset();
        std::string error;
        server_ = ContentServer::start(optionsFor(dbPath_), error);
        EXPECT_TRUE(server_) << "no restart: " << error;
    }
    static ContentServerOptions optionsFor(const std::string& dbPath) {
        ContentServerOptions options = ContentServerOptions::forTests();
        options.dbPath = dbPath;
        options.now = [] { return int64_t{1402000000}; };   // tokens stay valid
        return options;
    }
    // An empty object when no server answers.
    Json call(int number, const Json& data, const std::string& token = kAnonymousToken) const {
        return objectOr(server_ ? postCall(server_->port(), number, data, token) : Json());
    }
    Json login(const std::string& account, const std::string& password) const {
        return call(990, {{"userName", account}, {"password", password}});
    }
    std::string tokenOf(const std::string& account, const std::string& password) const {
        return login(account, password).value("token", std::string());
    }
    // The control route a test uses to publish a comment.
    Json review(int64_t cmid) const {
        if (!server_) return Json::object();
        auto result = clientOf(server_->port())->Post("/__control/review", Json{{"cmid", cmid}, {"state", 1}}.dump(),
                                                      "application/json");
        return objectOr(result ? Json::parse(result->body, nullptr, false) : Json());
    }
    const std::string& dbPath() const { return dbPath_; }

private:
    static Json objectOr(Json reply) { return reply.is_object() ? reply : Json::object(); }

    std::string dbPath_;
    std::unique_ptr<ContentServer> server_;
};

// Rows of each table of the database file, in table order.
inline std::vector<int64_t> rowCounts(const std::string& dbPath) {
    std::vector<int64_t> counts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (const char* table : {"users", "comments", "comment_praise", "resource_praise", "feedback"}) {
            sqlite3_stmt* query = nullptr;
            sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &query, nullptr);
            counts.push_back(sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1);
            sqlite3_finalize(query);
        }
    }
    sqlite3_close(db);
    return counts;
}

}  // namespace content_server::testing
