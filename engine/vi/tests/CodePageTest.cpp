#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ViTestSupport.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VString.h"

using _tavin_vi::CVCMMap;
using _tavin_vi::CVString;
using _tavin_vi::VCodeTable;
using vitest::U16;
using vitest::W;

namespace {

class CodePageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vitest::EngineStarted()); }
};

std::u16string DecodePage(const std::string& bytes) {
    std::vector<unsigned short> out(bytes.size() + 1);
    const int n = CVCMMap::MultiByteToWideChar(0, bytes.data(), int(bytes.size()), out.data());
    return std::u16string(reinterpret_cast<const char16_t*>(out.data()), size_t(n));
}

std::string EncodePage(const std::u16string& text) {
    std::string out(text.size() * 2, '\0');
    const auto* units = reinterpret_cast<const unsigned short*>(text.data());
    out.resize(size_t(CVCMMap::WideCharToMultiByte(0, units, int(text.size()), out.data())));
    return out;
}

std::u16string DecodeUtf8(const std::string& bytes) {
    std::vector<unsigned short> out(bytes.size() + 1);
    const int n = CVCMMap::MultiByteToWideChar(65001, bytes.data(), int(bytes.size()), out.data());
    return std::u16string(reinterpret_cast<const char16_t*>(out.data()), size_t(n));
}

std::string EncodeUtf8(const std::u16string& text) {
    std::string out(text.size() * 4 + 1, '\0');
    const auto* units = reinterpret_cast<const unsigned short*>(text.data());
    const int n = CVCMMap::WideCharToMultiByte(65001, units, int(text.size()), out.data());
    out.resize(n ? size_t(n - 1) : 0);
    return out;
}

size_t ValueCount(const VCodeTable& t) {
    size_t n = 0;
    for (int i = 0; i < t.rangeCount; ++i) n += t.ranges[i].count;
    return n;
}

TEST_F(CodePageTest, TablesHaveTheirShape) {
    const VCodeTable& page = CVCMMap::PageToUnicode();
    EXPECT_EQ(page.magic, 0x4D4D);
    EXPECT_EQ(page.version, 0x0200);
    EXPECT_EQ(page.rangeCount, 127);
    EXPECT_EQ(ValueCount(page), 22175u);
    const VCodeTable& uni = CVCMMap::UnicodeToPage();
    EXPECT_EQ(uni.magic, 0x4D57);
    EXPECT_EQ(uni.rangeCount, 30);
    EXPECT_EQ(ValueCount(uni), 23253u);
    size_t mapped = 0;
    for (int i = 0; i < uni.rangeCount; ++i)
        for (int k = 0; k < uni.ranges[i].count; ++k) mapped += uni.ranges[i].values[k] != 0xFFFF;
    EXPECT_EQ(mapped, 22454u);  // 22,056 reverse entries of the page table, 398 best-fit ones
    // Unmapped units inside a range hold 0xFFFF, e.g. in the gaps a range runs on over up
    // to the next one.
    for (unsigned unit : {0x014Eu, 0x2294u, 0x25E6u, 0x263Fu, 0x33A2u, 0xE765u})
        EXPECT_EQ(CVCMMap::Lookup(uni, unit), 0xFFFF) << std::hex << unit;
    EXPECT_EQ(uni.ranges[0].first, 0x00A2);
    EXPECT_EQ(uni.ranges[uni.rangeCount - 1].first + uni.ranges[uni.rangeCount - 1].count - 1, 0xFFE5);
    int largest = 0;
    for (int i = 0; i < uni.rangeCount; ++i)
        if (uni.ranges[i].count > uni.ranges[largest].count) largest = i;
    EXPECT_EQ(uni.ranges[largest].first, 0x4E00);
    EXPECT_EQ(uni.ranges[largest].count, 20902);
    int privateUse = 0;
    for (int i = 0; i < page.rangeCount; ++i)
        for (int k = 0; k < page.ranges[i].count; ++k)
            privateUse += page.ranges[i].values[k] >= 0xE000 && page.ranges[i].values[k] <= 0xF8FF;
    EXPECT_EQ(privateUse, 265);
}

TEST_F(CodePageTest, PageToUnicodeSpotValues) {
    struct Case {
        unsigned code;
        int unit;
    };
    const Case cases[] = {
        {0xA2E3, 0xE76C}, {0xFE50, 0xE815}, {0xA767, 0xE72D}, {0xA770, 0xE736}, {0x817F, 0x003F},
        {0xB0A1, 0x554A}, {0xD6D0, 0x4E2D}, {0xA1A1, 0x3000},
        {0xA140, -1}, {0xAAA1, -1}, {0xF8A1, -1}, {0xA771, -1}, {0x8040, -1}, {0x81FF, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CVCMMap::Lookup(CVCMMap::PageToUnicode(), c.code), c.unit);
    }
}

