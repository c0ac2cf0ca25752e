/*
 * Converts between UTF-8 strings and ICU's UnicodeString, and builds the ICU time zones and
 * calendars the calendar code needs, turning ICU failures into null or 0.
 */
#include "IcuBridge.h"

#include <unicode/locid.h>

namespace foundation::icu_bridge {

icu::UnicodeString toUnicode(std::string_view utf8) {
    // StringPiece takes an int32_t length, so the size is narrowed.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::unique_ptr<icu::TimeZone> makeZone(const TimeZone& zone) {
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(toUnicode(zone.identifier())));
}

std::unique_ptr<icu::Calendar> makeCalendar(const char* kind, const TimeZone& zone, Date date) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar kind travels as a locale keyword on an en_US locale, e.g. "calendar=gregorian".
    icu::Locale locale("en", "US", nullptr, (std::string("calendar=") + kind).c_str());
    // createInstance takes ownership of the zone, hence release() instead of a shared owner.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(makeZone(zone).release(), locale, status));
    if (U_FAILURE(status)) return nullptr;
    calendar->setTime(toUDate(date), status);
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

int fieldOf(const icu::Calendar& calendar, UCalendarDateFields field) {
    UErrorCode status = U_ZERO_ERROR;
    const int value = calendar.get(field, status);
    return U_FAILURE(status) ? 0 : value;
}

}  // namespace foundation::icu_bridge
