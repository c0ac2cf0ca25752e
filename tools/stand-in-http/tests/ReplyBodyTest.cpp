// Reply bodies and the programs' options: Accept-Encoding with q-values, gzip members, ports.
#include "stand_in/ReplyBody.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "RequestHead.h"
#include "stand_in/CommandLine.h"

TEST(ReplyBody, GzipIsTakenOnlyWhenAcceptedWithAQualityAboveZero) {
    struct Case {
        const char* header;
        bool gzip;
    };
    const Case cases[] = {
        {"gzip", true},          {"GZIP", true},          {"x-gzip", true},        {"deflate, gzip", true},
        {"gzip;q=0.5", true},    {"gzip ; q=1", true},    {"*", true},             {"br, *;q=0.1", true},
        {"", false},             {"deflate", false},      {"gzip;q=0", false},     {"gzip; q=0.000", false},
        {"*;q=0", false},        {"gzip;q=0, *", false},  {"*, gzip;q=0", false},  {"gzip;q=abc", false},
        {"identity", false},     {"gzipped", false},
    };
    for (const Case& c : cases) EXPECT_EQ(stand_in::acceptsGzip(c.header), c.gzip) << c.header;
}

TEST(ReplyBody, GzipMembersInflateToTheData) {
    const std::string data(70000, 'q');
    const std::string member = stand_in::gzipCompress(data, Z_BEST_COMPRESSION);
    ASSERT_TRUE(member.starts_with("\x1f\x8b"));
    std::string out(data.size() + 10, '\0');
    z_stream stream{};
    inflateInit2(&stream, 15 + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    stream.avail_in = uInt(member.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    EXPECT_EQ(out, data);
    EXPECT_EQ(stand_in::gzipCompress(data), stand_in::gzipCompress(data));  // the same bytes every time
}

TEST(ReplyBody, PortsAreDecimalNumbersUpTo65535) {
    struct Case {
        const char* text;
        int port;  // -1: refused
    };
    const Case cases[] = {{"0", 0},      {"8003", 8003}, {"65535", 65535}, {"65536", -1}, {"99999", -1},
                          {"abc", -1},   {"", -1},       {"-1", -1},       {"12a", -1},   {" 80", -1},
                          {"000080", -1}};
    for (const Case& c : cases) {
        const std::optional<int> port = stand_in::parsePort(c.text);
        EXPECT_EQ(port.value_or(-1), c.port) << c.text;
    }
}

TEST(RequestHead, TheHeadIsFoundOnceWhateverTheSplit) {
    const std::string head = "GET /x HTTP/1.1\r\nA: b\r\n\r\nbody";
    for (size_t step = 1; step <= head.size(); ++step) {
        SCOPED_TRACE(step);
        stand_in::HeadScanner scanner;
        std::string buffer;
        std::optional<size_t> end;
        for (size_t at = 0; at < head.size() && !end; at += step) {
            buffer += head.substr(at, step);
            end = scanner.scan(buffer);
        }
        ASSERT_TRUE(end);
        EXPECT_EQ(*end, head.size() - 4);
        EXPECT_EQ(scanner.requestLineLength(), 15u);
    }
}

TEST(RequestHead, LongTargetsAndRangesAreKeptFromTheLibrary) {
    const std::string target = "/t?" + std::string(5000, 'k');
    const std::string head = "GET " + target + " HTTP/1.1\r\nHost: a\r\nRANGE:  bytes=1-2 \r\nX: y\r\n\r\nrest";
    const stand_in::PreparedHead prepared =
        stand_in::prepareHead(head, head.find("\r\n"), head.find("\r\n\r\n") + 4);
    EXPECT_EQ(prepared.longTarget, target);
    EXPECT_EQ(prepared.range, "bytes=1-2");
    EXPECT_EQ(prepared.bytes, "GET /long-request-line HTTP/1.1\r\nHost: a\r\nX: y\r\n\r\nrest");
    const std::string shortHead = "GET /s HTTP/1.1\r\n\r\n";
    const stand_in::PreparedHead plain = stand_in::prepareHead(shortHead, 15, shortHead.size());
    EXPECT_EQ(plain.bytes, shortHead);
    EXPECT_FALSE(plain.longTarget);
    EXPECT_FALSE(plain.range);
}
