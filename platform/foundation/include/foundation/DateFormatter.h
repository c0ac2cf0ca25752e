// Dates to text and back with date patterns ("yyyy-MM-dd HH:mm", "MMMM yyyy",
// "今天HH:mm" ...; letters as in Unicode TR 35), in a locale and a time
// zone; plus RFC 1123 dates for HTTP headers.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Date.h"

namespace foundation {

// Safe to share between threads (calls are serialised). A pattern ICU
// refuses makes a formatter that formats "" and parses nothing.
class DateFormatter {
public:
    // The default locale is the fixed "en_US_POSIX", so numeric patterns
    // never depend on the user's settings.
    explicit DateFormatter(std::string_view pattern, TimeZone zone = TimeZone::local(),
                           std::string_view locale = "en_US_POSIX");
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    std::string format(Date date) const;

    // The whole text must match the pattern; fields missing from the pattern
    // take their 1970-01-01 00:00:00 values. Numeric fields may have fewer
    // digits than the pattern ("2014-1-5" for "yyyy-MM-dd"); values out of
    // their range ("2014-13-01") are refused.
    std::optional<Date> parse(std::string_view text) const;

    // Abbreviated weekday names of the locale, Sunday first ("周日" ... for zh_CN).
    static std::vector<std::string> shortWeekdaySymbols(std::string_view locale);

    // "Sun, 06 Nov 1994 08:49:37 GMT".
    static std::string rfc1123String(Date date);
    // Reads the full form and the forms without day name ("06 Nov 1994
    // 08:49:37 GMT") or without seconds; the zone is read as a zone
    // abbreviation ("GMT", "UTC"). Empty when it does not parse.
    static std::optional<Date> dateFromRfc1123String(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace foundation
