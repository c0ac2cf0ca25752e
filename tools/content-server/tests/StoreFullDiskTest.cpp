// The server's own store (--db) on a full disk, a small file system of the test's own filled up:
// each call that writes answers success only for what it stored, answers the store's failure
// (no other reason) for what it could not store and keeps nothing of it, and stores it when the
// client sends the call again once there is room. What it said it stored is there after a
// restart. A start on a full disk seeds the store whole or not at all.
#include "StoredServer.h"

#include <sqlite3.h>

#include <testkit/FullDiskRounds.h>
#include <testkit/SmallDisk.h>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace content_server::testing {
namespace full_disk {

// Round 0, then two rounds for each of the rooms fullDiskFaults tries.
constexpr int kRounds = 7;
constexpr int64_t kResource = 205;   // a resource no seed user has commented on

std::string textOf(int round, size_t length = 2048) {
    std::string text = "round " + std::to_string(round) + " ";
    text.resize(length, char('a' + round));
    return text;
}

int roundOf(const std::string& text) {
    for (int round = 0; round < kRounds; ++round)
        if (text == textOf(round)) return round;
    return testkit::FullDiskWriter::kTorn;
}

// A password as the app sends one: 32 hexadecimal digits (the server does not ask that they be
// an MD5 of anything).
std::string passwordOf(int round) { return std::string(31, 'a') + char('0' + round); }

// A call that writes, sent as the app sends it, and sent again once there is room when it
// failed (the user tries again). It stored the round only when it answered status 0; any other
// answer must be the store's failure, as a full disk is no other reason.
class CallWriter : public testkit::FullDiskWriter {
public:
    explicit CallWriter(StoredServer& server) : server_(server) {}
    bool write(int round) final {
        lastRound_ = round;
        lastSaid_ = send(round);
        return lastSaid_;
    }
    bool retry(int round) final { return (lastRound_ == round && lastSaid_) || write(round); }

    std::vector<std::string> wrongAnswers;

protected:
    virtual bool send(int round) = 0;

    bool said(const Json& reply, int round) {
        if (reply.value("status", -1) == 0) return true;
        if (reply != kStoreFailure)
            wrongAnswers.push_back("round " + std::to_string(round) + " was answered " + reply.dump());
        return false;
    }

