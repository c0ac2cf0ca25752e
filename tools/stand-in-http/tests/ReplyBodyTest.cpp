// Reply bodies and the programs' options: Accept-Encoding with q-values, gzip members, byte
// ranges, ports.
#include "stand_in/ReplyBody.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "stand_in/ByteRanges.h"
#include "stand_in/CommandLine.h"

// Each case is an Accept-Encoding value and whether gzip is taken: a q of zero refuses, even when
// "*" would allow it, in either order; a q that is not a number refuses too; names are matched
// whole and without case, so "GZIP" is taken and "gzipped" is not.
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

// 70000 bytes of one letter, so the compressed member is far smaller than the data and must be
// inflated in full to match.
TEST(ReplyBody, GzipMembersInflateToTheData) {
    const std::string data(70000, 'q');
    const std::string member = stand_in::gzipCompress(data, Z_BEST_COMPRESSION);
    ASSERT_TRUE(member.starts_with("\x1f\x8b"));
    // Ten bytes more than the data, so a wrong, longer output could not pass by filling the buffer
    // exactly.
    std::string out(data.size() + 10, '\0');
    z_stream stream{};
    // With zlib, a window of 15 plus 16 makes inflate expect a gzip wrapper, so a raw deflate
    // stream would not reach Z_STREAM_END.
    inflateInit2(&stream, 15 + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    stream.avail_in = uInt(member.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // Z_FINISH with all the input given at once: Z_STREAM_END only if the member is complete,
    // trailer included.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    EXPECT_EQ(out, data);
    EXPECT_EQ(stand_in::gzipCompress(data), stand_in::gzipCompress(data));  // the same bytes every time
}

// Only plain decimal digits are taken: a sign, a space, a letter, leading zeros ("000080") or a
// value over 65535 is refused, while "0" is taken.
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

// A satisfiable set is listed as spans; an empty string is a header that parses but asks for
// nothing the body has ("bytes=100-" on 100 bytes, "bytes=-0"). A suffix takes the last bytes
// ("-10" is 90-99) and is cut to the body ("-500" is 0-99). An end past the body is cut to 99. A
// range that cannot be satisfied is dropped from a list ("0-1,200-300" keeps 0-1), and empty list
// items are skipped.
TEST(ReplyBody, RangeHeadersGiveThePartsABodyHas) {
    struct Case {
        const char* header;
        const char* spans;  // "first-last;..." for a body of 100 bytes; nullptr: a header to ignore
    };
    const Case cases[] = {
        {"bytes=0-9", "0-9;"},
        {"bytes=90-", "90-99;"},
        {"bytes=95-200", "95-99;"},
        {"bytes=-10", "90-99;"},
        {"bytes=-500", "0-99;"},
        {"bytes=-0", ""},
        {"bytes=100-", ""},
        {"Bytes=0-0, 5-6 ,, 98-", "0-0;5-6;98-99;"},
        {"bytes=0-1,200-300", "0-1;"},
        {"bytes=9-2", nullptr},
        {"bytes=", nullptr},
        {"bytes=a-b", nullptr},
        {"bytes=1-2-3", nullptr},
        {"bytes=0-1,x", nullptr},
        {"bytes 0-5", nullptr},
        {"items=0-5", nullptr},
        {"bytes=18446744073709551616-", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto asked = stand_in::parseByteRanges(c.header);
        ASSERT_EQ(asked.has_value(), c.spans != nullptr);
        if (!asked) continue;
        std::string spans;
        for (const stand_in::ByteSpan& span : stand_in::satisfiableSpans(*asked, 100))
            spans += std::to_string(span.first) + "-" + std::to_string(span.last) + ";";
        EXPECT_EQ(spans, c.spans);
    }
    // A body of no bytes satisfies no range, a suffix one included.
    EXPECT_TRUE(stand_in::satisfiableSpans(*stand_in::parseByteRanges("bytes=-5"), 0).empty());
}

// Ranges that overlap, or lie closer than a part's head, are merged into ascending spans, so
// that many ranges over the same bytes cannot multiply a reply; ranges apart keep their order.
TEST(ReplyBody, OverlappingOrCloseRangesAreMerged) {
    // partOverhead is the byte count below which the gap between two ranges is closed up.
    struct Case {
        const char* header;
        uint64_t partOverhead;
        const char* spans;  // for a body of 100 bytes
    };
    // Between 0-9 and 20-29 lie 10 bytes: an overhead of 10 keeps them apart and in their order,
    // 11 merges them into 0-29. With an overhead of 2, each one-byte gap in "0-0,2-2,4-4,6-6" is
    // closed, giving 0-6. In "50-59,0-9,55-70", 55-70 overlaps 50-59, and the result comes out
    // ascending as 0-9 then 50-70.
    const Case cases[] = {
        {"bytes=0-,0-,0-,0-", 0, "0-99;"},
        {"bytes=0-9,0-9,0-9", 80, "0-9;"},
        {"bytes=-10,90-", 0, "90-99;"},
        {"bytes=50-59,0-9", 0, "50-59;0-9;"},
        {"bytes=50-59,0-9,55-70", 0, "0-9;50-70;"},
        {"bytes=0-50,10-20,30-40", 0, "0-50;"},
        {"bytes=0-9,10-19", 0, "0-9;10-19;"},
        {"bytes=20-29,0-9", 10, "20-29;0-9;"},
        {"bytes=20-29,0-9", 11, "0-29;"},
        {"bytes=0-0,2-2,4-4,6-6", 2, "0-6;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        std::string spans;
        for (const stand_in::ByteSpan& span : stand_in::satisfiableSpans(*stand_in::parseByteRanges(c.header), 100, c.partOverhead))
            spans += std::to_string(span.first) + "-" + std::to_string(span.last) + ";";
        EXPECT_EQ(spans, c.spans);
    }
}
