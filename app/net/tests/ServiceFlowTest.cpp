// Log-in, comments, praise and registration as the screens drive them, against the stand-in.
#if __has_include(<content_server/ContentServer.h>)

#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "net/codec/Hashes.h"
#include "net/service/AccountServices.h"
#include "net/service/CommentServices.h"
#include "net/service/ResourceServices.h"

namespace {

using foundation::Value;
using namespace net;
using servicetest::Caller;

class ServiceFlow : public servicetest::ServiceTest {
protected:
    // Sends one call and gives its reply; a null value when it failed.
    Value replyTo(const std::function<void(const std::shared_ptr<Caller>&)>& send) {
        // A fresh caller per call means replies[0] can only be this call's reply, never one left
        // over from an earlier call.
        auto caller = newCaller();
        send(caller);
        // waitFor is false on timeout, and a requestFail counts as heard while leaving replies
        // empty, so both cases give the null Value.
        if (!waitFor(*caller) || caller->replies.empty()) return Value();
        return caller->replies[0];
    }

    // What the login screen does: call 990 with the password's MD5, then keep the session.
    Value logIn(const std::string& name, const std::string& password) {
        const Value reply = replyTo([&](auto c) {
            LoginNetWorkService::sharedLoginNetWorkService().requestLogin(
                &Caller::finish, c,
                Value::dictionary({{"userName", name}, {"password", md5(password)}, {"sys_type", "16"},
                                   {"version", "1.0.0"}, {"login_flag", "1"}}));
        });
        // Only an accepted login touches the session, so a refused one leaves the token and user
        // info as they were. In this fixture, setClock and setUserDefaults from SetUp route these
        // writes to the test's own store and virtual clock.
        if (reply["status"].intValue() == 0) {
            CommUtils::setUsertoken(reply["token"].string());
            CommUtils::setuserInfo(reply);
        }
        return reply;
    }