    StoredServer& server_;

private:
    int lastRound_ = -1;
    bool lastSaid_ = false;
};

class RegisterWriter : public CallWriter {
public:
    using CallWriter::CallWriter;
    bool send(int round) override {
        const std::string account = "store-" + std::to_string(round);
        return said(server_.call(929, {{"account", account}, {"pwd", passwordOf(round)},
                                       {"email", account + "@example.com"}, {"mobile", "13700000000"}}),
                    round);
    }
    // Rounds only add accounts: the last one there (password recovery finds it).
    int stored() override {
        server_.restart();
        for (int round = kRounds - 1; round >= 0; --round) {
            const Json found = server_.call(924, {{"account", "store-" + std::to_string(round)}});
            if (found.value("status", -1) == 0) return round;
        }
        return kNothing;
    }
};

class PasswordWriter : public CallWriter {
public:
    explicit PasswordWriter(StoredServer& server)
        : CallWriter(server), token_(server.tokenOf("zhangsan", kMd5Of123456)) {}
    bool send(int round) override {
        const Json changed = server_.call(923, {{"old_pwd", current_}, {"new_pwd", passwordOf(round)}}, token_);
        const bool stored = said(changed, round);
        if (stored) current_ = passwordOf(round);
        return stored;
    }
    // The one password login does not turn down as wrong (on a full disk it may fail to keep a
    // token: that is no answer about the password).
    int stored() override {
        server_.restart();
        std::vector<int> taken;
        const auto accepts = [&](const std::string& password) {
            return server_.login("zhangsan", password).value("message", std::string()) != "用户名或密码错误";
        };
        if (accepts(kMd5Of123456)) taken.push_back(kNothing);
        for (int round = 0; round < kRounds; ++round)
            if (accepts(passwordOf(round))) taken.push_back(round);
        return taken.size() == 1 ? taken.front() : kTorn;
    }

private:
    std::string token_;
    std::string current_ = kMd5Of123456;
};

// No call reads feedback back: the newest row of the database file.
class FeedbackWriter : public CallWriter {
public:
    using CallWriter::CallWriter;
    bool send(int round) override {
        return said(server_.call(928, {{"content", textOf(round)}, {"contact", std::to_string(round)}}), round);
    }
    int stored() override {
        server_.restart();
        sqlite3* db = nullptr;
        int round = kTorn;
        if (sqlite3_open_v2(server_.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* query = nullptr;
            sqlite3_prepare_v2(db, "SELECT content FROM feedback ORDER BY id DESC LIMIT 1", -1, &query, nullptr);
            const int step = sqlite3_step(query);
            if (step == SQLITE_DONE) round = kNothing;
            if (step == SQLITE_ROW) round = roundOf(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
            sqlite3_finalize(query);
        }
        sqlite3_close(db);
        return round;
    }
};

// Calls on zhangsan's comments of one resource, read back from the comment list.
class CommentWriter : public CallWriter {
public:
    explicit CommentWriter(StoredServer& server)
        : CallWriter(server), token_(server.tokenOf("zhangsan", kMd5Of123456)) {}

protected:
    Json add(const std::string& content) const {
        return server_.call(954, {{"id", kResource}, {"content", content}}, token_);
    }
    Json list() {
        server_.restart();
        return server_.call(953, {{"id", kResource}, {"pageno", 1}, {"pagesize", 100}}, token_);
    }
    // The round of the newest own comment.
    int newestOwn() {
        const Json mine = list().value("mycmt", Json());
        if (!mine.is_object()) return kTorn;
        const std::string content = mine.value("content", std::string());
        return mine.value("cmid", 0) == 0 || content == "before" ? kNothing : roundOf(content);
    }

    std::string token_;
};

class AddCommentWriter : public CommentWriter {
public:
    using CommentWriter::CommentWriter;
    bool send(int round) override { return said(add(textOf(round)), round); }
    int stored() override { return newestOwn(); }
};

class ModifyCommentWriter : public CommentWriter {
public:
    explicit ModifyCommentWriter(StoredServer& server) : CommentWriter(server), cmid_(add("before").value("cmid", 0)) {}
    bool send(int round) override {
        return said(server_.call(955, {{"cmid", cmid_}, {"content", textOf(round)}}, token_), round);
    }
    int stored() override { return newestOwn(); }

private:
    int64_t cmid_;
};

// One comment for each round, made while there is room; round N acts on the Nth. What is
// stored is the last round whose comment shows the act.
class EachCommentWriter : public CommentWriter {
public:
    explicit EachCommentWriter(StoredServer& server, bool published) : CommentWriter(server) {
        for (int round = 0; round < kRounds; ++round) {
            cmids_.push_back(add(textOf(round)).value("cmid", int64_t{0}));
            if (published) server.review(cmids_.back());
        }
    }
    int stored() override {
        std::vector<const Json*> rows(kRounds, nullptr);
        const Json comments = list().value("cmts", Json::array());
        for (const Json& row : comments) {
            const int round = roundOf(row.value("content", std::string()));
            if (round >= 0) rows[size_t(round)] = &row;
        }
        int last = kNothing;
        for (int round = 0; round < kRounds; ++round) {
            const int shown = shows(rows[size_t(round)]);
            if (shown < 0) return kTorn;
            if (shown > 0) last = round;
        }
        return last;
    }

protected:
    // 1 when the row (null: gone) shows the act, 0 when not, -1 when it shows it torn.
    virtual int shows(const Json* row) const = 0;

    std::vector<int64_t> cmids_;
};

class DeleteCommentWriter : public EachCommentWriter {
public:
    explicit DeleteCommentWriter(StoredServer& server) : EachCommentWriter(server, false) {}
    bool send(int round) override { return said(server_.call(956, {{"cmid", cmids_[size_t(round)]}}, token_), round); }

private:
    int shows(const Json* row) const override { return row ? 0 : 1; }
};

class PraiseCommentWriter : public EachCommentWriter {
public:
    explicit PraiseCommentWriter(StoredServer& server) : EachCommentWriter(server, true) {}
    bool send(int round) override {
        return said(server_.call(957, {{"cmid", cmids_[size_t(round)]}, {"up", "1"}}, token_), round);
    }

private:
    int shows(const Json* row) const override {
        const int64_t upnum = row ? row->value("upnum", int64_t{-1}) : -1;
        return upnum == 0 || upnum == 1 ? int(upnum) : -1;
    }
};

class ReviewWriter : public EachCommentWriter {
public:
    explicit ReviewWriter(StoredServer& server) : EachCommentWriter(server, false) {}
    bool send(int round) override { return said(server_.review(cmids_[size_t(round)]), round); }

private:
    int shows(const Json* row) const override { return row ? int(row->value("state", 0) == 1) : -1; }
};

// Round N praises the Nth resource of a column; the list shows each one's count.
class PraiseResourceWriter : public CallWriter {
public:
    explicit PraiseResourceWriter(StoredServer& server) : CallWriter(server), before_(counts()) {}
    bool send(int round) override {
        const auto resource = std::next(before_.begin(), round);
        return said(server_.call(981, {{"id", resource->first}}), round);
    }
    int stored() override {
        server_.restart();
        const std::map<int64_t, int64_t> now = counts();
        if (now.size() != before_.size()) return kTorn;
        int last = kNothing, round = 0;
        for (auto before = before_.cbegin(), after = now.cbegin(); round < kRounds; ++before, ++after, ++round) {
            const int64_t added = after->second - before->second;
            if (added < 0 || added > 1) return kTorn;
            if (added == 1) last = round;
        }
        return last;
    }

private:
    std::map<int64_t, int64_t> counts() const {
        std::map<int64_t, int64_t> up;
        const Json column = server_.call(980, {{"columnid", 2}, {"pageNo", 1}, {"pageSize", 100}});
        const Json rows = column.value("resource", Json::array());
        for (const Json& row : rows) up[row.value("id", int64_t{0})] = row.value("up", int64_t{0});
        return up;
    }

    std::map<int64_t, int64_t> before_;
};

struct WriterCase {
    const char* name;
    std::function<std::unique_ptr<CallWriter>(StoredServer&)> make;
};

void PrintTo(const WriterCase& writer, std::ostream* out) { *out << writer.name; }

template <class Writer>
WriterCase writerCase(const char* name) {
    return {name, [](StoredServer& server) { return std::make_unique<Writer>(server); }};
}

template <class Base>
class OnSmallDisk : public Base {
protected:
    void SetUp() override {
        if (!disk_.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk_.whyNot();
    }
    testkit::SmallDisk disk_;
};

using StoreFullDiskTest = OnSmallDisk<::testing::TestWithParam<WriterCase>>;
using SeedFullDiskTest = OnSmallDisk<::testing::Test>;

INSTANTIATE_TEST_SUITE_P(Calls, StoreFullDiskTest,
                         ::testing::Values(writerCase<RegisterWriter>("Register"),
                                           writerCase<PasswordWriter>("ChangePassword"),
                                           writerCase<FeedbackWriter>("Feedback"),
                                           writerCase<AddCommentWriter>("AddComment"),
                                           writerCase<ModifyCommentWriter>("ModifyComment"),
                                           writerCase<DeleteCommentWriter>("DeleteComment"),
                                           writerCase<PraiseCommentWriter>("PraiseComment"),
                                           writerCase<ReviewWriter>("ReviewComment"),
                                           writerCase<PraiseResourceWriter>("PraiseResource")),
                         [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

TEST_P(StoreFullDiskTest, AnswersSuccessOnlyForWhatItStoredAndStoresItOnceThereIsRoom) {
    StoredServer server(disk_.path() + "/store.sqlite");
    const std::unique_ptr<CallWriter> writer = GetParam().make(server);
    for (const std::string& fault : testkit::fullDiskFaults(disk_, *writer)) ADD_FAILURE() << fault;
    for (const std::string& answer : writer->wrongAnswers) ADD_FAILURE() << answer;
}

// The first start on a new database stores the data set's users and comments. On a full disk
// it fails, saying the store could not take them (not that the data set is wrong), and leaves
// no part of them for the next start to keep: that one, with room, seeds the store whole.
TEST_F(SeedFullDiskTest, AStartSeedsTheStoreWholeOrNotAtAll) {
    const std::string reference = disk_.path() + "/reference.sqlite";
    { const StoredServer first(reference); }
    const std::vector<int64_t> seeded = rowCounts(reference);
    ASSERT_GT(seeded.at(1), 0);
    for (size_t room = 0; room <= 64 << 10; room += 4 << 10) {
        SCOPED_TRACE(std::to_string(room >> 10) + " KB left");
        const std::string db = disk_.path() + "/seeded.sqlite";
        ASSERT_TRUE(disk_.fill(room));
        std::string error;
        if (!ContentServer::start(StoredServer::optionsFor(db), error)) {
            EXPECT_EQ(error.find("do not fit"), std::string::npos) << error;
        }
        disk_.release();
        { const StoredServer again(db); }
        EXPECT_EQ(rowCounts(db), seeded);
        std::remove(db.c_str());
    }
}

}  // namespace full_disk
}  // namespace content_server::testing
