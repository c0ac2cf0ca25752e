/*
 * Checks the two Base64 codecs. One encoder breaks lines with CRLF after every 48 input bytes, and
 * its decoder skips any character outside the alphabet. In the XmlTree pair, the decoder stops at
 * padding and the encoder breaks lines at a given length.
 */
#include "net/codec/Base64.h"

#include <gtest/gtest.h>

#include "net/xml/XmlTreeData.h"

using net::Bytes;

namespace {

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes counting(size_t n) {
    Bytes out(n);
    // i * 7 wraps modulo 256, giving varied byte values rather than a run of one value.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7);
    return out;
}

}  // namespace

TEST(Base64, EncodesAndDecodesRfc4648Vectors) {
    struct Case { const char* plain; const char* encoded; };
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(net::base64EncodedString(bytes(c.plain)), c.encoded);
        EXPECT_EQ(net::base64Encoding(bytes(c.plain)), c.encoded);
        EXPECT_EQ(net::dataFromBase64String(c.encoded), bytes(c.plain));
        EXPECT_EQ(net::newDataWithBase64EncodedString(c.encoded), bytes(c.plain));
    }
}

TEST(Base64, BreaksLinesAfter48BytesWithCrLf) {
    const std::string of48 = net::base64EncodedString(counting(48));
    EXPECT_EQ(of48.size(), 64u);
    EXPECT_EQ(of48.find('\r'), std::string::npos);

    const std::string of49 = net::base64EncodedString(counting(49));
    // 49 bytes give 64 characters for the first 48, a CRLF, and 4 characters for the last byte
    // with its padding.
    ASSERT_EQ(of49.size(), 64u + 2 + 4);
    EXPECT_EQ(of49.substr(64, 2), "\r\n");
    EXPECT_EQ(of49.substr(0, 64), of48);

    EXPECT_EQ(net::base64EncodedStringWithSeparateLines(counting(200), false).find('\r'), std::string::npos);
    const std::string of96 = net::base64EncodedString(counting(96));
    EXPECT_EQ(of96.size(), 64u + 2 + 64);   // no break after the last line
}

TEST(Base64, DecodingSkipsEverythingOutsideTheAlphabet) {
    const Bytes data = counting(100);
    const std::string lines = net::base64EncodedString(data);
    EXPECT_EQ(net::dataFromBase64String(lines), data);
    EXPECT_EQ(net::dataFromBase64String(" " + lines + "\r\n"), data);
    EXPECT_EQ(net::dataFromBase64String("Zm9v\nYmFy\n"), bytes("foobar"));
}

TEST(Base64, PartialGroupsGiveOnlyWholeBytes) {
    EXPECT_EQ(net::dataFromBase64String("Zg"), bytes("f"));
    EXPECT_EQ(net::dataFromBase64String("Zm8"), bytes("fo"));
    // Only whole bytes are kept: 2 characters carry 12 bits, which is one byte, 3 carry 18 bits
    // for two bytes, and a lone character's 6 bits give none.
    EXPECT_EQ(net::dataFromBase64String("Z"), Bytes());
    EXPECT_EQ(net::dataFromBase64String("Zm9vY"), bytes("foo"));
    EXPECT_EQ(net::dataFromBase64String("Zm9v\xc3\xa9"), Bytes());   // non-ASCII: no data
}

TEST(Base64, XmlTreeDecoderStopsAtPaddingAndWritesNothingForOneCharacter) {
    // Decoding ends at the first '=', so nothing after it is read.
    EXPECT_EQ(net::newDataWithBase64EncodedString("Zm9vYg==ignored"), bytes("foob"));
    EXPECT_EQ(net::newDataWithBase64EncodedString("Zm9vY="), bytes("foo"));
    EXPECT_EQ(net::newDataWithBase64EncodedString("Zm9vY"), bytes("foo"));
    EXPECT_EQ(net::newDataWithBase64EncodedString("Z"), Bytes());
    EXPECT_EQ(net::newDataWithBase64EncodedString("Zm 9v\nYg"), bytes("foob"));
}

TEST(Base64, XmlTreeEncoderBreaksLinesAtTheLineLength) {
    // A break follows each four-character group that brings the line to the length or past it. So
    // 6 breaks after 8 characters and the last 4 get none, while 16 characters at a length of 8
    // end with a break.
    EXPECT_EQ(net::base64EncodingWithLineLength(bytes("foobarfoobar"), 8), "Zm9vYmFy\nZm9vYmFy\n");
    EXPECT_EQ(net::base64EncodingWithLineLength(bytes("foobarfoo"), 6), "Zm9vYmFy\nZm9v");
    // A line length of 0 means no breaks at all.
    EXPECT_EQ(net::base64EncodingWithLineLength(bytes("foobar"), 0), "Zm9vYmFy");
}
