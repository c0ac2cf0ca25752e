// Registration, login and tokens, comments with review and praise, against the running server.
#include "ServerFixture.h"

namespace content_server::testing {
namespace {

using AccountFlowTest = ServerTest;

// Operation 929 registers and 990 logs in. Registering the same account again answers 5, even with
// a different email.
TEST_F(AccountFlowTest, RegisterThenLoginGivesATokenThatCommentingNeeds) {
    const Json registered = call(929, {{"account", "小明"}, {"pwd", kMd5OfAbc}, {"email", "xm@example.com"},
                                       {"mobile", "13700000000"}});
    ASSERT_EQ(registered["status"], 0) << registered.dump();
    EXPECT_EQ(call(929, {{"account", "小明"}, {"pwd", kMd5OfAbc}, {"email", "x2@example.com"}})["status"], 5);

    // A wrong password must fail with a non-empty message; the exact status is left open.
    const Json refused = call(990, {{"userName", "小明"}, {"password", kMd5Of123456}});
    EXPECT_NE(refused["status"], 0);
    EXPECT_FALSE(refused["message"].get<std::string>().empty());

    const Json login = call(990, {{"userName", "小明"}, {"password", kMd5OfAbc}, {"sys_type", "16"},
                                  {"version", "1.0.0"}, {"login_flag", "1"}});
    ASSERT_EQ(login["status"], 0);
    EXPECT_EQ(login["user_name"], "小明");   // the app stores this reply as its user record
    const std::string token = login["token"];
    EXPECT_EQ(token.size(), 32u);
    // this-> is needed because the local Json named login hides the fixture's login method.
    EXPECT_NE(token, this->login("小明", kMd5OfAbc));   // every login issues a fresh token

    // The anonymous token reads no comments and writes none.
    EXPECT_EQ(call(953, {{"id", 202}, {"pageno", 1}, {"pagesize", "20"}})["status"], 1);
    // The call's default token and an explicit empty token are both refused with status 1.
    EXPECT_EQ(call(954, {{"id", 202}, {"content", "匿名"}})["status"], 1);
    EXPECT_EQ(call(954, {{"id", 202}, {"content", "匿名"}}, "")["status"], 1);

    const Json added = call(954, {{"id", 202}, {"content", "第一次评论"}}, token);
    ASSERT_EQ(added["status"], 0);
    const Json list = call(953, {{"id", 202}, {"pageno", 1}, {"pagesize", "20"}}, token);
    ASSERT_EQ(list["status"], 0);
    // mycmt is the viewer's latest comment on the resource, here the one just added, even though
    // it is not yet published.
    EXPECT_EQ(list["mycmt"]["cmid"], added["cmid"]);
    EXPECT_EQ(list["mycmt"]["state"], 0);   // awaiting review
    // The comment comes first because the list runs newest first.
    EXPECT_EQ(list["cmts"][0]["userName"], "小明");
    for (const char* key : {"cmid", "content", "userName", "time", "state", "upnum"})
        EXPECT_TRUE(list["cmts"][0].contains(key)) << key;
}

// The server's clock accepts the token 3599 seconds after login and refuses it one second later,
// matching the store's half-open window.
TEST_F(AccountFlowTest, TokensExpireOnTheServerClock) {
    const std::string token = login("zhangsan", kMd5Of123456);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(call(953, {{"id", 201}, {"pageno", 1}, {"pagesize", "20"}}, token)["status"], 0);
    advanceClock(3599);
    EXPECT_EQ(call(953, {{"id", 201}, {"pageno", 1}, {"pagesize", "20"}}, token)["status"], 0);
    advanceClock(1);
    EXPECT_EQ(call(953, {{"id", 201}, {"pageno", 1}, {"pagesize", "20"}}, token)["status"], 1);
}

TEST_F(AccountFlowTest, CommentsPageAndShowOwnUnpublishedOnesOnlyToTheirAuthor) {
    const std::string zhang = login("zhangsan", kMd5Of123456);
    const Json first = call(953, {{"id", 201}, {"pageno", 1}, {"pagesize", "20"}}, zhang);
    // Resource 201 shows zhangsan 21 comments: 20 on page one and 1 on page two, with nextpage
    // telling whether more follow.
    EXPECT_EQ(first["cmts"].size(), 20u);
    EXPECT_EQ(first["nextpage"], 1);
    // Numbers sent as strings must page the same way as numbers.
    const Json second = call(953, {{"id", "201"}, {"pageno", "2"}, {"pagesize", "20"}}, zhang);
    EXPECT_EQ(second["cmts"].size(), 1u);
    EXPECT_EQ(second["nextpage"], 0);
    // A viewer with no comment on the resource still gets a mycmt, whose cmid is 0.
    EXPECT_EQ(first["mycmt"]["cmid"], 0);   // no comment of his here

    // zhangsan's comment on 202 waits for review; on 204 it was refused with a reason.
    const Json own = call(953, {{"id", 202}, {"pageno", 1}, {"pagesize", "20"}}, zhang);
    // The author sees three rows, his own unpublished one among them; the reader below sees only
    // two.
    EXPECT_EQ(own["cmts"].size(), 3u);
    EXPECT_EQ(own["mycmt"]["state"], 0);
    const Json refused = call(953, {{"id", 204}, {"pageno", 1}, {"pagesize", "20"}}, zhang);
    EXPECT_EQ(refused["mycmt"]["state"], 2);
    EXPECT_FALSE(refused["mycmt"]["auditInfo"].get<std::string>().empty());

    ASSERT_EQ(call(929, {{"account", "reader"}, {"pwd", kMd5OfAbc}, {"email", "r@example.com"}})["status"], 0);
    const std::string reader = login("reader", kMd5OfAbc);
    EXPECT_EQ(call(953, {{"id", 202}, {"pageno", 1}, {"pagesize", "20"}}, reader)["cmts"].size(), 2u);
    // Review goes straight through the server object rather than a request; once published, the
    // comment shows to other readers.
    EXPECT_TRUE(server_->reviewComment(own["mycmt"]["cmid"], 1, ""));
    EXPECT_EQ(call(953, {{"id", 202}, {"pageno", 1}, {"pagesize", "20"}}, reader)["cmts"].size(), 3u);
}

TEST_F(AccountFlowTest, OnlyTheAuthorChangesOrDeletesAComment) {
    const std::string zhang = login("zhangsan", kMd5Of123456);
    ASSERT_EQ(call(929, {{"account", "reader"}, {"pwd", kMd5OfAbc}, {"email", "r@example.com"}})["status"], 0);
    const std::string reader = login("reader", kMd5OfAbc);
    const int64_t cmid = call(954, {{"id", 203}, {"content", "原文"}}, zhang)["cmid"];
    ASSERT_GT(cmid, 0);
    ASSERT_TRUE(server_->reviewComment(cmid, 1, ""));

    // A user who is not the author gets 3 for both change and delete, while an anonymous token
    // gets 1.
    EXPECT_EQ(call(955, {{"cmid", cmid}, {"content", "篡改"}}, reader)["status"], 3);
    EXPECT_EQ(call(956, {{"cmid", cmid}}, reader)["status"], 3);
    EXPECT_EQ(call(955, {{"cmid", cmid}, {"content", "改后"}}, kAnonymousToken)["status"], 1);
    EXPECT_EQ(call(955, {{"cmid", cmid}, {"content", "改后"}}, zhang)["status"], 0);
    const Json mine = call(953, {{"id", 203}, {"pageno", 1}, {"pagesize", "20"}}, zhang)["mycmt"];
    EXPECT_EQ(mine["content"], "改后");
    EXPECT_EQ(mine["state"], 0);   // a changed comment goes back to review
    EXPECT_EQ(call(956, {{"cmid", cmid}}, zhang)["status"], 0);
    // A second delete finds nothing and answers 2.
    EXPECT_EQ(call(956, {{"cmid", cmid}}, zhang)["status"], 2);
    EXPECT_EQ(call(953, {{"id", 203}, {"pageno", 1}, {"pagesize", "20"}}, zhang)["mycmt"]["cmid"], 0);
}

TEST_F(AccountFlowTest, ACommentIsPraisedOncePerUser) {
    const std::string zhang = login("zhangsan", kMd5Of123456);
    const Json before = call(953, {{"id", 202}, {"pageno", 1}, {"pagesize", "20"}}, zhang)["cmts"];
    const Json* published = nullptr;
    // Keeps the last published row, since only published comments accept praise.
    for (const Json& row : before)
        if (row["state"] == 1) published = &row;
    ASSERT_NE(published, nullptr);
    const int64_t cmid = (*published)["cmid"];
    const int64_t upnum = (*published)["upnum"];

    EXPECT_EQ(call(957, {{"cmid", cmid}, {"up", "1"}}, kAnonymousToken)["status"], 1);
    EXPECT_EQ(call(957, {{"cmid", cmid}, {"up", "1"}}, zhang)["status"], 0);
    const Json again = call(957, {{"cmid", cmid}, {"up", "1"}}, zhang);
    // A repeat answers 16 with its message and leaves upnum exactly one above where it started.
    EXPECT_EQ(again["status"], 16);
    EXPECT_EQ(again["message"], "不能重复点赞");
    for (const Json& row : listOf(call(953, {{"id", 202}, {"pageno", 1}, {"pagesize", "20"}}, zhang), "cmts")) {
        if (row["cmid"] == cmid) {
            EXPECT_EQ(row["upnum"], upnum + 1);
        }
    }
    // An unknown cmid answers 2.
    EXPECT_EQ(call(957, {{"cmid", 999999}, {"up", "1"}}, zhang)["status"], 2);
}

TEST_F(AccountFlowTest, PasswordChangeAndRecovery) {
    const std::string token = login("zhangsan", kMd5Of123456);
    // Operation 923 changes the password. A wrong old password gives 2, and afterwards only the
    // new password logs in.
    EXPECT_EQ(call(923, {{"old_pwd", kMd5OfAbc}, {"new_pwd", kMd5OfAbc}}, token)["status"], 2);
    EXPECT_EQ(call(923, {{"old_pwd", kMd5Of123456}, {"new_pwd", kMd5OfAbc}}, kAnonymousToken)["status"], 1);
    EXPECT_EQ(call(923, {{"old_pwd", kMd5Of123456}, {"new_pwd", kMd5OfAbc}}, token)["status"], 0);
    EXPECT_TRUE(login("zhangsan", kMd5Of123456).empty());
    EXPECT_FALSE(login("zhangsan", kMd5OfAbc).empty());

    // Recovery names the ways to reach the account, masked: never the full address or number.
    const Json found = call(924, {{"account", "zhangsan"}});
    ASSERT_EQ(found["status"], 0);
    EXPECT_EQ(found["email"], "zh******@example.com");
    EXPECT_EQ(found["mobile"], "138****5678");
    EXPECT_NE(call(924, {{"account", "nobody"}})["status"], 0);

    // Operation 983 checks an email: 5 when it is taken, 2 when it is malformed, 0 when it is
    // free.
    EXPECT_EQ(call(983, {{"email", "zhangsan@example.com"}})["status"], 5);
    EXPECT_EQ(call(983, {{"email", "not-an-address"}})["status"], 2);
    EXPECT_EQ(call(983, {{"email", "fresh@example.com"}})["status"], 0);
}

TEST_F(AccountFlowTest, RegistrationRefusesWhatItCannotStore) {
    struct Case {
        Json data;
        int status;
    };
    // Every case answers 2 except the account full of quotes and SQL, which must be stored as
    // plain text.
    const Case cases[] = {
        {{{"account", ""}, {"pwd", kMd5OfAbc}, {"email", "a@example.com"}}, 2},
        {{{"account", "a"}, {"pwd", "abc"}, {"email", "a@example.com"}}, 2},   // a password in the clear
        {{{"account", "a"}, {"pwd", kMd5OfAbc}, {"email", ""}}, 2},
        {{{"account", "o'brien\"; DROP TABLE users;--"}, {"pwd", kMd5OfAbc}, {"email", "o@example.com"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.dump());
        EXPECT_EQ(call(929, c.data)["status"], c.status);
    }
    // Logging in with that account, and then with a seeded one, shows the text was stored
    // literally and the users table is intact.
    EXPECT_FALSE(login("o'brien\"; DROP TABLE users;--", kMd5OfAbc).empty());
    EXPECT_FALSE(login("zhangsan", kMd5Of123456).empty());
}

TEST_F(AccountFlowTest, FeedbackNeedsContent) {
    // Contact may be empty, but content that is empty or only whitespace is refused with 2.
    EXPECT_EQ(call(928, {{"content", "界面很好"}, {"contact", ""}})["status"], 0);
    EXPECT_EQ(call(928, {{"content", ""}, {"contact", "x"}})["status"], 2);
    EXPECT_EQ(call(928, {{"content", " \n\t "}, {"contact", "x"}})["status"], 2);
}

}  // namespace
}  // namespace content_server::testing
