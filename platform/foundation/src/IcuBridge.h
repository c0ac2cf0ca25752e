// Bridges between the module's text and date types and ICU's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "foundation/Date.h"

namespace foundation::icu_bridge {

icu::UnicodeString toUnicode(std::string_view utf8);
std::string toUtf8(const icu::UnicodeString& text);

inline UDate toUDate(Date date) {
    return date.secondsSince1970() * 1000.0;
}

inline Date fromUDate(UDate milliseconds) {
    return Date(milliseconds / 1000.0);
}

// Never null: ICU answers an unknown identifier with its "Etc/Unknown" zone
// (GMT offsets), and TimeZone only holds known identifiers.
std::unique_ptr<icu::TimeZone> makeZone(const TimeZone& zone);

// A calendar of the given kind ("gregorian", "chinese") in the zone, set to
// the date; null only when ICU cannot make one (out of memory, broken data).
std::unique_ptr<icu::Calendar> makeCalendar(const char* kind, const TimeZone& zone, Date date);

// The field's value, 0 when ICU cannot compute it.
int fieldOf(const icu::Calendar& calendar, UCalendarDateFields field);

}  // namespace foundation::icu_bridge
