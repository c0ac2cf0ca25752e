// Requests to hosts known by name, whose name server answers late or not at all (a stand-in on
// loopback, asked through the system's resolver): the one request thread serves every other
// request meanwhile, and a request's time-out bounds its wait for the name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RequestTestSupport.h"
#include "ScriptedServer.h"
#include "StandInNameServer.h"

using namespace net;
using namespace testsupport;

namespace {

constexpr const char* kSlowName = "pictures.slow-names.test";

// Answers a request with its own path, one a connection.
struct EchoingServer : ScriptedServer {
    EchoingServer()
        : ScriptedServer([](Peer& peer) {
              if (const auto request = peer.readRequest()) peer.send(response(200, request->target, {"Connection: close"}));
          }) {}
    std::string urlAt(const std::string& host, const std::string& path) const {
        return "http://" + host + ":" + std::to_string(port()) + path;
    }
};

}  // namespace

// A picture waits for its host's name while a call to an address comes and goes; the pictures
// asked for after share its lookup, and all come once the name server answers.
TEST(HTTPRequestNameLookup, RequestsWaitingForANameHoldNoOtherRequest) {
    EchoingServer server;
    StandInNameServer names;
    names.hold(kSlowName, "127.0.0.1");
    RequestHarness pictures;
    std::vector<std::shared_ptr<HTTPRequest>> waiting;
    const auto fetchPicture = [&] {
        waiting.push_back(pictures.make(server.urlAt(kSlowName, "/picture/" + std::to_string(waiting.size()))));
        waiting.back()->startAsynchronous();
    };
    fetchPicture();
    ASSERT_TRUE(waitWithoutTheMainLoop([&] { return names.heldQuestionsAbout(kSlowName) > 0; }));

    auto call = HTTPRequest::requestWithURL(foundation::Url::parse(server.urlAt("127.0.0.1", "/call")));
    auto heard = std::make_shared<Recorder>();
    call->setDelegate(heard);
    call->startAsynchronous();
    ASSERT_TRUE(pumpUntil(pictures.main.loop(), [&] { return heard->done(); }));
    EXPECT_EQ(heard->finished, 1);
    EXPECT_EQ(call->responseString(), "/call");
    ASSERT_FALSE(pictures.recorder->done()) << "the call waited for the name";

    for (int more = 0; more < 5; ++more) fetchPicture();
    names.letGo(kSlowName);
    ASSERT_TRUE(pumpUntil(pictures.main.loop(), [&] { return pictures.recorder->finished == 6; }));
    for (size_t i = 0; i < waiting.size(); ++i) EXPECT_EQ(waiting[i]->responseString(), "/picture/" + std::to_string(i));
    EXPECT_EQ(names.lookupsOf(kSlowName), 1);
}

TEST(HTTPRequestNameLookup, TheTimeOutEndsTheWaitForASilentNameServer) {
    EchoingServer server;
    StandInNameServer names;
    names.hold(kSlowName, "127.0.0.1");
    RequestHarness h;
    auto r = h.make(server.urlAt(kSlowName, "/never"));
    r->setTimeOutSeconds(5);
    r->startAsynchronous();
    ASSERT_TRUE(waitWithoutTheMainLoop([&] { return names.heldQuestionsAbout(kSlowName) > 0; }));
    settleRequestThread();
    advanceAndSettle(4.75);
    EXPECT_FALSE(r->isComplete());
    advanceAndSettle(0.5);
    ASSERT_TRUE(h.waitForEnd());
    EXPECT_EQ(errorCode(*r), 2);
    EXPECT_EQ(r->error()->description, "The request timed out");
    EXPECT_EQ(server.connectionCount(), 0);
}
