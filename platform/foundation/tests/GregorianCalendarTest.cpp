/*
 * Checks GregorianCalendar in a given zone: reading components, building dates from out-of-range
 * fields, adding months, days and hours, month lengths, weekdays, and starts of day and week.
 * Results are compared as "yyyy-MM-dd HH:mm" text.
 */
#include "foundation/GregorianCalendar.h"

#include <gtest/gtest.h>

#include "ShanghaiZone.h"
#include "foundation/DateFormatter.h"

namespace foundation {
namespace {

// Formats in Shanghai unless another zone is given.
std::string dayText(Date date, const TimeZone& zone = kShanghai) {
    return DateFormatter("yyyy-MM-dd HH:mm", zone).format(date);
}

TEST(GregorianCalendar, ReadsComponentsInItsZone) {
    // At +8 h this reads 08:05:09 on the same day. weekday counts from Sunday = 1, so Friday is 6.
    const Date moment(1391126709);   // 2014-01-31 00:05:09 GMT, a Friday
    const auto c = GregorianCalendar(kShanghai).components(moment);
    EXPECT_EQ(c.year, 2014);
    EXPECT_EQ(c.month, 1);
    EXPECT_EQ(c.day, 31);
    EXPECT_EQ(c.hour, 8);
    EXPECT_EQ(c.minute, 5);
    EXPECT_EQ(c.second, 9);
    EXPECT_EQ(c.weekday, 6);
    // At −8 h, Los Angeles is still at 16:05 on 30 January.
    EXPECT_EQ(GregorianCalendar(*TimeZone::named("America/Los_Angeles")).components(moment).day, 30);
}

TEST(GregorianCalendar, NormalisesOutOfRangeFields) {
    const GregorianCalendar calendar(kShanghai);
    struct Case { int year, month, day; const char* want; };
    // Overflow carries into the next field: day −1 of March is two days before 1 March, giving 27
    // February. 30 February 2016, a leap year, is 1 March.
    const Case cases[] = {
        {2014, 2, 0, "2014-01-31 00:00"},    // day 0: last day of the month before
        {2014, 3, -1, "2014-02-27 00:00"},
        {2014, 1, 32, "2014-02-01 00:00"},
        {2014, 13, 1, "2015-01-01 00:00"},
        {2014, 0, 1, "2013-12-01 00:00"},
        {2016, 2, 30, "2016-03-01 00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(dayText(calendar.date(c.year, c.month, c.day)), c.want);
    // 25 h 61 min is one day plus 2 h 1 min, giving 02:01 on 2 January.
    EXPECT_EQ(dayText(calendar.date(2014, 1, 1, 25, 61)), "2014-01-02 02:01");
}

// The day is kept where the target month has it and otherwise clamped to the last day: 13 months
// from 31 January 2014 is February 2015, clamped to 28.
TEST(GregorianCalendar, AddsMonthsKeepingTheDayOrTakingTheLastOne) {
    const GregorianCalendar calendar(kShanghai);
    struct Case { int year, month, day, months; const char* want; };
    const Case cases[] = {
        {2014, 1, 31, 1, "2014-02-28 10:30"},
        {2016, 1, 31, 1, "2016-02-29 10:30"},
        {2014, 3, 31, -1, "2014-02-28 10:30"},
        {2014, 12, 15, 1, "2015-01-15 10:30"},
        {2014, 1, 15, -1, "2013-12-15 10:30"},
        {2014, 1, 31, 13, "2015-02-28 10:30"},
    };
    for (const auto& c : cases) {
        const Date start = calendar.date(c.year, c.month, c.day, 10, 30);
        EXPECT_EQ(dayText(calendar.addingMonths(start, c.months)), c.want) << c.months;
    }
}

// addingDays keeps the clock time, while addingHours adds elapsed time.
TEST(GregorianCalendar, AddsDaysAndHoursAcrossMonthEndsAndDaylightSaving) {
    const GregorianCalendar calendar(kShanghai);
    EXPECT_EQ(dayText(calendar.addingDays(calendar.date(2014, 2, 28, 9), 1)), "2014-03-01 09:00");
    EXPECT_EQ(dayText(calendar.addingDays(calendar.date(2014, 1, 1, 9), -1)), "2013-12-31 09:00");
    EXPECT_EQ(dayText(calendar.addingHours(calendar.date(2014, 1, 31, 23), 2)), "2014-02-01 01:00");

    const TimeZone newYork = *TimeZone::named("America/New_York");
    const GregorianCalendar american(newYork);
    const Date beforeSwitch = american.date(2014, 3, 8, 12);
    const Date nextDay = american.addingDays(beforeSwitch, 1);
    EXPECT_EQ(dayText(nextDay, newYork), "2014-03-09 12:00");   // same clock time,
    // New York's spring switch falls in this span, so the same clock time a day later is only 23 h
    // after.
    EXPECT_EQ(nextDay.secondsSince(beforeSwitch), 23 * 3600);  // one hour less
}

// firstWeekdayOfMonth counts from Monday = 1, unlike components' weekday. 1 February 2014 is a
// Saturday, giving 6, and 1 August 2010 is a Sunday, giving 7.
TEST(GregorianCalendar, KnowsMonthLengthsWeekdaysAndWeekStarts) {
    const GregorianCalendar calendar(kShanghai);
    struct Case { int year, month, days, firstWeekday; };
    const Case cases[] = {
        {2014, 2, 28, 6},   // starts on a Saturday
        {2016, 2, 29, 1},   // starts on a Monday
        {1900, 2, 28, 4},
        {2000, 2, 29, 2},
        {2010, 2, 28, 1},   // 28 days from a Monday: four grid rows
        {2010, 8, 31, 7},   // 31 days from a Sunday: six grid rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.year << "-" << c.month);
        const Date mid = calendar.date(c.year, c.month, 15, 12);
        EXPECT_EQ(calendar.daysInMonth(mid), c.days);
        EXPECT_EQ(calendar.firstWeekdayOfMonth(mid), c.firstWeekday);
    }
    // Converts a Sunday-first weekday to Monday-first.
    EXPECT_EQ(GregorianCalendar::mondayFirstWeekday(1), 7);   // Sunday
    EXPECT_EQ(GregorianCalendar::mondayFirstWeekday(2), 1);   // Monday
    EXPECT_EQ(dayText(calendar.startOfDay(calendar.date(2014, 1, 31, 23, 59))), "2014-01-31 00:00");
    // Weeks start on Monday: Friday 31 January and Sunday 2 February both go back to Monday 27
    // January, and a Monday maps to itself.
    EXPECT_EQ(dayText(calendar.startOfWeek(calendar.date(2014, 1, 31, 15))), "2014-01-27 00:00");
    EXPECT_EQ(dayText(calendar.startOfWeek(calendar.date(2014, 2, 2, 15))), "2014-01-27 00:00");   // a Sunday
    EXPECT_EQ(dayText(calendar.startOfWeek(calendar.date(2014, 1, 27, 15))), "2014-01-27 00:00");
}

}  // namespace
}  // namespace foundation
