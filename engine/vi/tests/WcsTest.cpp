/*
 * Tests the engine's UTF-16 string routines and its clock functions. Each string case feeds a
 * UTF-16 literal, seen through vitest::W as engine units, and checks an exact result or pointer.
 * The clock cases compare against CLOCK_MONOTONIC and check that the time record is filled within
 * its range.
 */
#include <gtest/gtest.h>

#include <time.h>

#include "ViTestSupport.h"
#include "vi/vos/vbase/VTime.h"
#include "vi/vos/vbase/VWcs.h"

using namespace _tavin_vi;
using vitest::W;

namespace {

TEST(Wcs, ToIntegerEdges) {
    struct Case {
        const char16_t* text;
        int want;
    };
    // vi_wtoi accepts only a leading '-', so "+5" and " 5" give 0. It stops at the first
    // non-digit, so "-12x" gives -12. "2147483648" must give the INT_MIN bit pattern.
    const Case cases[] = {
        {u"-12x", -12}, {u"+5", 0}, {u" 5", 0}, {u"", 0}, {u"-", 0}, {u"2147483648", int(0x80000000u)}, {u"42", 42},
    };
    for (const auto& c : cases) EXPECT_EQ(vi_wtoi(W(c.text)), c.want);
}

TEST(Wcs, CompareFamilies) {
    EXPECT_EQ(vi_wcscmp(W(u"abc"), W(u"abc")), 0);
    // vi_wcscmp gives only -1, 0 or 1, while vi_wcsicmp and vi_wcsncmp give the difference of the
    // first unequal units.
    EXPECT_EQ(vi_wcscmp(W(u"ab"), W(u"abc")), -1);
    EXPECT_EQ(vi_wcscmp(W(u"\uFFFF"), W(u"a")), 1);  // unsigned units
    EXPECT_EQ(vi_wcsicmp(W(u""), W(u"b")), -'b');
    EXPECT_EQ(vi_wcsicmp(W(u"abC"), W(u"ABc")), 0);
    EXPECT_EQ(vi_wcsicmp(W(u"abc"), W(u"ab")), 'c');
    EXPECT_EQ(vi_wcsicmp(W(u"A"), W(u"c")), 'a' - 'c');
    // Folding goes to lower case: '[' (0x5B) lies between 'Z' and 'a', so the result is negative.
    // Folding to upper case would make it positive.
    EXPECT_EQ(vi_wcsicmp(W(u"["), W(u"a")), '[' - 'a');
    // A count of 0 compares nothing. A count of 3 first reaches 'x' against 'y'.
    EXPECT_EQ(vi_wcsncmp(W(u"abx"), W(u"aby"), 0), 0);
    EXPECT_EQ(vi_wcsncmp(W(u"abx"), W(u"aby"), 1), 0);
    EXPECT_EQ(vi_wcsncmp(W(u"xbc"), W(u"abc"), 1), 'x' - 'a');
    EXPECT_EQ(vi_wcsncmp(W(u"abx"), W(u"aby"), 2), 0);
    EXPECT_EQ(vi_wcsncmp(W(u"abx"), W(u"aby"), 3), 'x' - 'y');
}

TEST(Wcs, SearchAndCase) {
    const unsigned short* hay = W(u"abcabc");
    EXPECT_EQ(vi_wcsstr(hay, W(u"ca")), hay + 2);
    // An empty needle matches at the start of a non-empty haystack but gives null for an empty
    // haystack.
    EXPECT_EQ(vi_wcsstr(hay, W(u"")), hay);
    EXPECT_EQ(vi_wcsstr(W(u""), W(u"")), nullptr);
    EXPECT_EQ(vi_wcschr(hay, 'c'), hay + 2);
    EXPECT_EQ(vi_wcsrchr(hay, 'c'), hay + 5);
    EXPECT_EQ(vi_wcschr(hay, 'z'), nullptr);
    // Only ASCII letters change case: 0xE9 here and 0xC9 in the narrow string stay as they are.
    unsigned short text[] = {'a', 'Z', 0xE9, 0};
    vi_wcsupr(text);
    EXPECT_EQ(text[0], 'A');
    EXPECT_EQ(text[2], 0xE9);
    char narrow[] = "AbC\xC9";
    EXPECT_STREQ(vi_strlwr(narrow), "abc\xC9");
}

TEST(Clock, TicksFollowTheMonotonicClockNotTheWallClock) {
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    // Milliseconds of the monotonic clock, truncated to 32 bits the same way a tick count is.
    const uint32_t expected = uint32_t(uint64_t(mono.tv_sec) * 1000u + uint64_t(mono.tv_nsec) / 1000000u);
    const uint32_t tick = V_GetTickCount();
    EXPECT_LE(tick - expected, 50u);  // compared by subtraction, as callers do across a wrap
}

TEST(Clock, LocalTimeAndSecondsAreFilled) {
    tagVTime t{};
    // These bits lie outside the fields V_GetLocalTime fills.
    t.rest = 0x15;
    ASSERT_EQ(V_GetLocalTime(&t), 1);
    EXPECT_GE(t.year, 2020);
    EXPECT_GE(t.month, 1u);
    EXPECT_LE(t.month, 12u);
    EXPECT_EQ(t.rest, 0x15u);  // bits the record does not own stay as they were
    tagVTimeSecsMs pair{};
    ASSERT_EQ(V_GetTimeSecsMs(&pair), 1);
    EXPECT_LT(pair.milliseconds, 1000);
    EXPECT_LE(uint64_t(pair.seconds), V_GetTimeSecs());
}

}  // namespace
