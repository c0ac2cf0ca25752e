// Calendar arithmetic on dates for the month calendar: components, month
// facts and offsets in the Gregorian calendar of the local time zone.
#pragma once

#include <foundation/Clock.h>
#include <foundation/Date.h>

namespace shell {

// Class operations only; weeks start on Monday. Safe from any thread.
class DateConvenience {
public:
    static int year(foundation::Date date);
    static int month(foundation::Date date);
    static int day(foundation::Date date);
    // 1 = Monday .. 7 = Sunday, for the first day of the date's month.
    static int firstWeekDayInMonth(foundation::Date date);
    static int numDaysInMonth(foundation::Date date);
    // Calendar offsets, keeping the time of day (a shorter month takes its last day).
    static foundation::Date offsetMonth(foundation::Date date, int months);
    static foundation::Date offsetDay(foundation::Date date, int days);
    static foundation::Date offsetHours(foundation::Date date, int hours);
    static foundation::Date dateStartOfDay(foundation::Date date);
    // 00:00 of this week's Monday, and of its Sunday.
    static foundation::Date dateStartOfWeek(const foundation::Clock& clock);
    static foundation::Date dateEndOfWeek(const foundation::Clock& clock);
};

}  // namespace shell
