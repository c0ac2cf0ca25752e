// Request heads: found whatever the split, checked against HTTP/1.1's rules, and prepared for the
// HTTP library.
#include "RequestHead.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

// The status a head is refused with, or 0 when it is taken.
int refusalOf(const std::string& head, const stand_in::ServerLimits& limits = {}) {
    // checkHead returns a variant of an accepted or a refused head, and get_if yields null for the
    // accepted one, so a taken head maps to 0. The default limits refuse POST with 405, which the
    // case table relies on.
    const auto checked = stand_in::checkHead(head, limits);
    const auto* refused = std::get_if<stand_in::RefusedHead>(&checked);
    return refused ? refused->status : 0;
}

// These limits take POST as well. A refused head fails the expectation without stopping the test
// and yields an empty AcceptedHead, so the following comparisons still run against defaults.
stand_in::AcceptedHead acceptedOf(const std::string& head) {
    stand_in::ServerLimits limits;
    limits.methods = {"GET", "HEAD", "POST"};
    auto checked = stand_in::checkHead(head, limits);
    EXPECT_TRUE(std::holds_alternative<stand_in::AcceptedHead>(checked)) << head;
    // std::get on the moved variant moves the accepted head out instead of copying it.
    return std::holds_alternative<stand_in::AcceptedHead>(checked) ? std::get<stand_in::AcceptedHead>(std::move(checked))
                                                                     : stand_in::AcceptedHead{};
}

}  // namespace

TEST(RequestHead, TheHeadIsFoundOnceWhateverTheSplit) {
    // Leading blank lines are skipped, so the request line starts at 0, 2 or 4.
    for (const std::string before : {"", "\r\n", "\r\n\r\n"}) {
        const std::string head = before + "GET /x HTTP/1.1\r\nA: b\r\n\r\nbody";
        // Each step size feeds the head in pieces of that many bytes, so every possible cut of the
        // closing CRLF CRLF falls between two scans; step == head.size() feeds it all at once.
        for (size_t step = 1; step <= head.size(); ++step) {
            SCOPED_TRACE(std::to_string(before.size()) + " " + std::to_string(step));
            stand_in::HeadScanner scanner;
            std::string buffer;
            std::optional<size_t> end;
            // Feeding stops at the first found end, so part of "body" may already sit in the
            // buffer.
            for (size_t at = 0; at < head.size() && !end; at += step) {
                buffer += head.substr(at, step);
                end = scanner.scan(buffer);
            }
            ASSERT_TRUE(end);
            EXPECT_FALSE(scanner.foundBareLineFeed());
            // The end is the offset just past the blank line, counted from the buffer's start,
            // leading blank lines included. With no leading lines the head is 29 bytes long, and
            // the end is 25, where "body" begins.
            EXPECT_EQ(*end, head.size() - 4);
            EXPECT_EQ(scanner.requestLineStart(), before.size());
            // The length is that of "GET /x HTTP/1.1", without its CRLF.
            EXPECT_EQ(scanner.requestLineLength(), 15u);
        }
    }
}

// A line ending in LF alone, wherever it stands and however the bytes come, is found as soon as
// its LF is there, and the head then never ends.
TEST(RequestHead, ALineEndingInABareLineFeedIsFoundAtOnce) {
    // Each head holds one or more LFs not preceded by a CR: in the request line, in a header, at
    // the blank line, or first of all. In the last head the CR stands inside the value, so it does
    // not pair with the LF after "b".
    const std::string heads[] = {
        "GET /x HTTP/1.1\nHost: h\n\n",
        "GET /x HTTP/1.1\r\nHost: h\n\r\n",
        "GET /x HTTP/1.1\r\nHost: h\r\n\n",
        "\nGET /x HTTP/1.1\r\nHost: h\r\n\r\n",
        "\r\n\nGET /x HTTP/1.1\r\nHost: h\r\n\r\n",
        "GET /x HTTP/1.1\r\nA: \rb\n\r\n\r\n",
    };
    for (const std::string& head : heads) {
        // This finds the index of the first LF that is at 0 or not after a CR. The loop has no
        // bound, which is fine because every head above holds such an LF.
        const size_t bare = [&head] {
            for (size_t k = 0;; ++k)
                if (head[k] == '\n' && (k == 0 || head[k - 1] != '\r')) return k;
        }();
        for (size_t step = 1; step <= head.size(); ++step) {
            SCOPED_TRACE(testing::PrintToString(head) + " " + std::to_string(step));
            stand_in::HeadScanner scanner;
            std::string buffer;
            for (size_t at = 0; at < head.size(); at += step) {
                buffer += head.substr(at, step);
                // No end is ever reported, even for heads that later finish with a proper CRLF
                // CRLF.
                EXPECT_FALSE(scanner.scan(buffer));
                // The flag must be false until the buffer reaches the bare LF and true from then
                // on: neither early nor late.
                EXPECT_EQ(scanner.foundBareLineFeed(), buffer.size() > bare);
            }
        }
    }
}

