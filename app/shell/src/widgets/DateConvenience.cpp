/*
 * Thin wrappers over the Gregorian calendar: each call builds its own calendar and either reads
 * one part of a date or returns a date moved by some months, days or hours. Only the two week
 * helpers read the time, and they take it from the clock passed in, so a caller chooses what now
 * means.
 */
#include "shell/widgets/DateConvenience.h"

#include <foundation/GregorianCalendar.h>

namespace shell {
namespace {

// A new calendar per call, so no calendar state is shared between the helpers.
foundation::GregorianCalendar calendar() { return foundation::GregorianCalendar(); }

}  // namespace

int DateConvenience::year(foundation::Date date) { return calendar().components(date).year; }
int DateConvenience::month(foundation::Date date) { return calendar().components(date).month; }
int DateConvenience::day(foundation::Date date) { return calendar().components(date).day; }
int DateConvenience::firstWeekDayInMonth(foundation::Date date) { return calendar().firstWeekdayOfMonth(date); }
int DateConvenience::numDaysInMonth(foundation::Date date) { return calendar().daysInMonth(date); }

foundation::Date DateConvenience::offsetMonth(foundation::Date date, int months) {
    return calendar().addingMonths(date, months);
}
foundation::Date DateConvenience::offsetDay(foundation::Date date, int days) { return calendar().addingDays(date, days); }
foundation::Date DateConvenience::offsetHours(foundation::Date date, int hours) {
    return calendar().addingHours(date, hours);
}
foundation::Date DateConvenience::dateStartOfDay(foundation::Date date) { return calendar().startOfDay(date); }

foundation::Date DateConvenience::dateStartOfWeek(const foundation::Clock& clock) {
    return calendar().startOfWeek(foundation::Date::now(clock));
}

// The week that dateStartOfWeek begins ends on its Sunday.
foundation::Date DateConvenience::dateEndOfWeek(const foundation::Clock& clock) {
    // Six days after the start gives the seventh day of that week.
    return calendar().addingDays(dateStartOfWeek(clock), 6);
}

}  // namespace shell
