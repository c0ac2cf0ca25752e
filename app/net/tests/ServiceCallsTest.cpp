// Every numbered call against the stand-in content server: keys, number-or-text types,
// time-outs and the query form, then the reply and failure paths of the services.
#if __has_include(<content_server/ContentServer.h>)

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "ServiceTestSupport.h"
#include "net/codec/Hashes.h"
#include "net/service/AccountServices.h"
#include "net/service/CommentServices.h"
#include "net/service/ResourceServices.h"
#include "net/service/TridimensionalMapService.h"
#include "net/service/XmlRequestNetWorkService.h"

namespace {

using foundation::Value;
using namespace net;
using servicetest::Caller;

// One row per numbered call. It holds how to reach the service that sends the call, how to send it
// for a caller, the JSON the server should decode, and the time-out the request should carry.
struct CallCase {
    int call;
    // Used after the reply to inspect the request the service kept.
    std::function<BaseNetWorkService&()> service;
    std::function<void(const std::shared_ptr<Caller>&)> send;
    std::string json;           // as the server decodes it
    // In seconds; compared exactly with the request's own time-out.
    double timeOutSeconds;
};

// Used by the login row. The password field is the md5 of the plain text, so the expected JSON of
// that row must carry that same hash.
const Value kLoginData = Value::dictionary({{"userName", "zhangsan"}, {"password", md5("123456")},
                                            {"sys_type", "16"}, {"version", "1.0.0"}, {"login_flag", "1"}});

// The rows are sent in this order, one at a time. Two rows carry call 983 from different services,
// so each is told apart by its keys and its service.
std::vector<CallCase> everyCall() {
    // Hashed once and captured by value, so the data sent and the expected JSON hold the same
    // text.
    const std::string pwd = md5("123456");
    return {
        {902, [] () -> BaseNetWorkService& { return VersionCheckNetWrokService::sharedVersionCheckNetWrokService(); },
         [](auto c) { VersionCheckNetWrokService::sharedVersionCheckNetWrokService().requestVersion(&Caller::finish, c); },
         R"({"sys_type":"16","version":"1.0.0"})", 10},
        {923, [] () -> BaseNetWorkService& { return UpdateNetWorkService::sharedUpdateNetWorkService(); },
         [pwd](auto c) { UpdateNetWorkService::sharedUpdateNetWorkService().requestUpdatePassword(&Caller::finish, c,
             Value::dictionary({{"old_pwd", pwd}, {"new_pwd", md5("abc")}})); },
         R"({"old_pwd":")" + pwd + R"(","new_pwd":")" + md5("abc") + R"("})", 10},
        {924, [] () -> BaseNetWorkService& { return FindPasswordNetWorkService::sharedFindPasswordNetWorkService(); },
         [](auto c) { FindPasswordNetWorkService::sharedFindPasswordNetWorkService().requestFindPassword(&Caller::finish, c, "zhangsan"); },
         R"({"account":"zhangsan"})", 10},
        {928, [] () -> BaseNetWorkService& { return FeedBackNetWorkService::sharedFeedBackNetWorkService(); },
         [](auto c) { FeedBackNetWorkService::sharedFeedBackNetWorkService().requestFeedBack(&Caller::finish, c, "好课", "13800000000"); },
         R"({"content":"好课","contact":"13800000000"})", 10},
        {929, [] () -> BaseNetWorkService& { return RegNetWorkService::sharedRegNetWorkService(); },
         [pwd](auto c) { RegNetWorkService::sharedRegNetWorkService().requestReg(&Caller::finish, c,
             Value::dictionary({{"account", "zhaoliu"}, {"pwd", pwd}, {"email", "zl@example.com"}, {"mobile", "13800000001"}})); },
         R"({"account":"zhaoliu","pwd":")" + pwd + R"(","email":"zl@example.com","mobile":"13800000001"})", 10},
        {953, [] () -> BaseNetWorkService& { return CommentNetWorkService::sharedCommentNetWorkService(); },
         [](auto c) { CommentNetWorkService::sharedCommentNetWorkService().requestList(&Caller::finish, c,
             Value::dictionary({{"id", 201}, {"pageno", 1}, {"pagesize", "20"}})); },
         R"({"id":201,"pageno":1,"pagesize":"20"})", 10},
        {954, [] () -> BaseNetWorkService& { return AddCommentNetWorkService::sharedAddCommentNetWorkService(); },
         [](auto c) { AddCommentNetWorkService::sharedAddCommentNetWorkService().requestComment(&Caller::finish, c,
             Value::dictionary({{"id", 201}, {"content", "不错"}})); },
         R"({"id":201,"content":"不错"})", 10},
        {955, [] () -> BaseNetWorkService& { return ModifyCommentNetworkService::sharedModifyCommentNetworkService(); },
         [](auto c) { ModifyCommentNetworkService::sharedModifyCommentNetworkService().requestModifyComment(&Caller::finish, c,
             Value::dictionary({{"cmid", 1}, {"content", "改"}})); },
         R"({"cmid":1,"content":"改"})", 10},
        {956, [] () -> BaseNetWorkService& { return DeleteCommentNetWorkService::sharedDeleteCommentNetWorkService(); },
         [](auto c) { DeleteCommentNetWorkService::sharedDeleteCommentNetWorkService().requestDeleteComment(&Caller::finish, c,
             Value::dictionary({{"cmid", 1}})); },
         R"({"cmid":1})", 10},
        {957, [] () -> BaseNetWorkService& { return PraiseCommentNetWorkService::sharedPraiseCommentNetWorkService(); },
         [](auto c) { PraiseCommentNetWorkService::sharedPraiseCommentNetWorkService().requestPraiseComment(&Caller::finish, c,
             Value::dictionary({{"cmid", 1}, {"up", "1"}})); },
         R"({"cmid":1,"up":"1"})", 10},
        {975, [] () -> BaseNetWorkService& { return FirstScrollNetWorkService::sharedFirstScrollNetWorkService(); },
         [](auto c) { FirstScrollNetWorkService::sharedFirstScrollNetWorkService().requestFirstScroll(&Caller::finish, c, Value()); },
         "{}", 25},   // sent as "(null)", which the server reads as no data
        {978, [] () -> BaseNetWorkService& { return ResourceOctimeService::sharedResourceOctimeService(); },
         [](auto c) { ResourceOctimeService::sharedResourceOctimeService().requestResourceOctime(&Caller::finish, c,
             Value::dictionary({{"columns", "4"}, {"year", "2014"}})); },
         R"({"columns":"4","year":"2014"})", 25},
        {979, [] () -> BaseNetWorkService& { return IndexMenuNetWorkService::sharedIndexMenuNetWorkService(); },
         [](auto c) { IndexMenuNetWorkService::sharedIndexMenuNetWorkService().requestMenu(&Caller::finish, c); },
         R"({"systype":"16"})", 25},
        {980, [] () -> BaseNetWorkService& { return MenuResoursesQueryNetWorkService::sharedMenuResoursesQueryNetWorkService(); },
         [](auto c) { MenuResoursesQueryNetWorkService::sharedMenuResoursesQueryNetWorkService().requestMenuResourse(&Caller::finish, c, 1, 2); },
         R"({"columnid":1,"pageNo":2,"pageSize":"20"})", 25},
        {981, [] () -> BaseNetWorkService& { return PraiseNetWorkService::sharedPraiseNetWorkService(); },
         [](auto c) { PraiseNetWorkService::sharedPraiseNetWorkService().requestPraise(&Caller::finish, c, 101); },
         R"({"id":101})", 10},
        {982, [] () -> BaseNetWorkService& { return TridimensionalMapService::sharedTridimensionalMapService(); },
         [](auto c) { TridimensionalMapService::sharedTridimensionalMapService().requestTridimensionalData(&Caller::finish, c,
             Value::dictionary({{"columns", "4"}, {"keyword", "黄山"}, {"octime", ""}, {"etime", ""}, {"addr", ""}})); },
         R"({"columns":"4","keyword":"黄山","octime":"","etime":"","addr":""})", 15},
        {983, [] () -> BaseNetWorkService& { return InterrelatedNetWorkService::sharedInterrelatedNetWorkService(); },
         [](auto c) { InterrelatedNetWorkService::sharedInterrelatedNetWorkService().requestInterrelated(&Caller::finish, c,
             Value::dictionary({{"pageNo", "1"}, {"pageSize", "20"}, {"id", 101}, {"type", 7}})); },
         R"({"pageNo":"1","pageSize":"20","id":101,"type":7})", 10},
        {983, [] () -> BaseNetWorkService& { return EmailValidateNetWorkService::sharedEmailValidateNetWorkService(); },
         [](auto c) { EmailValidateNetWorkService::sharedEmailValidateNetWorkService().requestValidateEmail(&Caller::finish, c, "a@b.cn"); },
         R"({"email":"a@b.cn"})", 10},
        {984, [] () -> BaseNetWorkService& { return SearchNetWorkService::sharedSearchNetWorkService(); },
         [](auto c) { SearchNetWorkService::sharedSearchNetWorkService().requestMenuResourse(&Caller::finish, c,
             Value::dictionary({{"pageNO", 2}, {"pageSize", "20"}, {"keyword", "游记"}, {"examineYear", 2014}}), 9); },
         R"({"pageNO":2,"pageSize":"20","keyword":"游记","examineYear":2014})", 25},
        {989, [] () -> BaseNetWorkService& { return TridimensionalMapService::sharedTridimensionalMapService(); },
         [](auto c) { TridimensionalMapService::sharedTridimensionalMapService().requestTridimensionalResumData(&Caller::finish, c,
             Value::dictionary({{"columnId", ""}, {"flag", "1"}})); },
         R"({"columnId":"","flag":"1"})", 15},
        {990, [] () -> BaseNetWorkService& { return LoginNetWorkService::sharedLoginNetWorkService(); },
         [](auto c) { LoginNetWorkService::sharedLoginNetWorkService().requestLogin(&Caller::finish, c, kLoginData); },
         R"({"userName":"zhangsan","password":"e10adc3949ba59abbe56e057f20f883e","sys_type":"16","version":"1.0.0","login_flag":"1"})", 25},
        {992, [] () -> BaseNetWorkService& { return TridimensionalMapService::sharedTridimensionalMapService(); },
         [](auto c) { TridimensionalMapService::sharedTridimensionalMapService().requestWordResumeData(&Caller::finish, c,
             Value::dictionary({{"columnId", "1"}, {"pageSize", "40"}, {"pageNo", "1"}})); },
         R"({"columnId":"1","pageSize":"40","pageNo":"1"})", 15},
        {993, [] () -> BaseNetWorkService& { return PnterrelatedPresonNetWorkService::sharedPnterrelatedPresonNetWorkService(); },
         [](auto c) { PnterrelatedPresonNetWorkService::sharedPnterrelatedPresonNetWorkService().requestPeople(&Caller::finish, c,
             Value::dictionary({{"type", 7}, {"id", 101}, {"pageNo", "1"}, {"pageSize", "20"}})); },
         R"({"type":7,"id":101,"pageNo":"1","pageSize":"20"})", 10},
        {994, [] () -> BaseNetWorkService& { return TreeMenuNetWorkService::sharedTreeMenuNetWorkService(); },
         [](auto c) { TreeMenuNetWorkService::sharedTreeMenuNetWorkService().requestTreeMenuListResource(&Caller::finish, c, 11, 1, 3); },
         R"({"columnId":11,"id":1,"pageNo":3,"pageSize":"20"})", 25},
    };
}

// Every test here relies on the fixture's server, callers, waits, session clock and defaults; the
// class adds nothing of its own.
class ServiceCalls : public servicetest::ServiceTest {};

TEST_F(ServiceCalls, EveryCallReachesTheServerWithItsKeysTypesAndTimeOut) {
    const std::string token = ContentServerSettings::defaultToken();
    for (const CallCase& c : everyCall()) {
        SCOPED_TRACE(c.json);
        // Cleared for each row, so that lastCall below is this row's call and no other.
        server_->clearReceivedCalls();
        auto caller = newCaller();
        c.send(caller);
        // The ASSERT stops at the first row that never answers, instead of using up the patience
        // on every later row.
        ASSERT_TRUE(waitFor(*caller));
        ASSERT_EQ(caller->replies.size(), 1u) << "failures: " << caller->failures;
        // Each reply that reaches the finish method is a dictionary in this table.
        EXPECT_TRUE(caller->replies[0].isDictionary());

        const content_server::ReceivedCall received = lastCall();
        EXPECT_EQ(received.call, c.call);
        // Every call is a POST carrying the default token from the settings.
        EXPECT_EQ(received.method, "POST");
        EXPECT_EQ(received.token, token);
        EXPECT_EQ(received.json, c.json);
        // Call 902 is sent with a doubled '&' before the token, and every other call with a single
        // one. The JSON follows the token as the last parameter.
        const std::string query = c.call == 902 ? "/mobile.json?call=902&&token=" : "/mobile.json?call=" +
                                                                                       std::to_string(c.call) + "&token=";
        EXPECT_TRUE(received.target.starts_with(query + token + "&json=")) << received.target;
        // A null data value is written into the query as the literal text (null), which the server
        // reads as an empty object; hence "{}" in that row.
        if (c.call == 975) {
            EXPECT_TRUE(received.target.ends_with("&json=(null)")) << received.target;
        }
        // All data travels in the query string, and the POST carries an empty body.
        EXPECT_EQ(received.bodySize, 0u);
        EXPECT_FALSE(received.announcedBody) << "an empty POST announces no body";
        // The service still holds its request after a successful reply, so the request's settings
        // can be read here.
        EXPECT_EQ(c.service().request()->timeOutSeconds(), c.timeOutSeconds);
        // Every call waits for its reply with the same lowest transfer rate,
        // net::kAwaitedReplyFloor.
        EXPECT_EQ(c.service().request()->transferFloor().bytesPerSecond, net::kAwaitedReplyFloor.bytesPerSecond);
        // No call asks to keep its connection open.
        EXPECT_FALSE(c.service().request()->shouldAttemptPersistentConnection());
        // The caller was called on the main thread only.
        EXPECT_EQ(caller->offMainThread, 0);
    }
}

// The time-outs themselves, on the request clock: the server holds one call of each length and
// only the clock moves.
TEST_F(ServiceCalls, EachCallGivesUpAfterItsOwnTimeOut) {
    // The call number doubles as the server's fault key, next to the time-out to expect and how to
    // send the call.
    struct Case {
        const char* call;
        double timeOutSeconds;
        std::function<void(const std::shared_ptr<Caller>&)> send;
    };
    // Ordered by rising time-out, so one clock moving forward reaches each limit in turn while the
    // later calls still wait.
    const std::vector<Case> cases = {
        {"981", 10, [](auto c) { PraiseNetWorkService::sharedPraiseNetWorkService().requestPraise(&Caller::finish, c, 101); }},
        {"982", 15, [](auto c) { TridimensionalMapService::sharedTridimensionalMapService().requestTridimensionalData(
                          &Caller::finish, c, Value::dictionary({{"columns", "4"}, {"keyword", "黄山"}})); }},
        {"979", 25, [](auto c) { IndexMenuNetWorkService::sharedIndexMenuNetWorkService().requestMenu(&Caller::finish, c); }},
    };
    server_->clearReceivedCalls();
    std::map<std::string, std::shared_ptr<Caller>> callers;
    for (const Case& c : cases) {
        // The server's delay runs in real time. The requests give up only because the virtual
        // clock is moved.
        server_->setFault(c.call, content_server::Fault{.delayMs = 60000});   // cut short when the server stops
        callers[c.call] = newCaller();
        c.send(callers[c.call]);
        // One at a time into the server (its README says why, under ThreadSanitizer).
        ASSERT_TRUE(waitFor([&] { return server_->receivedCalls().size() == callers.size(); }));
    }
    // Every request has armed its timers at the present virtual time before the clock moves.
    testsupport::settleRequestThread();

    // How far the clock has moved since the calls were sent, so each step is relative. Traced: for
    // 981 the clock goes to 9.9 and then 10.3. For 982 it adds 4.6 to reach 14.9, then 15.3. For
    // 979 it adds 9.6 to reach 24.9, then 25.3.
    double elapsed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const Caller& caller = *callers[c.call];
        // Stops a tenth of a second short of this call's time-out.
        testsupport::advanceAndSettle(c.timeOutSeconds - 0.1 - elapsed);
        elapsed = c.timeOutSeconds - 0.1;
        // Real time for the main loop, so that a failure posted too early would show up here.
        settle(0.05);
        EXPECT_FALSE(caller.heard()) << "gave up early";
        // Past the request's first check after its time-out (a quarter second on), by a margin:
        // a clock moved far by earlier tests, stepped onto the check itself, may fall a hair short.
        testsupport::advanceAndSettle(0.4);
        elapsed += 0.4;
        ASSERT_TRUE(waitFor(caller));
        // A time-out is reported once, as a failure and never as a reply.
        EXPECT_EQ(caller.failures, 1);
        EXPECT_TRUE(caller.replies.empty());
    }
}

