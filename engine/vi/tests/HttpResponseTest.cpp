// The response parser: status lines, headers, bodies by length, chunks and close.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ViTestSupport.h"
#include "vi/com/http/VHttpResponse.h"

using namespace _tavin_vi;

namespace {

// Feeds the text in pieces of the given size; the first negative result, else 0.
int FeedInPieces(CVHttpResponse& response, const std::string& text, size_t piece) {
    for (size_t at = 0; at < text.size(); at += piece) {
        // The last piece is what remains of the text, which may be shorter than the piece size.
        // Feeding stops at the first negative result.
        const int result = response.Feed(text.data() + at, int(std::min(piece, text.size() - at)));
        if (result < 0) return result;
    }
    return 0;
}

std::string Body(CVHttpResponse& response) {
    std::string out;
    // The 7-byte buffer forces several ReadBody calls on most bodies, so partial reads are
    // exercised. Reading stops when ReadBody returns zero or less.
    char buffer[7];
    int n;
    while ((n = response.ReadBody(buffer, sizeof(buffer))) > 0) out.append(buffer, size_t(n));
    return out;
}

std::string Header(const CVHttpResponse& response, const char* name) {
    CVString value;
    if (!response.GetHeader(CVString(name), value)) return "<none>";
    std::string out;
    for (int i = 0; i < value.GetLength(); ++i) out += char(value[i]);
    return out;
}

}  // namespace

TEST(HttpResponse, ReadsStatusLinesWithOrWithoutAReasonAndRefusesOthers) {
    ASSERT_TRUE(vitest::EngineStarted());
    struct Case {
        const char* line;
        int result;
        int status;
    };
    // The status code must be exactly three digits ("20" and "2000" fail) and the version must
    // start with "HTTP/". The reason phrase is optional. -5 is the result Feed gives when it
    // refuses the text.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 0, 200},
        {"HTTP/1.1 204\r\n\r\n", 0, 204},
        {"HTTP/1.0 404 Not Found\r\n\r\n", 0, 404},
        {"HTTP/1.1 20\r\n\r\n", -5, 0},
        {"HTTP/1.1 2000 X\r\n\r\n", -5, 0},
        {"ICY 200 OK\r\n\r\n", -5, 0},
        {"garbage\r\n\r\n", -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CVHttpResponse response;
        EXPECT_EQ(FeedInPieces(response, c.line, 100), c.result);
        // Only a status line that was accepted has a code to check.
        if (c.result != 0) continue;
        EXPECT_EQ(response.GetStatusCode(), c.status);
    }
}

TEST(HttpResponse, HeaderValuesTakeOptionalWhiteSpaceAndNamesAnyCase) {
    ASSERT_TRUE(vitest::EngineStarted());
    CVHttpResponse response;
    // Pieces of 3 split names, colons and values across feeds. The parser still matches names in
    // any case and trims spaces and tabs around values. It skips a line without a colon, and reads
    // "bytes 0-11/1000" as start 0, end 11, total 1000.
    ASSERT_EQ(FeedInPieces(response,
                           "HTTP/1.1 206 Partial\r\nContent-Length:12\r\ncOnTeNt-RaNgE:   bytes 0-11/1000  \r\n"
                           "CheckCode:\tabc\r\nbroken line\r\n\r\n",
                           3),
              0);
    EXPECT_EQ(response.GetContentLength(), 12);
    EXPECT_EQ(response.GetRangeStart(), 0);
    EXPECT_EQ(response.GetRangeEnd(), 11);
    EXPECT_EQ(response.GetRangeTotal(), 1000);
    EXPECT_EQ(Header(response, "checkcode"), "abc");
    EXPECT_EQ(Header(response, "broken line"), "<none>");
    // The headers promise 12 body bytes and none have come, so the response is not complete.
    EXPECT_FALSE(response.IsComplete());
}

