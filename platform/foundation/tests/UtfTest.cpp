#include "foundation/Utf.h"

#include <gtest/gtest.h>

namespace foundation::utf {
namespace {

// "a" U+00E9 U+4E2D U+1F600 "b": 1 + 1 + 1 + 2 + 1 UTF-16 units.
const std::string kMixed = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80" "b";

TEST(Utf, CountsUtf16UnitsWithSurrogatePairsAndInvalidBytes) {
    struct Case { std::string text; std::size_t units; };
    const Case cases[] = {
        {"", 0},
        {"hello", 5},
        {kMixed, 6},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 4},
        {"\xFF", 1},                          // stray byte: one U+FFFD
        {"a\xE4\xB8", 2},                     // truncated 3-byte sequence: one U+FFFD
        {"\xED\xA0\x80", 3},                  // encoded surrogate: each byte replaced
        {"\xC0\xAF", 2},                      // overlong "/": each byte replaced
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf16Length(c.text), c.units);
        EXPECT_EQ(toUtf16(c.text).size(), c.units);
    }
}

TEST(Utf, SubstringByUnitsNeverSplitsAPair) {
    struct Case { std::size_t start, length; std::string want; };
    const Case cases[] = {
        {0, 1, "a"},
        {1, 2, "\xC3\xA9\xE4\xB8\xAD"},
        {3, 2, "\xF0\x9F\x98\x80"},
        {3, 1, ""},                            // ends inside the pair: pair left out
        {4, 2, "\xF0\x9F\x98\x80" "b"},        // starts inside the pair: pair taken whole
        {5, 10, "b"},                          // length clamped
        {9, 1, ""},                            // start past the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << "+" << c.length);
        EXPECT_EQ(utf16Substring(kMixed, c.start, c.length), c.want);
    }
    for (std::size_t split = 0; split <= 6; ++split)
        EXPECT_EQ(utf16Substring(kMixed, 0, split) + utf16Substring(kMixed, split, 99), kMixed) << split;
}

TEST(Utf, SubstringOfInvalidTextIsValidUtf8) {
    const std::string result = utf16Substring("x\xFFy\xE4\xB8", 1, 3);
    EXPECT_EQ(result, "\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(Utf, ConvertsBothWaysWithReplacementCharacters) {
    EXPECT_EQ(fromUtf16(toUtf16(kMixed)), kMixed);
    EXPECT_EQ(fromUtf16(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");     // lone high surrogate
    EXPECT_EQ(fromUtf16(u"\xDC00"), "\xEF\xBF\xBD");               // lone low surrogate
    EXPECT_EQ(toUtf16("a\x80"), u"a\xFFFD");
    EXPECT_EQ(sanitized("ok\xC3"), "ok\xEF\xBF\xBD");
}

TEST(Utf, ChecksValidity) {
    EXPECT_TRUE(isValidUtf8(kMixed));
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("\xF4\x8F\xBF\xBF"));   // U+10FFFF
    for (const std::string bad : {"\xF4\x90\x80\x80", "\xED\xA0\x80", "\xC0\x80", "\xE4\xB8", "\x80"})
        EXPECT_FALSE(isValidUtf8(bad)) << ::testing::PrintToString(bad);
}

TEST(Utf, ReadsAndWritesLatin1) {
    EXPECT_EQ(fromLatin1("caf\xE9"), "caf\xC3\xA9");
    // UTF-8 bytes read as Latin-1 become one character per byte.
    EXPECT_EQ(utf16Length(fromLatin1("\xE4\xB8\xAD")), 3u);
    EXPECT_EQ(toLatin1("caf\xC3\xA9"), std::optional<std::string>("caf\xE9"));
    EXPECT_EQ(toLatin1("\xE4\xB8\xAD"), std::nullopt);
    EXPECT_EQ(toLatin1("\xFF"), std::nullopt);
}

TEST(Utf, MapsCase) {
    EXPECT_EQ(lowercased("MAX-AGE \xC3\x89"), "max-age \xC3\xA9");
    EXPECT_EQ(uppercased("utf-8"), "UTF-8");
}

}  // namespace
}  // namespace foundation::utf