TEST_F(ServiceCalls, TimeStampOnlyForColumnsWithATreeMenu) {
    struct Case {
        Value flag;
        bool stamped;
    };
    // The flag stored for the column: only 1, as a number or as text, adds the time stamp; no
    // value, 0 and 2 leave it out.
    const Case cases[] = {{Value(), false}, {Value(0), false}, {Value(2), false}, {Value(1), true}, {Value("1"), true}};
    auto& service = MenuResoursesQueryNetWorkService::sharedMenuResoursesQueryNetWorkService();
    sessionClock_.advance(0.25);   // the stamp is a floating-point number of seconds
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag.description());
        // The key names column 3, the column requested below, so each case flags only that column.
        defaults_.set("treeMenu3", c.flag);
        auto caller = newCaller();
        service.requestMenuResourse(&Caller::finish, caller, 3, 1);
        ASSERT_TRUE(waitFor(*caller));
        const Value sent = parsed(lastCall().json);
        const std::vector<std::string> stampedKeys = {"columnid", "pageNo", "pageSize", "timeStamp"};
        const std::vector<std::string> plainKeys = {"columnid", "pageNo", "pageSize"};
        // Key order counts: the stamp comes last, after the three plain keys.
        EXPECT_EQ(sent.members().keys(), c.stamped ? stampedKeys : plainKeys);
        if (c.stamped) {
            // Within a millisecond: the expected value ends in the quarter second added to the
            // session clock above.
            EXPECT_NEAR(sent["timeStamp"].doubleValue(), 1402000000.25, 1e-3) << lastCall().json;
        }
    }
}

