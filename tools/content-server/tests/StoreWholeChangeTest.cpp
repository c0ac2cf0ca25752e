// Calls that change several rows store them in one transaction: when a later write of the
// change fails, the earlier ones are undone and the call answers the store's failure; sent again
// once the store takes writes, the change is stored whole. The failure comes from a trigger the
// test adds to the database, standing in for whatever stops a change half-way (a full disk at
// the wrong page, an I/O error, a kill between two statements).
#include "StoredServer.h"

#include <stdlib.h>

#include <filesystem>
#include <optional>

namespace content_server::testing {
namespace whole_change {

class StoreWholeChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/store-whole-change-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        folder_ = pattern;
        server_.emplace(folder_ + "/store.sqlite");
        token_ = server_->tokenOf("zhangsan", kMd5Of123456);
    }
    void TearDown() override {
        server_.reset();
        std::filesystem::remove_all(folder_);
    }

    std::string dbPath() const { return folder_ + "/store.sqlite"; }
    // Runs SQL on the database beside the server, as another connection would.
    void onDatabase(const std::string& sql) const {
        sqlite3* db = nullptr;
        char* error = nullptr;
        EXPECT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // Every write of that kind (e.g. "INSERT ON comments") fails until allowed again.
    void refuse(const std::string& writes) const {
        onDatabase("CREATE TRIGGER refused BEFORE " + writes + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    void allow() const { onDatabase("DROP TRIGGER refused"); }

    Json call(int number, const Json& data) const { return server_->call(number, data, token_); }
    int64_t publishedComment() const {
        const int64_t cmid = call(954, {{"id", 205}, {"content", "评论"}}).value("cmid", int64_t{0});
        EXPECT_EQ(server_->review(cmid).value("status", -1), 0);
        return cmid;
    }
    // The comment's row in its resource's list; empty when it is not there.
    Json listed(int64_t cmid) const {
        const Json rows = call(953, {{"id", 205}, {"pageno", 1}, {"pagesize", 100}}).value("cmts", Json::array());
        for (const Json& row : rows)
            if (row.value("cmid", int64_t{0}) == cmid) return row;
        return Json::object();
    }

    std::string folder_;
    std::optional<StoredServer> server_;
    std::string token_;
};

TEST_F(StoreWholeChangeTest, APraiseIsKeptOnlyWithTheCountItAdds) {
    const int64_t cmid = publishedComment();
    refuse("UPDATE OF upnum ON comments");
    EXPECT_EQ(call(957, {{"cmid", cmid}, {"up", "1"}}), kStoreFailure);
    allow();
    // Not turned down as a repeat: the failed praise left nothing behind.
    EXPECT_EQ(call(957, {{"cmid", cmid}, {"up", "1"}}).value("status", -1), 0);
    EXPECT_EQ(listed(cmid).value("upnum", -1), 1);
}

TEST_F(StoreWholeChangeTest, ACommentIsDeletedOnlyWithItsPraise) {
    const int64_t cmid = publishedComment();
    ASSERT_EQ(call(957, {{"cmid", cmid}, {"up", "1"}}).value("status", -1), 0);
    refuse("DELETE ON comment_praise");
    EXPECT_EQ(call(956, {{"cmid", cmid}}), kStoreFailure);
    EXPECT_EQ(listed(cmid).value("upnum", -1), 1) << "a delete that failed took the comment";
    allow();
    EXPECT_EQ(call(956, {{"cmid", cmid}}).value("status", -1), 0);
    EXPECT_TRUE(listed(cmid).empty());
}

// A start whose seed fails leaves the store empty, so the next start seeds it whole (a store
// with users is never seeded again).
TEST_F(StoreWholeChangeTest, ASeedIsStoredWholeOrNotAtAll) {
    const std::vector<int64_t> seeded = rowCounts(dbPath());
    server_.reset();
    onDatabase("DELETE FROM tokens; DELETE FROM comments; DELETE FROM users");
    refuse("INSERT ON comments");
    std::string error;
    EXPECT_FALSE(ContentServer::start(StoredServer::optionsFor(dbPath()), error));
    EXPECT_NE(error.find("cannot store the seed"), std::string::npos) << error;
    allow();
    server_.emplace(dbPath());
    EXPECT_EQ(rowCounts(dbPath()), seeded);
}

}  // namespace whole_change
}  // namespace content_server::testing
