/*
 * Tests CVString's storage and its edge cases. A non-empty string keeps its length in the four
 * bytes just before the character buffer and ends with a zero, and an empty one has a null buffer.
 * The tests check comparisons, substrings, deletion and search at out-of-range indexes, appending
 * and assignment, case changes, and formatting. Every test first needs the engine started, which
 * the fixture's SetUp asserts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ViTestSupport.h"
#include "vi/vos/vbase/VString.h"

using _tavin_vi::CVString;
using vitest::U16;
using vitest::W;

namespace {

class StringTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vitest::EngineStarted()); }
};

// Reads the 32-bit count stored in the four bytes in front of the buffer; only meaningful when
// GetBuffer is non-null. For "héllo" it gives 5, a count of UTF-16 units rather than bytes.
uint32_t BlockCount(const CVString& s) {
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<const char*>(s.GetBuffer()) - 4, 4);
    return n;
}

TEST_F(StringTest, KeepsCountInFrontAndZeroTerminator) {
    CVString s(W(u"héllo"));
    ASSERT_NE(s.GetBuffer(), nullptr);
    EXPECT_EQ(BlockCount(s), 5u);
    // The zero sits at the index equal to the count, one past the last character.
    EXPECT_EQ(s.GetBuffer()[5], 0);
    EXPECT_EQ(CVString().GetBuffer(), nullptr);
    EXPECT_EQ(CVString("").GetBuffer(), nullptr);
    EXPECT_EQ(CVString(static_cast<const char*>(nullptr)).GetLength(), 0);
}

TEST_F(StringTest, CompareEmptyEdges) {
    const CVString empty, a("a");
    EXPECT_EQ(empty.Compare(""), 0);
    EXPECT_EQ(empty.Compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(empty.Compare("a"), 1);       // the text forms answer 1, not -1
    EXPECT_EQ(empty.Compare(W(u"a")), 1);
    EXPECT_EQ(empty.Compare(a), -1);
    EXPECT_EQ(a.Compare(empty), 1);
    EXPECT_EQ(a.Compare(""), 1);
    EXPECT_EQ(CVString("abc").Compare("abd"), -1);
    EXPECT_EQ(CVString("abd").Compare(CVString("abc")), 1);
    EXPECT_TRUE(CVString("x") == CVString("x"));
    EXPECT_TRUE(CVString("x") != CVString("X"));
}

TEST_F(StringTest, CompareNoCaseReturnsRawDifference) {
    EXPECT_EQ(CVString("ABC").CompareNoCase(CVString("abc")), 0);
    EXPECT_EQ(CVString("abc").CompareNoCase(CVString("abe")), 'c' - 'e');
    EXPECT_EQ(CVString("abc").CompareNoCase(CVString()), 1);
    EXPECT_EQ(CVString().CompareNoCase(CVString("a")), -1);
}

TEST_F(StringTest, SubstringEdges) {
    const CVString abc("abc");
    struct Case {
        CVString got;
        const char16_t* want;
    };
    // A start at or past the end, or a count of zero or less, gives empty. A count running past
    // the end stops at the end, so Mid(1, 5) on "abc" gives "bc" and Right(10) gives the whole
    // string.
    const Case cases[] = {
        {abc.Mid(3, 2), u""},   {abc.Mid(1, 0), u""},    {abc.Mid(1, -1), u""},  {abc.Mid(1, 5), u"bc"},
        {abc.Right(10), u"abc"}, {abc.Right(-1), u""},   {abc.Right(0), u""},    {abc.Right(2), u"bc"},
        {abc.Left(2), u"ab"},    {CVString().Mid(0, 1), u""},
    };
    for (const auto& c : cases) EXPECT_EQ(U16(c.got), std::u16string(c.want));
}

TEST_F(StringTest, DeleteEdges) {
    struct Case {
        int index, count, result;
        const char16_t* left;
    };
    // Each case is index, count, the length Delete returns and the text left. A negative index is
    // treated as 0, so {-2, 1} removes "a" and leaves "bc" (2). An index past the end removes
    // nothing, and leaving nothing frees the buffer.
    const Case cases[] = {
        {-2, 1, 2, u"bc"}, {1, 10, 1, u"a"}, {5, 1, 3, u"abc"}, {0, 0, 3, u"abc"},
        {-1, 3, 0, u""},   {1, 1, 2, u"ac"}, {0, 3, 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        CVString s("abc");
        EXPECT_EQ(s.Delete(c.index, c.count), c.result);
        EXPECT_EQ(U16(s), std::u16string(c.left));
        if (c.result == 0) {
            EXPECT_EQ(s.GetBuffer(), nullptr);
        }
    }
    CVString empty;
    EXPECT_EQ(empty.Delete(0, 1), 0);
}

TEST_F(StringTest, FindEdges) {
    const CVString abc("abc");
    const unsigned short emptyText[] = {0};
    EXPECT_EQ(abc.Find(""), -1);                // empty 8-bit text converts to a null pointer
    // The start index is returned for an empty needle only while the start is inside the string: 1
    // in "abc" is found, 3 and 4 are not.
    EXPECT_EQ(abc.Find(emptyText, 1), 1);      // a real empty needle is found at start
    EXPECT_EQ(abc.Find(emptyText, 3), -1);
    EXPECT_EQ(abc.Find(emptyText, 4), -1);
    EXPECT_EQ(abc.Find(static_cast<unsigned short>('c'), 3), -1);
    // A negative start is treated as 0, so 'c' is found at 2.
    EXPECT_EQ(abc.Find(static_cast<unsigned short>('c'), -5), 2);
    EXPECT_EQ(abc.Find("bc"), 1);
    EXPECT_EQ(abc.Find(W(u"bc"), 2), -1);
    EXPECT_EQ(CVString("abcabc").ReverseFind('b'), 4);
    EXPECT_EQ(CVString().ReverseFind('b'), -1);
    EXPECT_EQ(CVString().Find(W(u"a")), -1);
}

TEST_F(StringTest, AppendAndAssign) {
    CVString s;
    s += "";
    EXPECT_EQ(s.GetBuffer(), nullptr);
    s += "ab";
    s += CVString();
    s += W(u"中");
    s += static_cast<unsigned short>('!');
    EXPECT_EQ(U16(s), u"ab中!");
    // a, b, 中 and ! are four UTF-16 units, so the stored count is 4.
    EXPECT_EQ(BlockCount(s), 4u);
    EXPECT_EQ(U16(CVString("x") + CVString("y")), u"xy");
    EXPECT_EQ(U16("x" + CVString("y")), u"xy");
    EXPECT_EQ(U16(CVString("x") + "y"), u"xy");
    CVString self("same");
    const CVString& same = self;  // assigned to itself through another name
    self = same;
    EXPECT_EQ(U16(self), u"same");
    self = CVString();
    EXPECT_TRUE(self.IsEmpty());
}

TEST_F(StringTest, InPlaceChanges) {
    CVString s(W(u"aBc-é"));
    s.MakeUpper();
    EXPECT_EQ(U16(s), u"ABC-é");
    s.MakeLower();
    EXPECT_EQ(U16(s), u"abc-é");
    EXPECT_EQ(s.Replace('c', 'x'), 1);
    EXPECT_EQ(s.Replace('x', 'x'), 0);
    s.SetAt(0, 'z');
    s.SetAt(99, 'q');
    EXPECT_EQ(U16(s), u"zbx-é");
    EXPECT_EQ(s.GetAt(99), 0);
    EXPECT_EQ(s.GetAt(-1), 0);
}

TEST_F(StringTest, FormatsThroughEightBitText) {
    CVString s;
    // The arguments go through 8-bit formatting, so %s takes a char pointer and %05.1f pads 3.25
    // to five characters.
    s.Format(W(u"%d-%s-%05.1f"), -12, "ab", 3.25);
    EXPECT_EQ(U16(s), u"-12-ab-003.2");
    s.Format(W(u"%s"), "\xD6\xD0");  // code page 0 bytes of 中
    EXPECT_EQ(U16(s), u"中");
}

TEST_F(StringTest, FormatCutsLongOutputInsteadOfOverflowing) {
    std::string longText(3000, 'x');
    CVString s;
    s.Format(W(u"<%s>"), longText.c_str());
    // The 3002 characters of "<...>" come back cut to 511. The start is kept, so the first
    // character is still '<'.
    EXPECT_EQ(s.GetLength(), 511);
    EXPECT_EQ(s[0], '<');
}

}  // namespace