TEST_F(ServiceCalls, LoginTokenIsSentForThreeHundredSecondsThenTheDefault) {
    auto& service = IndexMenuNetWorkService::sharedIndexMenuNetWorkService();
    CommUtils::setUsertoken("fresh-login");
    struct Step {
        double advance;
        std::string token;
    };
    // The steps add up to 0, 299 and then 300 seconds after the token was set. At 300 the default
    // token is already being sent, so the login token holds for less than 300 seconds.
    const Step steps[] = {{0, "fresh-login"}, {299, "fresh-login"}, {1, ContentServerSettings::defaultToken()}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.advance);
        // The advances pile up on the session clock; nothing resets it between steps.
        sessionClock_.advance(step.advance);
        auto caller = newCaller();
        service.requestMenu(&Caller::finish, caller);
        ASSERT_TRUE(waitFor(*caller));
        EXPECT_EQ(lastCall().token, step.token);
    }
}

TEST_F(ServiceCalls, ALaterCallCancelsTheEarlierSilently) {
    auto& service = IndexMenuNetWorkService::sharedIndexMenuNetWorkService();
    content_server::Fault slow;
    slow.delayMs = 400;
    // Only the next call 979 is held, so the second call is answered at once.
    slow.times = 1;
    server_->setFault("979", slow);
    auto first = newCaller();
    auto second = newCaller();
    // Cleared after the fault is set and before either call, so the count below sees the first
    // call alone.
    server_->clearReceivedCalls();
    service.requestMenu(&Caller::finish, first);
    // The first is at the server, held by the delay, when the second replaces it.
    ASSERT_TRUE(waitFor([&] { return server_->receivedCalls().size() == 1; }));
    // The same service is asked again while its first request is still held at the server.
    service.requestMenu(&Caller::finish, second);
    ASSERT_TRUE(waitFor(*second));
    EXPECT_EQ(second->replies.size(), 1u);
    // Longer than the first call's delay: had it not been let go, its reply would be in by now.
    settle(0.6);
    // The replaced request tells its caller nothing, not even a failure.
    EXPECT_FALSE(first->heard());
}