TEST(HttpResponse, RefusesNumbersThatAreNotNumbersOrDoNotFit) {
    ASSERT_TRUE(vitest::EngineStarted());
    // Each head must be refused with -5. The cases are: a negative length, and a length with
    // trailing letters. Then a length too large to fit. Then a range whose start is past its end,
    // and a range whose end is not below the total (0-10 of 10). Then a non-digit in a range.
    // Finally, chunk sizes that overflow (0x80000000 and 17 hex digits) and a size that is not
    // hex.
    const char* heads[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n",
        "HTTP/1.1 206 OK\r\nContent-Range: bytes 5-1/10\r\n\r\n",
        "HTTP/1.1 206 OK\r\nContent-Range: bytes 0-10/10\r\n\r\n",
        "HTTP/1.1 206 OK\r\nContent-Range: bytes 0-x/10\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n12345678901234567\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
    };
    for (const char* head : heads) {
        SCOPED_TRACE(head);
        CVHttpResponse response;
        EXPECT_EQ(FeedInPieces(response, head, 1000), -5);
    }
}

TEST(HttpResponse, CapsTheHeaderBlock) {
    ASSERT_TRUE(vitest::EngineStarted());
    CVHttpResponse response;
    std::string head = "HTTP/1.1 200 OK\r\n";
    while (head.size() < size_t(CVHttpResponse::kMaxHeaderBytes)) head += "X-Filler: 0123456789abcdef\r\n";
    EXPECT_EQ(FeedInPieces(response, head, 4096), -5);
}

TEST(HttpResponse, DecodesChunksWithTrailersSplitAnywhere) {
    ASSERT_TRUE(vitest::EngineStarted());
    const std::string message =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 11\r\nX-End: y\r\n\r\n";
    // Piece sizes of 1, 2 and 7 split the size lines, the ";ext=1" extension, the CRLFs and the
    // trailers at every point. The extension is skipped, and the trailer comes back raw, without
    // the final blank line.
    for (size_t piece : {size_t(1), size_t(2), size_t(7), message.size()}) {
        SCOPED_TRACE(piece);
        CVHttpResponse response;
        ASSERT_EQ(FeedInPieces(response, message, piece), 0);
        EXPECT_TRUE(response.IsComplete());
        EXPECT_EQ(Body(response), "hello world");
        int length = 0;
        const char* trailer = response.GetTrailer(&length);
        EXPECT_EQ(std::string(trailer, size_t(length)), "X-Sum: 11\r\nX-End: y\r\n");
    }
    CVHttpResponse bare;
    // A final chunk followed at once by the blank line, with no trailers, also completes.
    ASSERT_EQ(FeedInPieces(bare, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 4), 0);
    EXPECT_TRUE(bare.IsComplete());
    EXPECT_EQ(Body(bare), "hello");
    CVHttpResponse missingCrlf;
    // After the 2 bytes "ab" the parser expects CRLF and finds 'X'. It refuses with -5 and records
    // kChunkNoCrlf as the chunk error.
    EXPECT_EQ(FeedInPieces(missingCrlf, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX", 100), -5);
    EXPECT_EQ(missingCrlf.GetChunkError(), CVHttpResponse::kChunkNoCrlf);
}

// The socket receives into the room after the unread body and feeds from there: body bytes
// stay where they landed or move down over a chunk's framing, whether the client reads
// after every read or only at the end, and bytes past the message are left alone.
TEST(HttpResponse, BodiesReceivedIntoTheRoomComeOutAsFed) {
    ASSERT_TRUE(vitest::EngineStarted());
    std::string chunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", manyBody;
    // Builds 60 chunks whose lengths i*7%23+1 run from 1 to 23. For example, i=1 gives eight 'b's
    // under size line "8", and i=3 gives twenty-two 'd's under "16" (hex). The string manyBody
    // collects the expected joined body.
    for (int i = 1; i <= 60; ++i) {
        const std::string piece(size_t(i * 7 % 23 + 1), char('a' + i % 26));
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunks += size + piece + "\r\n";
        manyBody += piece;
    }
    chunks += "0\r\nX-End: y\r\n\r\n";
    const struct {
        std::string message;
        std::string body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
         "hello world"},
        {chunks, manyBody},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbodyEXTRA", "body"},
    };
    for (const auto& c : cases) {
        for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(64), c.message.size()}) {
            for (bool readAlong : {false, true}) {
                SCOPED_TRACE(::testing::Message() << c.body.substr(0, 10) << " in pieces of " << piece
                                                  << (readAlong ? ", read along" : ""));
                CVHttpResponse response;
                std::string body;
                for (size_t at = 0; at < c.message.size(); at += piece) {
                    const int count = int(std::min(piece, c.message.size() - at));
                    // ReceiveRoom gives space for count bytes after the unread body. The test
                    // copies into it and feeds from that same place, as the socket does, so Feed
                    // has to cope with the framing sitting right behind the body bytes.
                    char* room = response.ReceiveRoom(count);
                    ASSERT_NE(room, nullptr);
                    std::memcpy(room, c.message.data() + at, size_t(count));
                    ASSERT_EQ(response.Feed(room, count), 0);
                    // With readAlong, the body is drained after every feed, and otherwise only at
                    // the end. Both ways must give the same text.
                    if (readAlong) body += Body(response);
                }
                EXPECT_TRUE(response.IsComplete());
                EXPECT_EQ(body + Body(response), c.body);
            }
        }
    }
}

