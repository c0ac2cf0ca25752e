// Dates read in the Chinese lunisolar calendar, for the day names under the
// numbers of a month view ("初一" .. "三十") and the month names ("正月" ...).
#pragma once

#include <string>
#include <string_view>

#include "foundation/Date.h"

namespace foundation {

struct ChineseDateComponents {
    int yearOfCycle = 0;      // 1..60 in the sixty-year cycle (1 = 甲子, 31 = 甲午)
    int month = 0;            // 1..12
    bool isLeapMonth = false;
    int day = 0;              // 1..30
};

// Plain value; safe to copy and to use from any thread. The dates of the
// calendar come from ICU's astronomical computation for China (UTC+8), as
// the phone's does; the time zone only decides which civil day a moment is.
class ChineseCalendar {
public:
    explicit ChineseCalendar(TimeZone zone = TimeZone::local()) : zone_(std::move(zone)) {}

    ChineseDateComponents components(Date date) const;

    // "初一" .. "三十" for the date's day of the month.
    std::string dayName(Date date) const;
    // The month's name in Chinese, "闰" first for a leap month ("正月", "闰四月", "腊月").
    std::string monthName(Date date) const;

    // The name of day 1..30; empty for any other number.
    static std::string_view dayNameOf(int day);

private:
    TimeZone zone_;
};

}  // namespace foundation