TEST_F(ServiceCalls, CallersCancelOnlyTheirOwnRequest) {
    auto& service = PraiseNetWorkService::sharedPraiseNetWorkService();
    auto owner = newCaller();
    auto other = newCaller();
    service.requestPraise(&Caller::finish, owner, 101);
    // A caller that owns no request on the service leaves the owner's request running.
    service.cancelRequest(other.get());   // another screen going away
    ASSERT_TRUE(waitFor(*owner));
    EXPECT_EQ(owner->replies.size(), 1u);

    auto leaving = newCaller();
    service.requestPraise(&Caller::finish, leaving, 101);
    // Cancelled by its owner before any reply has come.
    service.cancelRequest(leaving.get());
    settle(0.5);
    EXPECT_FALSE(leaving->heard());
    // Cancelling by the owner also makes the service let go of the request.
    EXPECT_FALSE(service.request());
}

TEST_F(ServiceCalls, ACallerThatIsGoneHearsNothing) {
    auto& service = CommentNetWorkService::sharedCommentNetWorkService();
    content_server::Fault slow;
    slow.delayMs = 300;
    slow.times = 1;
    server_->setFault("953", slow);
    auto caller = newCaller();
    // Watches the caller without keeping it alive.
    std::weak_ptr<Caller> watch = caller;
    service.requestList(&Caller::finish, caller, Value::dictionary({{"id", 201}, {"pageno", 1}, {"pagesize", "20"}}));
    caller.reset();
    // The service kept no strong reference, so the caller is freed while its request is still in
    // flight.
    EXPECT_TRUE(watch.expired());
    // The reply arrives and is dropped (ASan would see a call into the freed caller).
    ASSERT_TRUE(waitFor([&] { return service.request() && service.request()->isFinishedRequest(); }));
    // Time for the main loop to run the request's end, where a delivery to the freed caller would
    // happen.
    settle(0.2);

    // The same must hold on the failure path: one 500 reply, with its caller already gone.
    content_server::Fault failing;
    failing.httpStatus = 500;
    failing.times = 1;
    server_->setFault("953", failing);
    auto doomed = newCaller();
    service.requestList(&Caller::finish, doomed, Value::dictionary({{"id", 201}}));
    doomed.reset();
    // A failed request is let go, so either no request or a finished one means the call is over.
    ASSERT_TRUE(waitFor([&] { return !service.request() || service.request()->isFinishedRequest(); }));
    settle(0.2);
}

