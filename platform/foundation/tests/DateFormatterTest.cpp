/*
 * Checks DateFormatter patterns in both directions, the parse rules and the role of the time zone.
 * It also covers Chinese weekday symbols, RFC 1123 text, and a refused pattern. TimeZone and Date
 * are checked at the end.
 */
#include "foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ShanghaiZone.h"
#include "foundation/GregorianCalendar.h"

namespace foundation {
namespace {

// 2014-01-31 20:05:09 in Shanghai (12:05:09 GMT).
constexpr Date kEvening(1391169909);

// Each pattern formats kEvening and must read its own text back. Fields absent from the pattern
// default to 1970-01-01 00:00:00, so "今天20:05" parses to 20:05 on 1 January 1970 in Shanghai.
TEST(DateFormatter, FormatsAndParsesEachPatternInUse) {
    const GregorianCalendar calendar(kShanghai);
    struct Case {
        const char* pattern;
        const char* locale;
        const char* text;
        DateComponents parsed;   // what the text reads back as (fields not in the pattern are 1970-01-01 00:00:00)
    };
    const Case cases[] = {
        {"yyyy-MM-dd", "en_US_POSIX", "2014-01-31", {2014, 1, 31}},
        {"yyyy-MM-dd", "zh_CN", "2014-01-31", {2014, 1, 31}},
        {"yyyy-MM-dd HH:mm", "en_US_POSIX", "2014-01-31 20:05", {2014, 1, 31, 20, 5}},
        {"yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "2014-01-31 20:05:09", {2014, 1, 31, 20, 5, 9}},
        {"yyyyMMdd", "en_US_POSIX", "20140131", {2014, 1, 31}},
        {"今天HH:mm", "en_US_POSIX", "今天20:05", {1970, 1, 1, 20, 5}},
        {"MM-dd HH:mm", "en_US_POSIX", "01-31 20:05", {1970, 1, 31, 20, 5}},
        // 12-hour clock without a day-period field: the evening reads back as morning.
        {"yyyy/MM/dd hh:mm:ss", "en_US_POSIX", "2014/01/31 08:05:09", {2014, 1, 31, 8, 5, 9}},
        {"MMMM yyyy", "zh_CN", "一月 2014", {2014, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const DateFormatter formatter(c.pattern, kShanghai, c.locale);
        EXPECT_EQ(formatter.format(kEvening), c.text);
        const auto& p = c.parsed;
        // The expected instant is built by the Shanghai Gregorian calendar, the same zone the
        // formatter uses.
        EXPECT_EQ(formatter.parse(c.text), calendar.date(p.year, p.month, p.day, p.hour, p.minute, p.second));
    }
}

// Single-digit fields are accepted, but the parse does not normalise: month 13 and 30 February are
// refused. Trailing text and a different separator are refused as well.
TEST(DateFormatter, ParsesShortFieldsAndRefusesWhatDoesNotMatch) {
    const GregorianCalendar calendar(kShanghai);
    const DateFormatter day("yyyy-MM-dd", kShanghai, "zh_CN");
    EXPECT_EQ(day.parse("2014-1-5"), calendar.date(2014, 1, 5));
    for (const char* bad : {"", "2014-13-01", "2014-02-30", "2014-01-31 extra", "2014/01/31", "today"})
        EXPECT_EQ(day.parse(bad), std::nullopt) << bad;
}

// The same instant, 12:05 GMT, reads as 07:05 in New York, which is five hours behind GMT in
// January.
TEST(DateFormatter, TimeZoneDecidesTheCivilTime) {
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm", TimeZone::gmt()).format(kEvening), "2014-01-31 12:05");
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm", *TimeZone::named("America/New_York")).format(kEvening),
              "2014-01-31 07:05");
}

// Index 0 is Sunday.
TEST(DateFormatter, GivesChineseShortWeekdaysSundayFirst) {
    EXPECT_EQ(DateFormatter::shortWeekdaySymbols("zh_CN"),
              (std::vector<std::string>{"周日", "周一", "周二", "周三", "周四", "周五", "周六"}));
}

TEST(DateFormatter, WritesAndReadsRfc1123Dates) {
    const Date sample(784111777);   // 1994-11-06 08:49:37 GMT
    EXPECT_EQ(DateFormatter::rfc1123String(sample), "Sun, 06 Nov 1994 08:49:37 GMT");
    // The round trip only holds at whole seconds, which kEvening has.
    EXPECT_EQ(DateFormatter::dateFromRfc1123String(DateFormatter::rfc1123String(kEvening)), kEvening);

    struct Case { const char* text; std::optional<Date> want; };
    // The weekday and the seconds are optional: "08:49 GMT" gives 784111740, 37 seconds before
    // sample. UTC is read the same as GMT.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", sample},
        {"06 Nov 1994 08:49:37 GMT", sample},
        {"06 Nov 1994 08:49 GMT", Date(784111740)},
        {"Sun, 06 Nov 1994 08:49 GMT", Date(784111740)},
        {"Sun, 06 Nov 1994 08:49:37 UTC", sample},
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},   // RFC 850 form is not read
        {"Sun Nov  6 08:49:37 1994", std::nullopt},         // nor asctime
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DateFormatter::dateFromRfc1123String(c.text), c.want) << c.text;
}

TEST(DateFormatter, RefusedPatternFormatsNothing) {
    // The 'j' letter makes the pattern refused. The formatter is still built, but it formats to ""
    // and parses nothing.
    const DateFormatter broken("yyyy-MM-dd j", kShanghai);
    EXPECT_EQ(broken.format(kEvening), "");
    EXPECT_EQ(broken.parse("2014-01-31 j"), std::nullopt);
}

TEST(TimeZone, KnowsNamedZonesAndReadsTheLocalOneFromTz) {
    EXPECT_EQ(TimeZone::named("Nowhere/Special"), std::nullopt);
    EXPECT_EQ(kShanghai.secondsFromGmt(kEvening), 8 * 3600);
    // New York's offset depends on the instant asked about: −4 h here in daylight saving time,
    // against −5 h in winter.
    EXPECT_EQ(TimeZone::named("America/New_York")->secondsFromGmt(Date(1404172800)), -4 * 3600);   // July: daylight saving

    // TZ is put back afterwards, or unset if it was absent, so later tests see the environment
    // unchanged.
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    setenv("TZ", "Asia/Shanghai", 1);
    EXPECT_EQ(TimeZone::local().identifier(), "Asia/Shanghai");
    if (saved) setenv("TZ", previous.c_str(), 1);
    else unsetenv("TZ");
}

TEST(Date, ReadsTheWallTimeOfTheGivenClock) {
    // A default-constructed VirtualClock reads this fixed instant, so Date::now does not depend on
    // the real time.
    const VirtualClock clock;
    EXPECT_EQ(Date::now(clock), Date(1577836800));
    EXPECT_EQ(Date(10).addingSeconds(2.5).secondsSince(Date(10)), 2.5);
    EXPECT_LT(Date(1), Date(2));
}

}  // namespace
}  // namespace foundation
