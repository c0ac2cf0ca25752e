/*
 * Reads fixed-place decimal digits, and XML Schema dateTimes as seconds since 1970 in UTC.
 */
#include "TrackNumbers.h"

#include <chrono>

namespace location {

std::optional<int> digits(std::string_view text, size_t at, size_t count) {
    // Checked as count > size - at, not at + count > size, so a huge count cannot wrap; at equal
    // to the size with a count of 0 gives 0.
    if (at > text.size() || count > text.size() - at) return std::nullopt;
    int value = 0;
    for (char c : text.substr(at, count)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<double> readDateTime(std::string_view text) {
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // The digit checks come first in the chain: once the seconds read, the text has at least 19
    // bytes, so the separator indexes are in range. A second of 60 allows a leap second.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':' || *hour > 23 ||
        *minute > 59 || *second > 60)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                           std::chrono::day(unsigned(*day))};
    if (!date.ok()) return std::nullopt;

    double fraction = 0;
    size_t at = 19;
    // For "12:00:00.5Z", end stops at 'Z', ".5" gives a fraction of 0.5 and the zone is "Z"; a
    // point with no digits after it is refused.
    if (at < text.size() && text[at] == '.') {
        size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        const auto value = readNumber(text.substr(at, end - at));
        if (!value || end == at + 1) return std::nullopt;
        fraction = *value;
        at = end;
    }
    double offset = 0;
    const std::string_view zone = text.substr(at);
    if (zone == "Z" || zone.empty()) {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        const auto zoneHours = digits(zone, 1, 2), zoneMinutes = digits(zone, 4, 2);
        if (!zoneHours || !zoneMinutes) return std::nullopt;
        // "+08:00" gives 28800, which is subtracted: 12:00+08:00 is 04:00 UTC.
        offset = (zone[0] == '-' ? -1 : 1) * (*zoneHours * 3600.0 + *zoneMinutes * 60.0);
    } else {
        return std::nullopt;
    }
    const double days = std::chrono::sys_days(date).time_since_epoch().count();
    // For "1970-01-02T00:00:00Z" days is 1, giving 86400.
    return days * 86400 + *hour * 3600.0 + *minute * 60.0 + *second + fraction - offset;
}

}  // namespace location