TEST(RequestHead, EachHeadIsTakenOrRefusedAsHttpSays) {
    const std::string get = "GET /x HTTP/1.1\r\nHost: h\r\n";
    struct Case {
        std::string head;
        int refusal;  // 0: taken
    };
    // The line-length cases give a header line of "X: " plus kMaxHeaderLine - 3 bytes, exactly
    // kMaxHeaderLine without CRLF, which is taken; one byte more gives 431. Content-Length 1048576
    // is taken and 1048577 gets 413, as does a number too large for 64 bits.
    const Case cases[] = {
        {get + "\r\n", 0},
        {"GET /x HTTP/1.0\r\n\r\n", 0},                           // HTTP/1.0 needs no Host
        {"GET /x HTTP/1.9\r\nHost: h\r\n\r\n", 0},                // a later 1.x reads as 1.1
        {"GET /x HTTP/1.1\r\n\r\n", 400},                         // HTTP/1.1 needs one
        {"GET /x HTTP/1.1\r\nX: y\r\n\r\n", 400},
        {get + "host: i\r\n\r\n", 400},                           // and only one
        {"GET /x HTTP/1.0\r\nHost: h\r\nHost: i\r\n\r\n", 400},
        {"GET /x HTTP/2.0\r\nHost: h\r\n\r\n", 505},
        {"GET /x HTTP/0.9\r\nHost: h\r\n\r\n", 505},
        {"GET /x HTTP/1.10\r\nHost: h\r\n\r\n", 400},
        {"GET /x HTTP/1\r\nHost: h\r\n\r\n", 400},
        {"GET /x http/1.1\r\nHost: h\r\n\r\n", 400},
        {"GET /x\r\nHost: h\r\n\r\n", 400},
        {"GET  /x HTTP/1.1\r\nHost: h\r\n\r\n", 400},             // two spaces: no target between
        {"GET /x y HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"G(T /x HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"BREW /x HTTP/1.1\r\nHost: h\r\n\r\n", 501},
        {"get /x HTTP/1.1\r\nHost: h\r\n\r\n", 501},              // methods are case-sensitive
        {"POST /x HTTP/1.1\r\nHost: h\r\n\r\n", 405},
        {"OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", 405},
        {get + "X: " + std::string(stand_in::kMaxHeaderLine - 3, 'x') + "\r\n\r\n", 0},
        {get + "X: " + std::string(stand_in::kMaxHeaderLine - 2, 'x') + "\r\n\r\n", 431},
        {get + "Bad Name: v\r\n\r\n", 400},
        {get + "Name : v\r\n\r\n", 400},
        {get + "NoColon\r\n\r\n", 400},
        {get + " folded: v\r\n\r\n", 400},
        {get + "Content-Length: 5\r\n\r\n", 0},
        {get + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n", 0},
        {get + "Content-Length: 5 , 5\r\n\r\n", 0},
        {get + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {get + "Content-Length: 5, 6\r\n\r\n", 400},
        {get + "Content-Length: -5\r\n\r\n", 400},
        {get + "Content-Length: 5x\r\n\r\n", 400},
        {get + "Content-Length: +5\r\n\r\n", 400},
        {get + "Content-Length:\r\n\r\n", 400},
        {get + "Content-Length: 1048576\r\n\r\n", 0},
        {get + "Content-Length: 1048577\r\n\r\n", 413},
        {get + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
        {get + "Transfer-Encoding: chunked\r\n\r\n", 0},
        {get + "Transfer-Encoding: Chunked\r\n\r\n", 0},
        {get + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 400},
        {get + "Transfer-Encoding: gzip\r\n\r\n", 400},           // chunked must come last
        {get + "Transfer-Encoding: chunked, gzip\r\n\r\n", 400},
        {get + "Transfer-Encoding: chunked, chunked\r\n\r\n", 400},
        {get + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
        {get + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"GET /x HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
    };
    // The message is cut to 120 bytes so the long header cases stay readable.
    for (const Case& c : cases) EXPECT_EQ(refusalOf(c.head), c.refusal) << c.head.substr(0, 120);
}

// Allow lists the limits' methods in their given order, joined by ", ".
TEST(RequestHead, A405NamesTheMethodsTaken) {
    stand_in::ServerLimits limits;
    limits.methods = {"GET", "HEAD", "POST"};
    const auto checked = stand_in::checkHead("DELETE /x HTTP/1.1\r\nHost: h\r\n\r\n", limits);
    ASSERT_TRUE(std::holds_alternative<stand_in::RefusedHead>(checked));
    EXPECT_EQ(std::get<stand_in::RefusedHead>(checked).status, 405);
    EXPECT_EQ(std::get<stand_in::RefusedHead>(checked).allow, "GET, HEAD, POST");
    // The same limits take POST, which the default limits refuse with 405.
    EXPECT_EQ(refusalOf("POST /x HTTP/1.1\r\nHost: h\r\n\r\n", limits), 0);
}

TEST(RequestHead, TheLibraryGetsAShortTargetAndNoLinesTheServerReadsItself) {
    // The 5003-byte target reaches the library as "/long-request-line"; the whole target comes
    // back in longTarget.
    const std::string target = "/t?" + std::string(5000, 'k');
    const stand_in::AcceptedHead taken = acceptedOf("GET " + target +
                                                    " HTTP/1.3\r\nHost: a\r\nRANGE:  bytes=1-2 \r\nX: y\r\n"
                                                    "Content-Length: 7\r\nexpect: 100-Continue\r\n\r\n");
    EXPECT_EQ(taken.longTarget, target);
    EXPECT_EQ(taken.range, "bytes=1-2");
    // HTTP/1.3 is rewritten as HTTP/1.1. Range, Content-Length and Expect are matched whatever
    // their case and taken out of the lines, and Range's value is trimmed. The blank line is not
    // part of lines.
    EXPECT_EQ(taken.lines, "GET /long-request-line HTTP/1.1\r\nHost: a\r\nX: y\r\n");
    EXPECT_EQ(taken.framing.kind, stand_in::BodyFraming::Kind::Length);
    EXPECT_EQ(taken.framing.length, 7u);
    EXPECT_TRUE(taken.expectsContinue);

    // HTTP/1.0 needs no Host. Its Expect is dropped from the lines and sets nothing.
    const stand_in::AcceptedHead plain = acceptedOf("GET /s HTTP/1.0\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(plain.lines, "GET /s HTTP/1.0\r\n");
    EXPECT_FALSE(plain.longTarget);
    EXPECT_FALSE(plain.range);
    EXPECT_EQ(plain.framing.kind, stand_in::BodyFraming::Kind::None);
    EXPECT_FALSE(plain.expectsContinue) << "HTTP/1.0 knows no 100 Continue";

    // An absolute-form target is taken in origin-form, the form the routes match.
    const std::pair<std::string, std::string> targets[] = {
        {"http://127.0.0.1:8003/low/?qt=vVer&c=131", "/low/?qt=vVer&c=131"},
        {"HTTP://host/a/b", "/a/b"},
        {"https://host", "/"},
        {"http://host?x=1", "/?x=1"},
        {"/plain?u=http://elsewhere/x", "/plain?u=http://elsewhere/x"},
        {"*", "*"},
    };
    for (const auto& [asked, taken] : targets)
        EXPECT_EQ(acceptedOf("GET " + asked + " HTTP/1.1\r\nHost: a\r\n\r\n").lines, "GET " + taken + " HTTP/1.1\r\nHost: a\r\n");
    const std::string longPath = "/" + std::string(5000, 'p');
    // An absolute-form target whose path is too long still has its authority stripped before the
    // path goes to longTarget.
    EXPECT_EQ(acceptedOf("GET http://host" + longPath + " HTTP/1.1\r\nHost: a\r\n\r\n").longTarget, longPath);

    // Transfer-Encoding is taken out of the lines, while an Expect other than 100-continue stays
    // in them.
    const stand_in::AcceptedHead chunked =
        acceptedOf("POST /c HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nExpect: other\r\n\r\n");
    EXPECT_EQ(chunked.lines, "POST /c HTTP/1.1\r\nHost: a\r\nExpect: other\r\n");
    EXPECT_EQ(chunked.framing.kind, stand_in::BodyFraming::Kind::Chunked);
}