    // Asks for the first page of up to 20 comments on a resource. Going by the tests, mycmt holds
    // the logged-in user's own comment and cmts holds the listed comments.
    Value commentPage(int resourceId) {
        return replyTo([&](auto c) {
            CommentNetWorkService::sharedCommentNetWorkService().requestList(
                &Caller::finish, c, Value::dictionary({{"id", resourceId}, {"pageno", 1}, {"pagesize", "20"}}));
        });
    }
};

// The refused attempt runs first, while no session exists yet, so the empty user info afterwards
// shows that a refusal stores nothing.
TEST_F(ServiceFlow, LoginKeepsTheSessionAndAWrongPasswordIsRefused) {
    const Value refused = logIn("zhangsan", "wrong");
    EXPECT_NE(refused["status"].intValue(), 0);
    EXPECT_FALSE(refused["message"].string().empty());
    EXPECT_FALSE(CommUtils::getUserInfo());

    const Value accepted = logIn("zhangsan", "123456");
    ASSERT_EQ(accepted["status"].intValue(), 0) << accepted.description();
    EXPECT_EQ(CommUtils::getUsertoken(), accepted["token"].string());
    ASSERT_TRUE(CommUtils::getUserInfo());
    EXPECT_FALSE((*CommUtils::getUserInfo())["user_name"].string().empty());
    EXPECT_EQ(lastCall().token, ContentServerSettings::defaultToken()) << "the login itself went out anonymous";
}

TEST_F(ServiceFlow, CommentTextSurvivesTheRoundTripAndNeedsAFreshLogin) {
    ASSERT_EQ(logIn("zhangsan", "123456")["status"].intValue(), 0);
    // The text mixes non-ASCII characters with #, +, =, &, % and double quotes. These characters
    // carry meaning in a query string or in JSON, so an exact read-back shows that each layer
    // escaped them.
    const std::string text = "好课！#1 a+b=c & 100% \"真的\"";
    const Value added = replyTo([&](auto c) {
        AddCommentNetWorkService::sharedAddCommentNetWorkService().requestComment(
            &Caller::finish, c, Value::dictionary({{"id", 201}, {"content", text}}));
    });
    ASSERT_EQ(added["status"].intValue(), 0) << added.description();
    // Checks what the server received, before any reply is read, so a loss on the way out is not
    // confused with one on the way back.
    EXPECT_EQ(parsed(lastCall().json)["content"].string(), text);

    const Value page = commentPage(201);
    ASSERT_EQ(page["status"].intValue(), 0);
    EXPECT_EQ(page["mycmt"]["content"].string(), text);
    // The same cmid shows that the page reports the comment just added, not another of the user's
    // comments.
    EXPECT_EQ(page["mycmt"]["cmid"].intValue(), added["cmid"].intValue());

    const Value edited = replyTo([&](auto c) {
        ModifyCommentNetworkService::sharedModifyCommentNetworkService().requestModifyComment(
            &Caller::finish, c, Value::dictionary({{"cmid", added["cmid"].intValue()}, {"content", "改过 #2"}}));
    });
    EXPECT_EQ(edited["status"].intValue(), 0);
    EXPECT_EQ(commentPage(201)["mycmt"]["content"].string(), "改过 #2");

    const Value deleted = replyTo([&](auto c) {
        DeleteCommentNetWorkService::sharedDeleteCommentNetWorkService().requestDeleteComment(
            &Caller::finish, c, Value::dictionary({{"cmid", added["cmid"].intValue()}}));
    });
    EXPECT_EQ(deleted["status"].intValue(), 0);
    EXPECT_LT(commentPage(201)["mycmt"]["cmid"].intValue(), 1) << "no comment of the user's is left";

    // After 300 s the client sends the default token, and the server asks for a login again.
    sessionClock_.advance(300);
    // Only sessionClock_ moves here and serverTime_ stays put, so status 1 comes from the client
    // falling back to the default token, not from any expiry on the server.
    EXPECT_EQ(commentPage(201)["status"].intValue(), 1);
}

// A call's data travels in its query: a comment of 2,000 Chinese characters makes a request line
// of about 18 KB, which the server must route like any other, not answer 404.
TEST_F(ServiceFlow, ALongCommentTravelsInTheQueryAndReadsBack) {
    ASSERT_EQ(logIn("zhangsan", "123456")["status"].intValue(), 0);
    std::string text;
    // This builds 2000 characters of 3 UTF-8 bytes each, which is 6000 bytes. Percent-encoding
    // turns each byte into 3 characters, giving 18000 characters in the query.
    for (int k = 0; k < 2000; ++k) text += k % 2 ? "习" : "学";
    const Value added = replyTo([&](auto c) {
        AddCommentNetWorkService::sharedAddCommentNetWorkService().requestComment(
            &Caller::finish, c, Value::dictionary({{"id", 202}, {"content", text}}));
    });
    ASSERT_EQ(added["status"].intValue(), 0) << added.description();
    // The target also holds the path and the other fields, so it must be strictly longer than the
    // 18000 characters of the content alone.
    EXPECT_GT(lastCall().target.size(), 18000u);
    // EXPECT_TRUE on == keeps the two 6000-byte strings out of the failure message.
    EXPECT_TRUE(commentPage(202)["mycmt"]["content"].string() == text);
}

TEST_F(ServiceFlow, PraiseCountsUpAndACommentIsPraisedOnce) {
    // The resource is praised without any login. The second praise raises the count by one, so
    // praise of a resource is not limited to one per caller.
    const Value first = replyTo([](auto c) {
        PraiseNetWorkService::sharedPraiseNetWorkService().requestPraise(&Caller::finish, c, 101);
    });
    ASSERT_EQ(first["status"].intValue(), 0) << first.description();
    const Value second = replyTo([](auto c) {
        PraiseNetWorkService::sharedPraiseNetWorkService().requestPraise(&Caller::finish, c, 101);
    });
    EXPECT_EQ(second["up"].intValue(), first["up"].intValue() + 1);

    // Praising a comment happens under a session, and the content server's comment page 201 has to
    // list at least one comment to praise.
    ASSERT_EQ(logIn("zhangsan", "123456")["status"].intValue(), 0);
    const Value page = commentPage(201);
    ASSERT_FALSE(page["cmts"].items().empty()) << page.description();
    const int cmid = page["cmts"].items().front()["cmid"].intValue();
    // Both calls send the identical request, so the only difference between them is which one
    // comes first.
    const auto praiseComment = [&] {
        return replyTo([&](auto c) {
            PraiseCommentNetWorkService::sharedPraiseCommentNetWorkService().requestPraiseComment(
                &Caller::finish, c, Value::dictionary({{"cmid", cmid}, {"up", "1"}}));
        });
    };
    EXPECT_EQ(praiseComment()["status"].intValue(), 0);
    EXPECT_EQ(praiseComment()["status"].intValue(), 16) << "不能重复点赞";
}

TEST_F(ServiceFlow, RegisteredAccountCanLogIn) {
    const auto registerAccount = [&] {
        return replyTo([](auto c) {
            // The password is sent as its MD5, as logIn does, so logging in later with the plain
            // text produces the same value.
            RegNetWorkService::sharedRegNetWorkService().requestReg(
                &Caller::finish, c,
                Value::dictionary({{"account", "学员01"}, {"pwd", md5("p@ss+word#1")}, {"email", "s01@example.com"},
                                   {"mobile", "13900000001"}}));
        });
    };
    const Value registered = registerAccount();
    ASSERT_EQ(registered["status"].intValue(), 0) << registered.description();
    // An identical second registration must be refused once the first has taken the name.
    EXPECT_NE(registerAccount()["status"].intValue(), 0) << "the name is taken now";

    // A non-ASCII account name and a password with + and # must reach the server unchanged for the
    // stored credentials to match.
    const Value login = logIn("学员01", "p@ss+word#1");
    EXPECT_EQ(login["status"].intValue(), 0) << login.description();
}

}  // namespace

#endif