TEST_F(CodePageTest, DecodesCodePage0) {
    EXPECT_EQ(DecodePage("a\x80z"), u"a€z");
    EXPECT_EQ(DecodePage("\xD6\xD0\xCE\xC4"), u"中文");
    EXPECT_EQ(DecodePage("\xA2\xE3"), u"\uE76C");
    EXPECT_EQ(DecodePage("x\xFFy"), u"xy");            // 0xFF is skipped
    EXPECT_EQ(DecodePage("\xAA\xA1z"), u"z");          // user-defined code: dropped
    EXPECT_EQ(DecodePage(std::string("ab\xD6", 3)), u"ab");  // lead at the end: not read past
    EXPECT_EQ(DecodePage(std::string("a\0b", 3)), u"a");    // stops at a zero byte
}

TEST_F(CodePageTest, MeasureMayExceedConvertedCount) {
    const char text[] = "a\xAA\xA1\xD6\xD0";
    EXPECT_EQ(CVCMMap::MultiByteToWideChar(0, text, 5, nullptr), 3);
    unsigned short out[4] = {};
    EXPECT_EQ(CVCMMap::MultiByteToWideChar(0, text, 5, out), 2);
    EXPECT_EQ(CVString(text).GetLength(), 2);
}

TEST_F(CodePageTest, EncodesCodePage0) {
    EXPECT_EQ(EncodePage(u"a中"), "a\xD6\xD0");
    EXPECT_EQ(EncodePage(u"\u00A2"), "\xA1\xE9");   // best-fit entry
    EXPECT_EQ(EncodePage(u"\uE76C"), "\xA2\xE3");
    EXPECT_EQ(EncodePage(u"€"), "");                  // U+20AC has no two-byte code: dropped
    EXPECT_EQ(EncodePage(u"\u0100x"), "\xA8\xA1x");
    EXPECT_EQ(EncodePage(u"\U0001F600"), "");         // surrogates have no code
}

