/*
 * Checks that ChineseCalendar turns instants into a year of the sixty-year cycle, a month, a
 * leap-month flag and a day, along with the Chinese month and day names. It also checks that the
 * civil day is read in the calendar's own zone.
 */
#include "foundation/ChineseCalendar.h"

#include <gtest/gtest.h>

#include "ShanghaiZone.h"
#include "foundation/GregorianCalendar.h"

namespace foundation {
namespace {

TEST(ChineseCalendar, NamesKnownLunarDays) {
    const GregorianCalendar gregorian(kShanghai);
    const ChineseCalendar chinese(kShanghai);
    // want holds yearOfCycle, month, isLeapMonth and day in that order, as the checks below read
    // them.
    struct Case { int year, month, day; ChineseDateComponents want; const char* monthName; const char* dayName; };
    const Case cases[] = {
        {2014, 1, 31, {31, 1, false, 1}, "正月", "初一"},    // new year of 甲午
        {2024, 2, 10, {41, 1, false, 1}, "正月", "初一"},    // new year of 甲辰
        {2025, 1, 29, {42, 1, false, 1}, "正月", "初一"},    // new year of 乙巳
        {2025, 1, 28, {41, 12, false, 29}, "腊月", "廿九"},  // its eve closes a 29-day month
        {2017, 1, 27, {33, 12, false, 30}, "腊月", "三十"},  // an eve closing a 30-day month
        {2023, 3, 22, {40, 2, true, 1}, "闰二月", "初一"},   // leap second month of 2023
        {2020, 5, 23, {37, 4, true, 1}, "闰四月", "初一"},   // leap fourth month of 2020
        {2014, 2, 14, {31, 1, false, 15}, "正月", "十五"},   // lantern festival
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.year << "-" << c.month << "-" << c.day);
        // Noon keeps the instant well inside the civil day, so the zone offset cannot move it to a
        // neighbouring day.
        const Date noon = gregorian.date(c.year, c.month, c.day, 12);
        const auto got = chinese.components(noon);
        EXPECT_EQ(got.yearOfCycle, c.want.yearOfCycle);
        EXPECT_EQ(got.month, c.want.month);
        EXPECT_EQ(got.isLeapMonth, c.want.isLeapMonth);
        EXPECT_EQ(got.day, c.want.day);
        EXPECT_EQ(chinese.monthName(noon), c.monthName);
        EXPECT_EQ(chinese.dayName(noon), c.dayName);
    }
}

TEST(ChineseCalendar, ReadsTheCivilDayOfItsZone) {
    const Date earlyInShanghai(1391101200);   // 2014-01-31 01:00 in Shanghai, still 30 January in GMT
    EXPECT_EQ(ChineseCalendar(kShanghai).dayName(earlyInShanghai), "初一");
    // In GMT this instant still falls on 30 January, the last day of month 12 of the year before.
    EXPECT_EQ(ChineseCalendar(TimeZone::gmt()).components(earlyInShanghai).month, 12);
}

TEST(ChineseCalendar, DayNameTableCoversOneToThirty) {
    EXPECT_EQ(ChineseCalendar::dayNameOf(1), "初一");
    EXPECT_EQ(ChineseCalendar::dayNameOf(10), "初十");
    EXPECT_EQ(ChineseCalendar::dayNameOf(20), "二十");
    EXPECT_EQ(ChineseCalendar::dayNameOf(21), "廿一");
    EXPECT_EQ(ChineseCalendar::dayNameOf(30), "三十");
    // Days outside 1–30 have no name and give an empty string.
    EXPECT_EQ(ChineseCalendar::dayNameOf(0), "");
    EXPECT_EQ(ChineseCalendar::dayNameOf(31), "");
}

}  // namespace
}  // namespace foundation
