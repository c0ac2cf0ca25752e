// ICU's calendar does the arithmetic; it is lenient by default, which gives
// the rolling of out-of-range fields the phone's calendar has.
#include "foundation/GregorianCalendar.h"

#include "IcuBridge.h"

namespace foundation {
namespace {

// Each call builds a fresh ICU calendar in the zone set to the date, so no calendar state is
// shared between calls; null when ICU fails.
std::unique_ptr<icu::Calendar> calendarAt(const TimeZone& zone, Date date) {
    return icu_bridge::makeCalendar("gregorian", zone, date);
}

Date timeOf(icu::Calendar& calendar, Date fallback) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate time = calendar.getTime(status);
    return U_FAILURE(status) ? fallback : icu_bridge::fromUDate(time);
}

// On any ICU failure the date comes back unchanged. ICU's add pins the day to the new month's
// length, so January 31 plus one month gives the last day of February.
Date added(const TimeZone& zone, Date date, UCalendarDateFields unit, int amount) {
    auto calendar = calendarAt(zone, date);
    if (!calendar) return date;
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(unit, amount, status);
    return U_FAILURE(status) ? date : timeOf(*calendar, date);
}

}  // namespace

// All fields are left at their defaults when no calendar can be made. The month becomes 1-based
// from ICU's 0-based one, and the weekday stays ICU's, Sunday 1 to Saturday 7.
DateComponents GregorianCalendar::components(Date date) const {
    auto calendar = calendarAt(zone_, date);
    if (!calendar) return {};
    return {
        .year = icu_bridge::fieldOf(*calendar, UCAL_EXTENDED_YEAR),
        .month = icu_bridge::fieldOf(*calendar, UCAL_MONTH) + 1,
        .day = icu_bridge::fieldOf(*calendar, UCAL_DATE),
        .hour = icu_bridge::fieldOf(*calendar, UCAL_HOUR_OF_DAY),
        .minute = icu_bridge::fieldOf(*calendar, UCAL_MINUTE),
        .second = icu_bridge::fieldOf(*calendar, UCAL_SECOND),
        .weekday = icu_bridge::fieldOf(*calendar, UCAL_DAY_OF_WEEK),
    };
}

Date GregorianCalendar::date(int year, int month, int day, int hour, int minute, int second) const {
    auto calendar = calendarAt(zone_, Date());
    if (!calendar) return Date();
    // clear() drops every field the calendar took from its starting date, so only the fields set
    // below count.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, year);
    calendar->set(UCAL_MONTH, month - 1);
    calendar->set(UCAL_DATE, day);
    calendar->set(UCAL_HOUR_OF_DAY, hour);
    calendar->set(UCAL_MINUTE, minute);
    calendar->set(UCAL_SECOND, second);
    // The calendar is lenient, so out-of-range fields roll over: date(2024, 3, 0) gives February
    // 29, 2024, and month 13 gives January of the next year.
    return timeOf(*calendar, Date());
}

Date GregorianCalendar::addingMonths(Date date, int months) const {
    return added(zone_, date, UCAL_MONTH, months);
}

Date GregorianCalendar::addingDays(Date date, int days) const {
    return added(zone_, date, UCAL_DATE, days);
}

Date GregorianCalendar::addingHours(Date date, int hours) const {
    return added(zone_, date, UCAL_HOUR_OF_DAY, hours);
}

Date GregorianCalendar::startOfDay(Date date) const {
    const DateComponents c = components(date);
    // Rebuilding from year, month and day alone leaves the time fields to the date method's
    // defaults.
    return this->date(c.year, c.month, c.day);
}

Date GregorianCalendar::startOfWeek(Date date) const {
    const DateComponents c = components(date);
    // Subtracting one less than the converted weekday may push the day below 1; leniency then
    // rolls it into the previous month, e.g. day 2 minus 5 days.
    return this->date(c.year, c.month, c.day - (mondayFirstWeekday(c.weekday) - 1));
}

int GregorianCalendar::firstWeekdayOfMonth(Date date) const {
    const DateComponents c = components(date);
    // Builds the first of the same month and reads its weekday, so two calendars are made per call
    // besides the one for the date.
    return mondayFirstWeekday(components(this->date(c.year, c.month, 1)).weekday);
}

int GregorianCalendar::daysInMonth(Date date) const {
    auto calendar = calendarAt(zone_, date);
    if (!calendar) return 0;
    UErrorCode status = U_ZERO_ERROR;
    // getActualMaximum gives the real length of the month holding the date, 28 to 31; 0 on
    // failure.
    const int days = calendar->getActualMaximum(UCAL_DATE, status);
    return U_FAILURE(status) ? 0 : days;
}

}  // namespace foundation