TEST_F(ServiceCalls, BrokenRepliesTakeTheFailurePath) {
    struct Case {
        const char* name;
        content_server::Fault fault;
    };
    // Six cases start with an empty fault, and each is then given the one field that breaks the
    // reply.
    std::vector<Case> cases(6);
    cases[0] = {"500 page", {}};
    cases[0].fault.httpStatus = 500;
    cases[1] = {"404 page", {}};
    cases[1].fault.httpStatus = 404;
    cases[2] = {"html with 200", {}};
    cases[2].fault.notJson = true;
    cases[3] = {"dropped", {}};
    cases[3].fault.drop = true;
    cases[4] = {"reset mid-body", {}};
    cases[4].fault.reset = true;
    cases[5] = {"empty body", {}};
    cases[5].fault.emptyBody = true;
    auto& service = IndexMenuNetWorkService::sharedIndexMenuNetWorkService();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault.times = 1;
        server_->setFault("979", c.fault);
        auto caller = newCaller();
        service.requestMenu(&Caller::finish, caller);
        ASSERT_TRUE(waitFor(*caller));
        // Each broken reply counts as exactly one failure with no reply: an error status, HTML, a
        // dropped or reset connection, or an empty body.
        EXPECT_EQ(caller->failures, 1);
        EXPECT_TRUE(caller->replies.empty());
        EXPECT_EQ(caller->offMainThread, 0);
        EXPECT_FALSE(service.request()) << "the failed request is let go";
        // The finish target is cleared together with the request, so nothing is left to call.
        EXPECT_FALSE(service.finishDelegate());
    }
}

