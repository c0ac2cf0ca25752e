/*
 * Checks the message layer: HeaderFields matching names without regard to case, RequestMessage
 * building a request head, and ResponseParser turning bytes fed in any split into a head plus a
 * body handed to a sink. Each test sets values or feeds bytes, then compares what comes out.
 */
#include <gtest/gtest.h>

#include "http/Message.h"
#include "http/ResponseParser.h"

using namespace http;

TEST(HeaderFields, LookupIgnoresCaseAndSetReplacesEveryDuplicate) {
    HeaderFields h;
    h.add("Set-Cookie", "a=1");
    h.add("set-cookie", "b=2");
    // add keeps both entries even though their names differ only in case, and getAll returns them
    // in the order they were added.
    EXPECT_EQ(h.getAll("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
    // set drops both earlier entries, not just the first match, and leaves one value.
    h.set("SET-COOKIE", "c=3");
    EXPECT_EQ(h.getAll("Set-Cookie"), (std::vector<std::string>{"c=3"}));
    h.remove("set-cookie");
    EXPECT_FALSE(h.contains("Set-Cookie"));
}

TEST(RequestMessage, HeadNamesHostAndDropsFieldsThatWouldSplitTheHead) {
    Target t{"http", "127.0.0.1", 8080, "/a?b=1"};
    RequestMessage m("POST", t);
    m.headers().set("X-Ok", "yes");
    // The CR LF in this value would start a new header line, so the expected head below leaves
    // X-Bad out entirely.
    m.headers().set("X-Bad", "v\r\nInjected: 1");
    EXPECT_EQ(m.serializeHead(false), "POST /a?b=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nX-Ok: yes\r\n\r\n");
    // Port 0 leaves the port out of Host, the third constructor argument gives an HTTP/1.0 request
    // line, and serializeHead(true) writes the absolute URL form used toward a proxy.
    EXPECT_EQ(RequestMessage("GET", Target{"http", "h", 0, "/"}, true).serializeHead(true), "GET http://h/ HTTP/1.0\r\nHost: h\r\n\r\n");
}

namespace {
// Appends every piece handed over, so the test sees the whole decoded body however many onBody
// calls it took.
struct Collect : ResponseParser::BodySink {
    std::string body;
    void onBody(std::string_view b) override { body.append(b); }
};
}  // namespace

TEST(ResponseParser, DecodesChunkedBodiesSkipsInterimAnswersAndStopsAtTheEnd) {
    Collect sink;
    ResponseParser p(sink, false);
    const std::string wire =
        "HTTP/1.1 100 Continue\r\n\r\n"
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-A: 1\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"
        "HTTP/1.1 200 OK\r\n";   // a second answer is not consumed
    // Fed a byte at a time, as a slow server would deliver it.
    for (char c : wire) ASSERT_TRUE(p.feed(std::string_view(&c, 1)));
    // Complete after the zero-size chunk and its closing CRLF, although bytes of a following
    // answer were fed too.
    EXPECT_TRUE(p.isMessageComplete());
    EXPECT_EQ(sink.body, "hello world");
    // The head is the final 200, not the 100 Continue that came before it.
    EXPECT_EQ(p.head().statusCode, 200);
    EXPECT_EQ(p.head().statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(p.head().headers.get("x-a"), "1");
    // consumed stops at the end of the first full answer, so the second status line's bytes remain
    // for the caller.
    EXPECT_LT(p.consumed(), wire.size());
    // An HTTP/1.1 answer with no Connection header leaves the connection reusable.
    EXPECT_TRUE(p.keepsAlive());
}

TEST(ResponseParser, HeadAnswerHasNoBodyAndCloseDelimitedBodyEndsAtClose) {
    Collect sink;
    ResponseParser head(sink, true);
    // With true, Content-Length: 100 is not waited for, so the empty body completes at once.
    ASSERT_TRUE(head.feed("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"));
    EXPECT_TRUE(head.isMessageComplete());

    Collect sink2;
    ResponseParser untilClose(sink2, false);
    ASSERT_TRUE(untilClose.feed("HTTP/1.0 200 OK\r\n\r\nabc"));
    // HTTP/1.0 with no length: the body runs until the connection closes, so only feedEnd ends it.
    EXPECT_FALSE(untilClose.isMessageComplete());
    EXPECT_TRUE(untilClose.feedEnd());
    EXPECT_EQ(sink2.body, "abc");
    // A body ended by close leaves nothing to reuse.
    EXPECT_FALSE(untilClose.keepsAlive());
}

TEST(ResponseParser, RefusesBadFramingAndOversizedHeads) {
    struct Case {
        const char* name;
        std::string wire;
        bool closeAfter;
    };
    // Each wire must fail, in feed or in feedEnd: a hex length, a chunk size that is not hex
    // digits, a head of over 200 KiB, 3 of 10 promised body bytes, and a peer that does not speak
    // HTTP.
    const Case cases[] = {
        {"non-decimal length", "HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n", false},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false},
        {"huge head", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(200 * 1024, 'a') + "\r\n\r\n", false},
        {"cut body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true},
        {"not http", "SSH-2.0-OpenSSH\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collect sink;
        ResponseParser p(sink, false);
        bool ok = p.feed(c.wire);
        // Only the cut body needs feedEnd, because feed alone rightly succeeds while it waits for
        // more bytes.
        if (ok && c.closeAfter) ok = p.feedEnd();
        EXPECT_FALSE(ok);
        // A failure always leaves a message behind.
        EXPECT_FALSE(p.error().empty());
    }
}
