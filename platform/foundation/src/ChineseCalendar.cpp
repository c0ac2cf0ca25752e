/*
 * Reads dates in the Chinese lunisolar calendar through ICU, in the object's zone_. components
 * builds an ICU "chinese" calendar for the date and reads the year of the cycle, the month, the
 * leap flag and the day. dayName maps that day onto a fixed table of thirty names, while monthName
 * has ICU format the month in Chinese. When ICU fails, each method returns an empty or default
 * result instead of an error.
 */
#include "foundation/ChineseCalendar.h"

#include <array>

#include <unicode/smpdtfmt.h>

#include "IcuBridge.h"

namespace foundation {
namespace {

// Indexed by day minus one: day 1 is kDayNames[0] and day 30 is kDayNames[29].
constexpr std::array<std::string_view, 30> kDayNames = {
    "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
    "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十",
};

}  // namespace

ChineseDateComponents ChineseCalendar::components(Date date) const {
    const auto calendar = icu_bridge::makeCalendar("chinese", zone_, date);
    // When no calendar can be made, the result is default components, not an error.
    if (!calendar) return {};
    return {
        .yearOfCycle = icu_bridge::fieldOf(*calendar, UCAL_YEAR),
        .month = icu_bridge::fieldOf(*calendar, UCAL_MONTH) + 1,
        .isLeapMonth = icu_bridge::fieldOf(*calendar, UCAL_IS_LEAP_MONTH) != 0,
        .day = icu_bridge::fieldOf(*calendar, UCAL_DATE),
    };
}

std::string ChineseCalendar::dayName(Date date) const {
    return std::string(dayNameOf(components(date).day));
}

std::string ChineseCalendar::monthName(Date date) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"MMMM"), icu::Locale("zh_CN@calendar=chinese"), status);
    if (U_FAILURE(status)) return {};
    // adoptTimeZone takes ownership, hence release(); without this call the month would be
    // computed in ICU's default zone rather than zone_.
    format.adoptTimeZone(icu_bridge::makeZone(zone_).release());
    icu::UnicodeString text;
    format.format(icu_bridge::toUDate(date), text, nullptr, status);
    return U_FAILURE(status) ? std::string() : icu_bridge::toUtf8(text);
}

// Days outside 1..30, such as 0 or 31, give an empty view instead of reading past the table.
std::string_view ChineseCalendar::dayNameOf(int day) {
    if (day < 1 || day > static_cast<int>(kDayNames.size())) return {};
    return kDayNames[static_cast<std::size_t>(day - 1)];
}

}  // namespace foundation
