// Starting and stopping, the app's way of posting, and texts that must survive the query.
#include "ServerFixture.h"

#include <chrono>
#include <functional>
#include <future>

#include <testkit/Patience.h>

namespace content_server::testing {
namespace {

TEST(ServerLifecycle, StartsOnAFreePortAndLeavesNothingOpen) {
    // Descriptors in /proc/self/fd are counted before and after the scope. Both servers' sockets
    // and files must be closed by the time they are destroyed.
    const size_t before = openDescriptorCount();
    {
        std::string error;
        auto first = ContentServer::start(ContentServerOptions::forTests(), error);
        ASSERT_TRUE(first) << error;
        auto second = ContentServer::start(ContentServerOptions::forTests(), error);
        ASSERT_TRUE(second) << error;
        // Two starts with the same test options get different ports, so the options pick a free
        // port each time.
        EXPECT_NE(first->port(), second->port());
        EXPECT_EQ(first->baseUrl(), "http://127.0.0.1:" + std::to_string(first->port()) + "/");
        httplib::Client http("127.0.0.1", first->port());
        EXPECT_EQ(http.Get("/phone/index.html")->status, 200);
        first->stop();
        // After stop() nothing answers on the port, and Get returns a null result. The stopped
        // server is destroyed only at the end of the scope.
        EXPECT_FALSE(http.Get("/phone/index.html"));
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(ServerLifecycle, RefusesABrokenDataSetAndATakenPort) {
    const size_t before = openDescriptorCount();
    ContentServerOptions options = ContentServerOptions::forTests();
    options.dataDir = std::string(MIRAVEL_FIXTURES) + "/no-such-data";
    std::string error;
    EXPECT_FALSE(ContentServer::start(options, error));
    // A data folder without menu.json makes start fail, and the error text names that file.
    EXPECT_NE(error.find("menu.json"), std::string::npos);

    auto running = ContentServer::start(ContentServerOptions::forTests(), error);
    ASSERT_TRUE(running);
    options = ContentServerOptions::forTests();
    // Asking for the port a running server already holds must fail. The error is cleared first, so
    // the check below sees only this failure's message.
    options.port = running->port();
    error.clear();
    EXPECT_FALSE(ContentServer::start(options, error));
    EXPECT_FALSE(error.empty());
    // The running server is destroyed before the count, so its descriptors must be gone by then.
    running.reset();
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(ServerLifecycle, KeepsAccountsInTheDatabaseFile) {
    const std::string db = ::testing::TempDir() + "content-server-lifecycle.db";
    // The database file is removed before the runs, so the first registration finds no account,
    // and again afterwards, so later runs find none either.
    std::remove(db.c_str());
    ContentServerOptions options = ContentServerOptions::forTests();
    options.dbPath = db;
    std::string error;
    // Each run starts a new server on the same dbPath. Status 0 on the first run and 5 on the
    // second shows the account outlived the first server.
    for (int run = 0; run < 2; ++run) {
        auto server = ContentServer::start(options, error);
        ASSERT_TRUE(server) << error;
        httplib::Client http("127.0.0.1", server->port());
        // This client, like clientOf, sends the target exactly as callTarget escaped it.
        http.set_url_encode(false);
        const std::string registration =
            Json{{"account", "keeper"}, {"pwd", kMd5OfAbc}, {"email", "k@example.com"}}.dump();
        const Json reply = Json::parse(http.Post(callTarget(929, kAnonymousToken, registration))->body);
        EXPECT_EQ(reply["status"], run == 0 ? 0 : 5);   // the second run finds the account
    }
    std::remove(db.c_str());
}

using ServerTransportTest = ServerTest;

TEST_F(ServerTransportTest, AcceptsThePostWithNoBodyAndNoLength) {
    // Exactly what the app sends: POST, no Content-Length, everything in the query.
    const RawExchange raw = rawExchange(
        server_->port(), "POST " + callTarget(979, kAnonymousToken, R"({"systype":"16"})") +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\nAccept-Encoding: gzip\r\n"
                             "Connection: close\r\n\r\n");
    ASSERT_TRUE(raw.bytes.starts_with("HTTP/1.1 200")) << raw.bytes.substr(0, 200);
    // The body starts after the first blank line. Connection: close makes the server end the
    // stream after this one reply, so all received bytes belong to it.
    const Json reply = Json::parse(raw.bytes.substr(raw.bytes.find("\r\n\r\n") + 4));
    EXPECT_EQ(reply["status"], 0);
    // GET is accepted too.
    auto got = client()->Get(callTarget(975, kAnonymousToken, "(null)"));
    ASSERT_TRUE(got);
    EXPECT_EQ(Json::parse(got->body)["status"], 0);
}

// A Content-Length that is negative or no number gets 400 at once, one above what the server
// takes 413; before, the server waited for the body until its read time-out and then answered
// 200.
TEST_F(ServerTransportTest, ABadContentLengthIsRefusedAtOnce) {
    const std::string close = "Host: 127.0.0.1\r\nConnection: close\r\n";
    const std::string call = "POST " + callTarget(979, kAnonymousToken, "{}") + " HTTP/1.1\r\n" + close;
    const std::string file = "GET /res/book/1/index.xml HTTP/1.1\r\n" + close;
    // No head carries a body. A server that waited for one would run into the 5-second receive
    // time-out, and raw.failed would be set. Both a value too large for any integer and 2000000
    // get 413; the GET case shows that file requests check the length too.
    const std::pair<std::string, const char*> cases[] = {
        {call + "Content-Length: -5\r\n", "HTTP/1.1 400"},
        {call + "Content-Length: 12abc\r\n", "HTTP/1.1 400"},
        {call + "Content-Length: 99999999999999999999999\r\n", "HTTP/1.1 413"},
        {call + "Content-Length: 2000000\r\n", "HTTP/1.1 413"},
        {file + "Content-Length: -1\r\n", "HTTP/1.1 400"},
    };
    for (const auto& [head, status] : cases) {
        SCOPED_TRACE(head);
        const RawExchange raw = rawExchange(server_->port(), head + "\r\n");
        EXPECT_FALSE(raw.failed) << "the server answered and closed rather than wait";
        EXPECT_TRUE(raw.bytes.starts_with(status)) << raw.bytes.substr(0, 100);
    }
    // A valid length with its two-byte body still gets 200, so only the bad values are refused.
    const RawExchange fine = rawExchange(server_->port(), call + "Content-Length: 2\r\n\r\n{}");
    EXPECT_TRUE(fine.bytes.starts_with("HTTP/1.1 200")) << fine.bytes.substr(0, 100);
}

// Forty clients that connect and say nothing do not keep another waiting: each idle connection
// holds only a thread of its own. (With the fixed pool of eight threads they held every thread
// for the two-second wait for a request, five times over, and the answer came after about ten
// seconds.) The bound is far above the milliseconds an answer takes even on a busy machine and
// far below that stall.
TEST_F(ServerTransportTest, IdleConnectionsDoNotHoldUpOthers) {
    std::vector<int> idle;
    // Forty connections are opened and never sent a byte.
    for (int i = 0; i < 40; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server_->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        idle.push_back(fd);
    }
    const auto started = std::chrono::steady_clock::now();
    auto reply = client()->Get("/res/book/1/index.xml");
    const auto took = std::chrono::steady_clock::now() - started;
    // The idle sockets are closed before the assertions, so a failed reply does not leave them
    // open.
    for (const int fd : idle) close(fd);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_LT(took, std::chrono::seconds(3));
}

// What each fault switch puts on the wire, seen through a raw socket; each wears off after once.
TEST_F(ServerTransportTest, EachFaultShowsOnTheWireAndWearsOff) {
    struct Case {
        const char* name;
        Fault fault;
        std::function<void(const RawExchange&)> check;
    };
    // headOf and bodyOf split the reply at the first blank line. bodyOf returns an empty string
    // when there is none, as for a dropped connection.
    const auto headOf = [](const RawExchange& raw) { return raw.bytes.substr(0, raw.bytes.find("\r\n\r\n") + 4); };
    const auto bodyOf = [](const RawExchange& raw) {
        const size_t end = raw.bytes.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : raw.bytes.substr(end + 4);
    };
    const Case cases[] = {
        {"500 page", Fault{.httpStatus = 500, .times = 1}, [&](const RawExchange& raw) {
             EXPECT_TRUE(raw.bytes.starts_with("HTTP/1.1 500")) << headOf(raw);
             EXPECT_TRUE(bodyOf(raw).starts_with("<html>"));
         }},
        {"404 page", Fault{.httpStatus = 404, .times = 1}, [&](const RawExchange& raw) {
             EXPECT_TRUE(raw.bytes.starts_with("HTTP/1.1 404")) << headOf(raw);
         }},
        {"not json", Fault{.notJson = true, .times = 1}, [&](const RawExchange& raw) {
             EXPECT_TRUE(raw.bytes.starts_with("HTTP/1.1 200")) << headOf(raw);
             EXPECT_TRUE(bodyOf(raw).starts_with("<html>"));
         }},
        {"empty body", Fault{.emptyBody = true, .times = 1}, [&](const RawExchange& raw) {
             EXPECT_TRUE(raw.bytes.starts_with("HTTP/1.1 200")) << headOf(raw);
             EXPECT_NE(headOf(raw).find("Content-Length: 0\r\n"), std::string::npos) << headOf(raw);
             EXPECT_EQ(bodyOf(raw), "");
         }},
        {"gzip", Fault{.gzip = true, .times = 1}, [&](const RawExchange& raw) {
             EXPECT_NE(headOf(raw).find("Content-Encoding: gzip"), std::string::npos) << headOf(raw);
             EXPECT_TRUE(bodyOf(raw).starts_with("\x1f\x8b"));
         }},
        {"redirect", Fault{.redirectHops = 2, .times = 1}, [&](const RawExchange& raw) {
             EXPECT_TRUE(raw.bytes.starts_with("HTTP/1.1 302")) << headOf(raw);
             EXPECT_NE(headOf(raw).find("Location: /hop/1/mobile.json?call=979&"), std::string::npos) << headOf(raw);
         }},
        {"drop", Fault{.drop = true, .times = 1}, [&](const RawExchange& raw) { EXPECT_EQ(raw.bytes, ""); }},
        {"reset", Fault{.reset = true, .times = 1}, [&](const RawExchange& raw) {
             // The head arrives before the reset, so the bytes begin with a 200 while recv ends
             // with an error.
             EXPECT_TRUE(raw.failed) << "a reset, not an orderly end";
             EXPECT_TRUE(raw.bytes.starts_with("HTTP/1.1 200")) << headOf(raw);
         }},
        {"delay", Fault{.delayMs = 150, .times = 1}, [&](const RawExchange& raw) {
             EXPECT_TRUE(raw.bytes.starts_with("HTTP/1.1 200")) << headOf(raw);
         }},
        {"trickle", Fault{.trickleMs = 3, .times = 1}, [&](const RawExchange& raw) {
             EXPECT_TRUE(raw.bytes.starts_with("HTTP/1.1 200")) << headOf(raw);
             // Trickling slows the reply but sends all of it, so the body parses and shows status
             // 0.
             EXPECT_EQ(Json::parse(bodyOf(raw), nullptr, false).value("status", -1), 0) << "the whole body came";
         }},
        {"trickle and reset", Fault{.reset = true, .trickleMs = 1, .times = 1}, [&](const RawExchange& raw) {
             EXPECT_TRUE(raw.failed) << "a reset, not an orderly end";
             EXPECT_TRUE(raw.bytes.starts_with("HTTP/1.1 200")) << headOf(raw);
             // When trickling is combined with a reset, the connection breaks partway through the
             // body, and what arrived does not parse.
             EXPECT_TRUE(Json::parse(bodyOf(raw), nullptr, false).is_discarded()) << "half the body, not all";
         }},
    };
    const std::string request = "POST " + callTarget(979, kAnonymousToken, R"({"systype":"16"})") +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // Each case sets its fault on call 979 with times 1. The second exchange must then be a normal
    // 200 with status 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->setFault("979", c.fault);
        const auto started = std::chrono::steady_clock::now();
        c.check(rawExchange(server_->port(), request));
        if (c.fault.delayMs > 0) {
            // Any delay must be at least the 150 ms the fault asks for.
            EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
        }
        if (c.fault.trickleMs > 0) {
            // Sent a byte at a time with 3 ms between bytes, even a short reply takes over 30 ms.
            EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30)) << "a byte at a time";
        }
        const RawExchange after = rawExchange(server_->port(), request);
        ASSERT_TRUE(after.bytes.starts_with("HTTP/1.1 200")) << "the fault wore off";
        EXPECT_EQ(Json::parse(bodyOf(after), nullptr, false).value("status", -1), 0);
    }
}

// A client test sets faults over HTTP too: one it asks for acts, one the server cannot read is
// refused, and says why, rather than answered 0 and ignored.
TEST_F(ServerTransportTest, TheControlCallSetsAFaultAndRefusesOneItCannotRead) {
    const std::string target = callTarget(979, kAnonymousToken, R"({"systype":"16"})");
    auto http = client();
    // "notjson" is not a key the server reads. The refusal is a 400 with status 2, and its body
    // names the key.
    auto refused = http->Post("/__control/faults", R"({"target":"979","notjson":true})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(Json::parse(refused->body).value("status", -1), 2);
    EXPECT_NE(refused->body.find("notjson"), std::string::npos) << refused->body;
    // After the refusal, the same call is still answered normally.
    EXPECT_EQ(Json::parse(http->Post(target)->body).value("status", -1), 0) << "no fault was set";

    // With the key spelled "notJson", the fault is set, and the next call gets an HTML page
    // instead of JSON.
    auto set = http->Post("/__control/faults", R"({"target":"979","notJson":true,"times":1})", "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    auto faulty = http->Post(target);
    ASSERT_TRUE(faulty);
    EXPECT_TRUE(faulty->body.starts_with("<html>")) << faulty->body;
}

TEST_F(ServerTransportTest, TextsWithQueryCharactersAndChineseSurvive) {
    // Posting a comment with call 954 needs a token from a real login.
    const std::string token = login("zhangsan", kMd5Of123456);
    ASSERT_FALSE(token.empty());
    // The texts hold characters that split or end a query ("&", "=", "+", "%", "#"), quotes,
    // backslashes, slashes, Chinese, and a fake json parameter.
    const std::vector<std::string> texts = {"a&b=c+d", "100% 好 #1 & 2+2=4", "引号\"与反斜杠\\和/斜线", "json=&json={}"};
    auto http = client();
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Json data = {{"id", 205}, {"content", text}};
        // The app's raw form cannot carry "#" (it starts a fragment); the escaped form carries all.
        std::vector<std::string> targets = {"/mobile.json?call=954&token=" + token + "&json=" + escapeAll(data.dump())};
        if (text.find('#') == std::string::npos) targets.push_back(callTarget(954, token, data.dump()));
        for (const std::string& target : targets) {
            // The log is cleared for each target, so calls[0] is this request.
            server_->clearReceivedCalls();
            auto reply = http->Post(target);
            ASSERT_TRUE(reply);
            ASSERT_EQ(Json::parse(reply->body)["status"], 0);
            const auto calls = server_->receivedCalls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].call, 954);
            EXPECT_EQ(calls[0].token, token);
            // The content the server decoded from the query must equal the text exactly.
            EXPECT_EQ(Json::parse(calls[0].json)["content"], text);
            // Call 953 reads the comment back, so the stored text is checked as well as the text
            // received.
            const Json mine = call(953, {{"id", 205}, {"pageno", 1}, {"pagesize", "20"}}, token)["mycmt"];
            EXPECT_EQ(mine["content"], text);
        }
    }
}

TEST_F(ServerTransportTest, RecordsEachCallForClientTests) {
    server_->clearReceivedCalls();
    call(980, {{"columnid", 2}, {"pageNo", 1}, {"pageSize", "20"}});
    // postCall sends "(null)" for a null value. The server logs its json as "{}" and the body size
    // as 0, because everything is in the query.
    call(975, nullptr);
    const auto calls = server_->receivedCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].call, 980);
    EXPECT_EQ(calls[0].method, "POST");
    EXPECT_EQ(calls[0].token, kAnonymousToken);
    EXPECT_EQ(Json::parse(calls[0].json)["columnid"], 2);
    EXPECT_EQ(calls[1].json, "{}");
    EXPECT_NE(calls[1].target.find("json=(null)"), std::string::npos);
    EXPECT_EQ(calls[1].bodySize, 0u);

    // A call is logged as it arrives, so one the server then drops is in the log too.
    server_->setFault("981", Fault{.drop = true, .times = 1});
    // The dropped call gets no reply, so Post returns a null result, yet the call is still logged
    // as the third entry.
    EXPECT_FALSE(client()->Post(callTarget(981, kAnonymousToken, R"({"id":101})")));
    ASSERT_EQ(server_->receivedCalls().size(), 3u);
    EXPECT_EQ(server_->receivedCalls().back().call, 981);

    // The control call lists the same three calls over HTTP.
    auto listed = client()->Get("/__control/calls");
    ASSERT_TRUE(listed);
    EXPECT_EQ(Json::parse(listed->body)["calls"].size(), 3u);
}

// A test holds a reply with a long delay until it has done what must come first: the release
// sends it at once, and reaches a request logged just before it.
TEST_F(ServerTransportTest, ReleasedDelaysAnswerAtOnce) {
    server_->clearReceivedCalls();
    // Without times, the ten-minute delay would hold the reply far past any test, unless it is
    // released.
    server_->setFault("975", Fault{.delayMs = 600000});
    // The call runs on another thread, because it blocks until the delay ends.
    auto reply = std::async(std::launch::async, [&] { return call(975, nullptr); });
    // The release must come after the request is logged, so the test polls the log first.
    ASSERT_TRUE(testkit::pollUntil([&] { return !server_->receivedCalls().empty(); }));
    server_->releaseDelays();
    // The reply must arrive within testkit's wait, long before the delay would end.
    ASSERT_EQ(reply.wait_for(testkit::duration()), std::future_status::ready);
    EXPECT_EQ(reply.get()["status"], 0);
}

}  // namespace
}  // namespace content_server::testing
