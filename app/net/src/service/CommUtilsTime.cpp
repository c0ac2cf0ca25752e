// Time texts of list rows and refresh headers, week-day names, the time stamp and the
// navigation height.
#include "net/service/CommUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <foundation/Clock.h>
#include <foundation/DateFormatter.h>
#include <foundation/GregorianCalendar.h>

namespace net {
namespace {

std::mutex systemVersionMutex;
std::string systemVersion = "7.0";

}  // namespace

// Dates at or before the start of today get month, day and time. Later dates are judged by
// absolute distance: under a minute gives "刚刚", under an hour gives whole minutes (150 s gives
// "2分钟前"), and under a day gives today's time. A date more than a day ahead gives an empty string.
std::string CommUtils::timeStrFrom(foundation::Date date) {
    const foundation::Date now = foundation::Date::now(clock());
    const double distance = std::fabs(now.secondsSince(date));
    const foundation::Date startOfToday = foundation::GregorianCalendar().startOfDay(now);
    if (date <= startOfToday) return foundation::DateFormatter("MM-dd HH:mm").format(date);
    if (distance < 60.0) return "刚刚";
    if (distance < 3600.0) return std::to_string(static_cast<int>(distance / 60.0)) + "分钟前";
    if (distance < 86400.0) return foundation::DateFormatter("今天HH:mm").format(date);
    return "";
}

std::string CommUtils::genTimeStamp() {
    char text[32];
    // "%.0f" rounds the seconds to a whole number with no fraction.
    std::snprintf(text, sizeof text, "%.0f", foundation::Date::now(clock()).secondsSince1970());
    return text;
}

void CommUtils::setSystemVersion(std::string version) {
    std::lock_guard lock(systemVersionMutex);
    systemVersion = std::move(version);
}

float CommUtils::navHeight() {
    std::lock_guard lock(systemVersionMutex);
    // strtof reads the leading number, so "7.0" gives 64 and "6.1" gives 44. Text with no leading
    // number reads as 0 and also gives 44.
    return std::strtof(systemVersion.c_str(), nullptr) >= 7.0f ? 64.0f : 44.0f;
}

std::string CommUtils::weekNameFromDate(foundation::Date date) {
    // The Chinese calendar counts week days as the Gregorian one does (1 = Sunday).
    static const char* const names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    const int weekday = foundation::GregorianCalendar().components(date).weekday;
    // A weekday outside 1 to 7 falls back to Monday's name.
    if (weekday < 1 || weekday > 7) return "星期一";
    return names[weekday - 1];
}

}  // namespace net