TEST_F(ServiceCalls, RefusalsAndGzippedOrRedirectedRepliesReachTheFinishMethod) {
    auto caller = newCaller();
    CommentNetWorkService::sharedCommentNetWorkService().requestList(
        &Caller::finish, caller, Value::dictionary({{"id", 201}, {"pageno", 1}, {"pagesize", "20"}}));
    ASSERT_TRUE(waitFor(*caller));
    ASSERT_EQ(caller->replies.size(), 1u);
    // A refusal still carries an integer status, so it is delivered as a reply and not as a
    // failure.
    EXPECT_EQ(caller->replies[0]["status"].intValue(), 1) << "anonymous callers are asked to log in";
    EXPECT_EQ(caller->replies[0]["message"].string(), "请登录");

    // A compressed reply, and one reached through two redirects, read as any other.
    for (const content_server::Fault& fault : {content_server::Fault{.gzip = true, .times = 1},
                                               content_server::Fault{.redirectHops = 2, .times = 1}}) {
        SCOPED_TRACE(fault.gzip ? "gzip" : "redirected");
        server_->setFault("979", fault);
        auto menuCaller = newCaller();
        IndexMenuNetWorkService::sharedIndexMenuNetWorkService().requestMenu(&Caller::finish, menuCaller);
        ASSERT_TRUE(waitFor(*menuCaller));
        ASSERT_EQ(menuCaller->replies.size(), 1u) << "failures: " << menuCaller->failures;
        EXPECT_EQ(menuCaller->replies[0]["status"].intValue(), 0);
        EXPECT_TRUE(menuCaller->replies[0]["columns"].isArray());
        if (fault.redirectHops > 0) {
            // The recorded call's target begins with the /hop/0/ prefix and still carries
            // call=979, so the query survives the redirects.
            EXPECT_TRUE(lastCall().target.starts_with("/hop/0/mobile.json?call=979&")) << lastCall().target;
        }
    }
}