TEST(HttpResponse, LengthDelimitedBodiesStopAtTheLength) {
    ASSERT_TRUE(vitest::EngineStarted());
    CVHttpResponse response;
    // Pieces of 5 end the message in the middle of "EXTRA". A received count of 4 shows the bytes
    // past the length were neither stored nor counted.
    ASSERT_EQ(FeedInPieces(response, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbodyEXTRA", 5), 0);
    EXPECT_TRUE(response.IsComplete());
    EXPECT_EQ(Body(response), "body");
    EXPECT_EQ(response.GetReceivedCount(), 4);
}

TEST(HttpResponse, BodyWithoutLengthRunsUntilThePeerCloses) {
    ASSERT_TRUE(vitest::EngineStarted());
    CVHttpResponse response;
    // With neither Content-Length nor chunked encoding, the body runs until the peer closes.
    // Further Feed calls keep adding to it until FinishAtClose marks it complete.
    ASSERT_EQ(FeedInPieces(response, "HTTP/1.1 200 OK\r\n\r\nsome", 100), 0);
    EXPECT_FALSE(response.IsComplete());
    ASSERT_EQ(response.Feed(" more", 5), 0);
    EXPECT_TRUE(response.FinishAtClose());
    EXPECT_TRUE(response.IsComplete());
    EXPECT_EQ(Body(response), "some more");

    CVHttpResponse cut;
    ASSERT_EQ(FeedInPieces(cut, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", 100), 0);
    // A close after 5 of the 10 promised bytes is not a proper end, so FinishAtClose returns false
    // and the response stays incomplete.
    EXPECT_FALSE(cut.FinishAtClose());
    EXPECT_FALSE(cut.IsComplete());

    CVHttpResponse empty;
    // A 204 response has no body, so it is complete as soon as the headers end.
    ASSERT_EQ(FeedInPieces(empty, "HTTP/1.1 204 No Content\r\n\r\n", 100), 0);
    EXPECT_TRUE(empty.IsComplete());
}

TEST(HttpResponse, ResetForgetsTheLastResponse) {
    ASSERT_TRUE(vitest::EngineStarted());
    CVHttpResponse response;
    ASSERT_EQ(FeedInPieces(response, "HTTP/1.1 206 OK\r\nContent-Range: bytes 0-1/2\r\nContent-Encoding: gzip\r\n"
                                     "Content-Length: 2\r\n\r\nab", 100), 0);
    EXPECT_TRUE(response.IsGzip());
    // Reset clears the status line, the gzip flag and the parsed headers, and sets the range total
    // and content length back to -1. It also sets the count of unread body bytes to zero.
    response.Reset();
    EXPECT_FALSE(response.HasStatusLine());
    EXPECT_FALSE(response.IsGzip());
    EXPECT_EQ(response.GetRangeTotal(), -1);
    EXPECT_EQ(response.GetContentLength(), -1);
    EXPECT_EQ(response.GetUnreadCount(), 0);
    EXPECT_EQ(Header(response, "content-range"), "<none>");
}
