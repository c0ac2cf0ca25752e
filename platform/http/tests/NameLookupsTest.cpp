// Streams to hosts known by name: the name is looked up apart from the stream's loop, by the
// system's resolver asking a stand-in name server that answers at once, late, or not at all.
#include <gtest/gtest.h>

#include <foundation/Clock.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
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

// The eventfd descriptors the process holds: what a lookup would wait on.
int heldLookupDescriptors() {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string() == "anon_inode:[eventfd]") ++count;
    }
    return count;
}

std::string numberedName(const char* kind, int number) { return kind + std::to_string(number) + ".names.test"; }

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
// asked again; a name that is not found, or whose server fails, is asked again by the next stream.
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

    names.failOn("broken.names.test");
    for (const std::string failing : {"unknown.names.test", "broken.names.test"}) {
        for (int ask = 1; ask <= 2; ++ask) {
            const std::string outcome = fetch(failing);
            EXPECT_EQ(outcome.rfind("failed -1003: cannot find host " + failing + ": ", 0), 0u) << outcome;
            EXPECT_EQ(names.lookupsOf(failing), ask);
        }
    }
}

// A page asks for more names than there were threads to look them up, whose server keeps silent,
// and is closed while some of its streams still wait: the lookups under way hold no descriptor, the
// names asked for after it are found at once, and a stream that asks for a dropped name again
// takes up the question still out.
TEST(NameLookups, NamesNobodyWaitsForHoldNoOtherName) {
    auto& loop = foundation::RunLoop::current();
    HelloServer hello;
    StandInNameServer names;
    const int descriptorsBefore = heldLookupDescriptors();
    constexpr int kSilent = 24, kLeftWaiting = 8, kFound = 30;
    std::vector<std::unique_ptr<NamedExchange>> silent;
    for (int i = 0; i < kSilent; ++i) {
        names.hold(numberedName("silent", i), "127.0.0.1");
        silent.push_back(std::make_unique<NamedExchange>(loop, numberedName("silent", i), hello.server.port()));
    }
    const auto questionsHeld = [&] {
        int held = 0;
        for (int i = 0; i < kSilent; ++i) held += names.heldQuestionsAbout(numberedName("silent", i)) > 0;
        return held;
    };
    // Asked together: none waits for another's answer.
    ASSERT_TRUE(pumpNamedUntil(loop, [&] { return questionsHeld() == kSilent; })) << questionsHeld() << " asked";
    EXPECT_EQ(heldLookupDescriptors(), descriptorsBefore) << "the lookups under way hold descriptors";
    for (int i = kLeftWaiting; i < kSilent; ++i) silent[i]->stream->close();   // the page closed
    NamedExchange again(loop, numberedName("silent", kSilent - 1), hello.server.port());

    std::vector<std::unique_ptr<NamedExchange>> found;
    for (int i = 0; i < kFound; ++i) {
        names.answer(numberedName("found", i), "127.0.0.1");
        found.push_back(std::make_unique<NamedExchange>(loop, numberedName("found", i), hello.server.port()));
    }
    names.answer("content.names.test", "127.0.0.1");
    NamedExchange content(loop, "content.names.test", hello.server.port());
    const auto allFound = [&] {
        for (const auto& named : found)
            if (!named->over()) return false;
        return content.over();
    };
    // Settled either way once a silent stream gives up.
    ASSERT_TRUE(pumpNamedUntil(loop, [&] { return allFound() || silent.front()->over(); }));
    ASSERT_FALSE(silent.front()->over()) << "the other names waited for the silent ones";
    for (const auto& named : found) EXPECT_EQ(named->body, "hello") << named->stream->error().message;
    EXPECT_EQ(content.body, "hello") << content.stream->error().message;
    EXPECT_FALSE(again.over());

    names.letGo(numberedName("silent", kSilent - 1));
    ASSERT_TRUE(pumpNamedUntil(loop, [&] { return again.over(); }));
    EXPECT_EQ(again.body, "hello");
    EXPECT_EQ(names.lookupsOf(numberedName("silent", kSilent - 1)), 1);
}

// Every name found is kept for the streams of the next minute, and none of them holds a
// descriptor meanwhile: a page of many hosts leaves the process its descriptors.
TEST(NameLookups, WhatWasFoundIsKeptWithoutADescriptor) {
    auto& loop = foundation::RunLoop::current();
    HelloServer hello;
    StandInNameServer names;
    names.answer("first.names.test", "127.0.0.1");
    NamedExchange first(loop, "first.names.test", hello.server.port());   // the resolver runs
    ASSERT_TRUE(pumpNamedUntil(loop, [&] { return first.over(); }));
    const int descriptorsBefore = heldLookupDescriptors();
    std::vector<std::unique_ptr<NamedExchange>> found;
    for (int i = 0; i < 40; ++i) {
        names.answer(numberedName("kept", i), "127.0.0.1");
        found.push_back(std::make_unique<NamedExchange>(loop, numberedName("kept", i), hello.server.port()));
    }
    ASSERT_TRUE(pumpNamedUntil(loop, [&] {
        return std::all_of(found.begin(), found.end(), [](const auto& named) { return named->over(); });
    }));
    for (const auto& named : found) EXPECT_EQ(named->body, "hello") << named->stream->error().message;
    found.clear();
    EXPECT_EQ(heldLookupDescriptors(), descriptorsBefore);
    NamedExchange keptOne(loop, numberedName("kept", 0), hello.server.port());
    ASSERT_TRUE(pumpNamedUntil(loop, [&] { return keptOne.over(); }));
    EXPECT_EQ(keptOne.body, "hello");
    EXPECT_EQ(names.lookupsOf(numberedName("kept", 0)), 1);
}