// The reply is parsed on the request thread as the response comes in: it is there before the main
// loop runs anything of the request's end, and the main thread only hands it to the caller.
TEST_F(ServiceCalls, TheReplyIsParsedBeforeTheMainThreadHearsOfIt) {
    auto& service = TridimensionalMapService::sharedTridimensionalMapService();
    auto caller = newCaller();
    service.requestTridimensionalData(&Caller::finish, caller,
                                      Value::dictionary({{"columns", "4"}, {"keyword", ""}, {"octime", ""}, {"etime", ""}}));
    // Taken now, since the service may let its request go once the request's end is handled.
    const std::shared_ptr<JsonRequest> request = service.request();
    ASSERT_TRUE(request);
    // Only the request thread makes progress here; the main loop is not run.
    ASSERT_TRUE(testsupport::waitWithoutTheMainLoop([&] { return request->isFinished(); }));
    testsupport::settleRequestThread();   // what it was doing as it finished is done
    ASSERT_TRUE(request->reply());
    // The request already holds the parsed reply, with its 12 resources.
    EXPECT_EQ((*request->reply())["resource"].size(), 12u);
    // The main loop has not run, so the caller has heard nothing yet.
    EXPECT_FALSE(caller->heard());

    // Only now, while the fixture waits, does the caller receive the same reply.
    ASSERT_TRUE(waitFor(*caller));
    ASSERT_EQ(caller->replies.size(), 1u);
    EXPECT_EQ(caller->replies[0]["resource"].size(), 12u);
    EXPECT_EQ(caller->offMainThread, 0);
}

// While a reply is read, the request's lock is free: the main thread asks the request for its
// delegate as it runs the reports that came before (a reply read under the lock held the main
// loop for as long as the reading took).
TEST_F(ServiceCalls, TheRequestAnswersWhileItsReplyIsRead) {
    // Blocks the request thread inside responseDidComplete: reading signals that it got there, and
    // release lets it go on.
    struct HeldReply : JsonRequest {
        using JsonRequest::JsonRequest;
        std::promise<void> reading, release;
        void responseDidComplete() override {
            reading.set_value();
            release.get_future().wait();
            JsonRequest::responseDidComplete();
        }
    };
    // The path of the index-menu call with an empty token and empty JSON, sent straight to the
    // server's base URL without going through a service.
    const std::string path = JsonRequest::composePath(calls::kIndexMenu.pathTemplate, "", std::string("{}"));
    auto request = std::make_shared<HeldReply>(foundation::Url::parse(net::ContentServerSettings::baseUrl() + path));
    std::future<void> reading = request->reading.get_future();
    request->startAsynchronous();
    const auto patience = std::chrono::duration<double>(testsupport::kPatienceSeconds);
    // The request thread is now held in the middle of completing the reply.
    ASSERT_EQ(reading.wait_for(patience), std::future_status::ready);
    std::promise<void> answered;
    // Asks from a second thread, so that if url() blocked on the lock, the test thread could still
    // give up and release the request.
    std::thread asking([&] {
        (void)request->url();   // as the main thread asks
        answered.set_value();
    });
    EXPECT_EQ(answered.get_future().wait_for(patience), std::future_status::ready);
    // Released whatever the outcome, so both the request thread and the asking thread can end and
    // the join returns.
    request->release.set_value();
    asking.join();
    // Once released, the held reply completes as usual.
    ASSERT_TRUE(waitFor([&] { return request->isFinished() && request->reply(); }));
}

TEST_F(ServiceCalls, ADelegateOfAnotherClassGetsNoReplyButHearsFailures) {
    auto& service = IndexMenuNetWorkService::sharedIndexMenuNetWorkService();
    auto stranger = std::make_shared<servicetest::Stranger>();
    // The stranger's class takes no replies, so a good reply reaches it neither as a reply nor as
    // a failure.
    service.requestMenu(&Caller::finish, stranger);
    ASSERT_TRUE(waitFor([&] { return service.request() && service.request()->isFinishedRequest(); }));
    settle(0.1);
    EXPECT_EQ(stranger->failures, 0);

    // A transport failure is told to any delegate (a broken reply only to one that takes replies).
    content_server::Fault failing;
    failing.drop = true;
    failing.times = 1;
    server_->setFault("979", failing);
    // With an empty finish method, a dropped connection is still reported as a failure.
    service.requestMenu(FinishMethod(), stranger);
    ASSERT_TRUE(waitFor([&] { return stranger->failures > 0; }));
}