TEST_F(CodePageTest, EveryPageCodeRoundTripsExceptUserAreas) {
    const VCodeTable& page = CVCMMap::PageToUnicode();
    int checked = 0;
    for (int i = 0; i < page.rangeCount; ++i) {
        for (int k = 0; k < page.ranges[i].count; ++k) {
            const unsigned code = page.ranges[i].first + unsigned(k);
            if ((code & 0xFF) == 0x7F) continue;
            const std::string bytes{char(code >> 8), char(code & 0xFF)};
            const std::u16string unit = DecodePage(bytes);
            ASSERT_EQ(unit.size(), 1u) << std::hex << code;
            EXPECT_EQ(EncodePage(unit), bytes) << std::hex << code;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 22175 - 119);
}

TEST_F(CodePageTest, Utf8EncodesSurrogatePairsAndReplacesLoneOnes) {
    EXPECT_EQ(EncodeUtf8(u"aé中"), "a\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(EncodeUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(EncodeUtf8(u"\xD83D" u"a"), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(EncodeUtf8(u"\xDE00"), "\xEF\xBF\xBD");
    const unsigned short abc[] = {'a', 'b', 'c', 0};
    EXPECT_EQ(CVCMMap::WideCharToMultiByte(65001, abc, -1, nullptr), 4);  // counts a terminator
    EXPECT_EQ(CVCMMap::WideCharToMultiByte(65001, abc, 0, nullptr), 0);
    // A pair cut by the count is not read past it.
    const unsigned short cut[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(CVCMMap::WideCharToMultiByte(65001, cut, 1, nullptr), 4);
}

TEST_F(CodePageTest, Utf8DecodesWithBoundsAndReplacement) {
    struct Case {
        std::string bytes;
        std::u16string want;
    };
    const Case cases[] = {
        {"a\xC3\xA9", u"aé"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},     // four bytes: a surrogate pair
        {"\xE4\xB8", u"\uFFFD"},                  // cut at the end of the count
        {"\x80z", u"\uFFFDz"},                    // stray continuation
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
        // The three-byte range around the surrogates, both ends of it.
        {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", u"\u0800\uD7FF\uE000\uFFFF"},
        {std::string("\xE4\0\xAD", 3), u"\uFFFD"},  // a terminator inside a sequence ends the text
        {"\xE4\xB8z", u"\uFFFDz"},                // broken sequence keeps the next byte
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {std::string("a\0b", 3), u"a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(DecodeUtf8(c.bytes), c.want);
        EXPECT_EQ(CVCMMap::MultiByteToWideChar(65001, c.bytes.data(), int(c.bytes.size()), nullptr),
                  int(c.want.size()));
    }
    EXPECT_EQ(CVCMMap::MultiByteToWideChar(65001, nullptr, 3, nullptr), 0);
    EXPECT_EQ(CVCMMap::MultiByteToWideChar(65001, "abc", 0, nullptr), 0);
}

// ASCII runs are decoded a word at a time: each sequence goes after ASCII of every length
// around a word and before more ASCII, so it lands on every offset of a word, right after a
// full word and at the end of the count. Input and output buffers have their exact sizes,
// so a read past the count or a write past the result is a fault under the sanitizers.
TEST_F(CodePageTest, Utf8ReplacementHoldsAtEveryOffsetOfAnAsciiRun) {
    struct Case {
        std::string bytes;
        std::u16string want;
        bool endsText = false;  // a terminator: nothing after it is decoded
    };
    const Case cases[] = {
        {"", u""},
        {"\x80", u"\uFFFD"},
        {"\xFF", u"\uFFFD"},
        {"\xC1\xBF", u"\uFFFD\uFFFD"},  // overlong two-byte form
        {"\xC3", u"\uFFFD"},
        {"\xC3\xA9", u"é"},
        {"\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
        {"\xC3z", u"\uFFFDz"},
        {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
        {"\xE0\xA0\x80\xEF\xBF\xBF", u"\u0800\uFFFF"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
        {"\xE4\xB8", u"\uFFFD"},
        {"\xE4\xB8z", u"\uFFFDz"},
        {"\xE4\xB8\xAD\xE5", u"中\uFFFD"},
        {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong four-byte form
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF5\x80", u"\uFFFD\uFFFD"},
        {"\xF0\x9F\x98", u"\uFFFD"},
        {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", u"\U0001F600\U0010FFFF"},
        {std::string("\0z", 2), u"", true},
        {std::string("\xE4\0\xAD", 3), u"\uFFFD", true},
    };
    const std::string ascii = "The quick brown fox jumps";
    for (const auto& c : cases) {
        for (size_t before = 0; before <= 17; ++before) {
            for (size_t after : {0, 1, 7, 8, 9}) {
                const std::string bytes = ascii.substr(0, before) + c.bytes + ascii.substr(0, after);
                std::u16string want(ascii.begin(), ascii.begin() + ptrdiff_t(before));
                want += c.want;
                if (!c.endsText) want.append(ascii.begin(), ascii.begin() + ptrdiff_t(after));
                SCOPED_TRACE(::testing::PrintToString(bytes));
                const std::vector<char> input(bytes.begin(), bytes.end());
                const int count = int(input.size());
                EXPECT_EQ(CVCMMap::MultiByteToWideChar(65001, input.data(), count, nullptr), int(want.size()));
                std::vector<unsigned short> out(std::max<size_t>(want.size(), 1));
                const int n = CVCMMap::MultiByteToWideChar(65001, input.data(), count, out.data());
                ASSERT_EQ(n, int(want.size()));
                EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data()), size_t(n)), want);
            }
        }
    }
}

// ASCII, two- and three-byte characters are encoded in loops of their own, each ended by a
// unit of another form, a terminator or the count: each piece goes between ASCII runs of
// several lengths, so it starts and ends runs, and ends the count (an unpaired surrogate too).
// Buffers have their exact sizes, so a read past the count or a write past the result is a
// sanitizer fault.
TEST_F(CodePageTest, Utf8EncodingHoldsWhereRunsMeet) {
    struct Case {
        std::u16string units;
        std::string bytes;
        bool endsText = false;  // a terminator unit: nothing after it is encoded
    };
    const Case cases[] = {
        {u"", ""},
        {u"\x01\x7F", "\x01\x7F"},
        {u"\u0080\u07FF", "\xC2\x80\xDF\xBF"},
        {u"\u0100\u4E00", "\xC4\x80\xE4\xB8\x80"},  // low byte zero: not a terminator
        {u"中山路", "\xE4\xB8\xAD\xE5\xB1\xB1\xE8\xB7\xAF"},
        {u"中é中", "\xE4\xB8\xAD\xC3\xA9\xE4\xB8\xAD"},
        {u"Москва", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
        {u"é中é", "\xC3\xA9\xE4\xB8\xAD\xC3\xA9"},
        {u"\u07FF\u0800\u007F\u0080", "\xDF\xBF\xE0\xA0\x80\x7F\xC2\x80"},  // where the forms meet
        {u"é\U0001F600é", "\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9"},
        {u"é\xD83D", "\xC3\xA9\xEF\xBF\xBD"},
        {u"\u0800\uD7FF\uE000\uFFFF", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {u"\U00010000\U0001F600\U0010FFFF", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {u"中\U0001F600", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {u"\xD83D", "\xEF\xBF\xBD"},                          // unpaired high surrogate
        {u"\xDE00", "\xEF\xBF\xBD"},                          // unpaired low surrogate
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // a pair the wrong way round
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {u"中\xDBFF", "\xE4\xB8\xAD\xEF\xBF\xBD"},
        {std::u16string(u"\0z", 2), "", true},
        {std::u16string(u"中\0z", 3), "\xE4\xB8\xAD", true},
        {std::u16string(u"a\0\u4E00", 3), "a", true},
        {std::u16string(u"é\0z", 3), "\xC3\xA9", true},
    };
    const std::u16string ascii = u"The quick brown fox jumps";
    for (const auto& c : cases) {
        for (size_t before = 0; before <= 9; ++before) {
            for (size_t after : {0, 1, 3, 4, 5, 8, 9}) {
                const std::u16string text = ascii.substr(0, before) + c.units + ascii.substr(0, after);
                std::string want(ascii.begin(), ascii.begin() + ptrdiff_t(before));
                want += c.bytes;
                if (!c.endsText) want.append(ascii.begin(), ascii.begin() + ptrdiff_t(after));
                SCOPED_TRACE(::testing::PrintToString(std::vector<unsigned short>(text.begin(), text.end())));
                const std::vector<unsigned short> units(text.begin(), text.end());
                const int count = int(units.size());
                const int need = want.empty() ? 0 : int(want.size()) + 1;  // counts a terminator
                EXPECT_EQ(CVCMMap::WideCharToMultiByte(65001, units.data(), count, nullptr), need);
                std::vector<char> out(std::max<size_t>(want.size(), 1));
                ASSERT_EQ(CVCMMap::WideCharToMultiByte(65001, units.data(), count, out.data()), need);
                EXPECT_EQ(std::string(out.data(), want.size()), want);
                if (c.endsText) continue;
                // Up to the terminator, and into a buffer of the size asked for or one less.
                std::vector<unsigned short> terminated = units;
                terminated.push_back(0);
                EXPECT_EQ(CVCMMap::WideCharToMultiByte(65001, terminated.data(), -1, nullptr), need);
                if (need == 0) continue;
                const CVString string(terminated.data());
                std::vector<char> exact(size_t(need), 'x');
                ASSERT_EQ(CVCMMap::UnicodeToUtf8(string, exact.data(), need), need);
                EXPECT_EQ(std::string(exact.data()), want);
                std::vector<char> short1(size_t(need - 1) + 1, 'x');  // the byte after it is a guard
                EXPECT_EQ(CVCMMap::UnicodeToUtf8(string, short1.data(), need - 1), 0);
                EXPECT_EQ(std::count(short1.begin(), short1.end(), 'x'), need);
            }
        }
    }
}

TEST_F(CodePageTest, UrlEncodeKeepsUnreservedOnly) {
    EXPECT_EQ(U16(CVCMMap::UrlEncode(CVString(W(u"a b/é")))), u"a%20b%2F%C3%A9");
    EXPECT_EQ(U16(CVCMMap::UrlEncode(CVString(W(u"AZaz09-._~!*")))), u"AZaz09-._~%21%2A");
    EXPECT_TRUE(CVCMMap::UrlEncode(CVString()).IsEmpty());
}

TEST_F(CodePageTest, UnicodeToUtf8Sizes) {
    char out[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(CVCMMap::UnicodeToUtf8(CVString("abc"), out, 8), 4);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(CVCMMap::UnicodeToUtf8(CVString("abc"), out, 3), 0);
    EXPECT_EQ(CVCMMap::UnicodeToUtf8(CVString("abc"), nullptr, 0), 4);
    EXPECT_EQ(CVCMMap::UnicodeToUtf8(CVString(), out, 8), 0);
    // A first unit that ends the text: nothing to write, not even the terminator.
    CVString leadingZero("ab");
    leadingZero.SetAt(0, 0);
    EXPECT_EQ(CVCMMap::UnicodeToUtf8(leadingZero, out + 1, 7), 0);
    EXPECT_EQ(out[0], 'a');
}

TEST_F(CodePageTest, Utf8ConvertsToStringAndToCodePage0) {
    EXPECT_EQ(U16(CVCMMap::Utf8ToUnicode("\xE4\xB8\xAD!", 4)), u"中!");
    int length = 0;
    char* ansi = CVCMMap::Utf8ToAnsi("\xE4\xB8\xAD!", 4, &length);
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(ansi, "\xD6\xD0!");
    EXPECT_EQ(_tavin_vi::VCountOf(ansi), 4u);
    _tavin_vi::VDelete(ansi);
    EXPECT_EQ(CVCMMap::Utf8ToAnsi(nullptr, 3, &length), nullptr);
    EXPECT_EQ(CVCMMap::Utf8ToAnsi("x", 0, &length), nullptr);
}

}  // namespace
