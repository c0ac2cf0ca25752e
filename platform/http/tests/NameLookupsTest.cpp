// Streams to hosts known by name: the name is looked up apart from the stream's loop, by the
// system's resolver asking a stand-in name server that answers at once, late, or not at all.
#include <gtest/gtest.h>

#include <foundation/Clock.h>
#include <foundation/RunLoop.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <testkit/Patience.h>

#include "LoopbackServer.h"
#include "StandInNameServer.h"
#include "http/NameLookups.h"
#include "http/ReadStream.h"

using namespace http;
using testsupport::LoopbackServer;
using testsupport::StandInNameServer;

namespace {

// Runs the loop, whatever its clock, until done() or the patience runs out.
bool pumpNamedUntil(foundation::RunLoop& loop, const std::function<bool()>& done) {
    return testkit::pollUntil([&] {
        loop.runUntilIdle();
        return done();
    });
}

// A GET of "/hello" from `host` on the loop, its body collected.
struct NamedExchange {
    std::shared_ptr<ReadStream> stream;
    std::string body;
    bool ended = false;
    bool failed = false;

    NamedExchange(foundation::RunLoop& loop, const std::string& host, uint16_t port) {
        stream = ReadStream::create(RequestMessage("GET", Target{"http", host, port, "/hello"}));
        stream->setClient(kEventHasBytesAvailable | kEventEndEncountered | kEventErrorOccurred, [this](StreamEvent e) {
            uint8_t buffer[4096];
            long n = 0;
            if (e == kEventHasBytesAvailable)
                while ((n = stream->read(buffer, sizeof buffer)) > 0) body.append(reinterpret_cast<char*>(buffer), size_t(n));
            ended = ended || e == kEventEndEncountered;
            failed = failed || e == kEventErrorOccurred;
        });
        stream->scheduleInRunLoop(loop, std::string(foundation::kDefaultRunLoopMode));
        stream->open();
    }
    bool over() const { return ended || failed; }
};

struct HelloServer {
    HelloServer() {
        server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server.start();
    }
    LoopbackServer server;
};

}  // namespace

// A stream waits for a name whose server keeps silent; a stream to an address on the same loop
// comes and goes meanwhile, another stream to the name shares its lookup, and both come when the
// name server answers.
TEST(NameLookups, AStreamWaitingForItsNameHoldsNoOtherStream) {
    auto& loop = foundation::RunLoop::current();
    HelloServer hello;
    StandInNameServer names;
    names.hold("slow.names.test", "127.0.0.1");
    NamedExchange first(loop, "slow.names.test", hello.server.port());
    ASSERT_TRUE(pumpNamedUntil(loop, [&] { return names.heldQuestionsAbout("slow.names.test") > 0; }));
    NamedExchange byAddress(loop, "127.0.0.1", hello.server.port());
    ASSERT_TRUE(pumpNamedUntil(loop, [&] { return byAddress.over(); }));
    EXPECT_TRUE(byAddress.ended);
    EXPECT_EQ(byAddress.body, "hello");
    ASSERT_FALSE(first.over()) << "the name was looked up on the stream's loop, which waited for it";
    NamedExchange second(loop, "slow.names.test", hello.server.port());
    EXPECT_FALSE(second.over());

    names.letGo("slow.names.test");
    ASSERT_TRUE(pumpNamedUntil(loop, [&] { return first.over() && second.over(); }));
    for (const NamedExchange* named : {&first, &second}) {
        EXPECT_TRUE(named->ended);
        EXPECT_EQ(named->body, "hello");
    }
    EXPECT_EQ(names.lookupsOf("slow.names.test"), 1);
}

// What a lookup found serves the streams of the next minute on the loop's clock, and then it is
// asked again; a name that is not found is asked again by the next stream.
TEST(NameLookups, WhatWasFoundIsKeptAMinuteAndAFailureNotAtAll) {
    foundation::VirtualClock clock;
    foundation::RunLoop loop(clock);
    HelloServer hello;
    StandInNameServer names;
    names.answer("kept.names.test", "127.0.0.1");
    const auto fetch = [&](const std::string& host) {
        NamedExchange exchange(loop, host, hello.server.port());
        EXPECT_TRUE(pumpNamedUntil(loop, [&] { return exchange.over(); }));
        const StreamError& error = exchange.stream->error();
        return exchange.ended ? exchange.body : "failed " + std::to_string(error.code) + ": " + error.message;
    };
    EXPECT_EQ(fetch("kept.names.test"), "hello");
    clock.advance(NameLookups::kKeepSeconds - 1);
    EXPECT_EQ(fetch("kept.names.test"), "hello");
    EXPECT_EQ(names.lookupsOf("kept.names.test"), 1);
    clock.advance(1);
    EXPECT_EQ(fetch("kept.names.test"), "hello");
    EXPECT_EQ(names.lookupsOf("kept.names.test"), 2);

    for (int ask = 1; ask <= 2; ++ask) {
        const std::string outcome = fetch("unknown.names.test");
        EXPECT_EQ(outcome.rfind("failed -1003: cannot find host unknown.names.test: ", 0), 0u) << outcome;
        EXPECT_EQ(names.lookupsOf("unknown.names.test"), ask);
    }
}