TEST(ServiceReplies, OnlyObjectsWithAnIntegerStatusCount) {
    struct Case {
        const char* json;
        bool accepted;
    };
    // Negative and nonzero integers count. A status given as text, a fraction, null, a missing
    // status, or an object inside an array do not.
    const Case cases[] = {
        {R"({"status":0})", true},
        {R"({"status":16,"message":"不能重复点赞"})", true},
        {R"({"status":-1})", true},
        {R"({"status":"0"})", false},
        {R"({"status":0.5})", false},
        {R"({"status":null})", false},
        {R"({"message":"no status"})", false},
        {R"([{"status":0}])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Every text here parses; only isStatusReply decides the outcome.
        const auto value = JSONTextParser().objectWithString(c.json);
        ASSERT_TRUE(value);
        EXPECT_EQ(BaseNetWorkService::isStatusReply(*value), c.accepted);
    }
}

TEST(ServiceSingletons, SharedAccessorAlwaysGivesTheSameInstance) {
    EXPECT_EQ(&LoginNetWorkService::sharedLoginNetWorkService(), &LoginNetWorkService::sharedLoginNetWorkService());
    EXPECT_EQ(&XmlRequestNetWorkService::sharedXmlRequestNetWorkService(),
              &XmlRequestNetWorkService::sharedXmlRequestNetWorkService());
    // Not copyable and not buildable without arguments, so the instance cannot be copied out of
    // the accessor or made from nothing.
    static_assert(!std::is_copy_constructible_v<LoginNetWorkService>);
    static_assert(!std::is_default_constructible_v<LoginNetWorkService>);
}

// The same fixture, used for documents fetched by their full address.
class XmlDocuments : public servicetest::ServiceTest {};

TEST_F(XmlDocuments, TextOfTheDocumentReachesTheCallerUnparsed) {
    auto& service = XmlRequestNetWorkService::sharedXmlRequestNetWorkService();
    auto caller = newCaller();
    // The address is given whole, not built from a call number.
    service.requestXmlContent(&Caller::finish, caller, server_->baseUrl() + "res/book/3/index.xml");
    ASSERT_TRUE(waitFor(*caller));
    ASSERT_EQ(caller->replies.size(), 1u);
    // The XML arrives as a string, with its title found in it word for word.
    EXPECT_NE(caller->replies[0].string().find("<title>诗经选注</title>"), std::string::npos) << caller->replies[0].string();
    // Documents are fetched with GET, unlike the numbered calls, which use POST.
    EXPECT_EQ(service.request()->requestMethod(), "GET");

    // A document that is not UTF-8 reaches the caller as a null value.
    auto misencoded = newCaller();
    service.requestXmlContent(&Caller::finish, misencoded, server_->baseUrl() + "res/book/3/index-gbk.xml");
    ASSERT_TRUE(waitFor(*misencoded));
    ASSERT_EQ(misencoded->replies.size(), 1u);
    // A wrong encoding is not a failure: the caller gets one reply, a null value.
    EXPECT_TRUE(misencoded->replies[0].isNull()) << misencoded->replies[0].description();

    auto unreachable = newCaller();
    // Text that is not an address ends in a failure rather than a reply.
    service.requestXmlContent(&Caller::finish, unreachable, "not an address");
    ASSERT_TRUE(waitFor(*unreachable));
    EXPECT_EQ(unreachable->failures, 1);
}

TEST_F(XmlDocuments, ErrorPagesTakeTheFailurePath) {
    // The fault is keyed by path prefix, so only book 1 answers 500, and only once.
    server_->setFault("/res/book/1/", content_server::Fault{.httpStatus = 500, .times = 1});
    auto& service = XmlRequestNetWorkService::sharedXmlRequestNetWorkService();
    // The second path has no fault set and still takes the failure path.
    for (const char* path : {"res/book/1/index.xml", "res/book/99/index.xml"}) {
        SCOPED_TRACE(path);
        auto caller = newCaller();
        service.requestXmlContent(&Caller::finish, caller, server_->baseUrl() + path);
        ASSERT_TRUE(waitFor(*caller));
        EXPECT_EQ(caller->failures, 1);
        EXPECT_TRUE(caller->replies.empty());
    }
}

}  // namespace

#endif
