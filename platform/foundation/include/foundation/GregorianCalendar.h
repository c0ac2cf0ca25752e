// Civil-date arithmetic in the Gregorian calendar, read in a given time
// zone: components, calendar offsets, weekdays, month lengths.
#pragma once

#include "foundation/Date.h"

namespace foundation {

struct DateComponents {
    int year = 1970;
    int month = 1;      // 1..12
    int day = 1;        // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 5;    // 1 = Sunday .. 7 = Saturday, as the phone's calendar counts
};

// Plain value; safe to copy and to use from any thread.
class GregorianCalendar {
public:
    explicit GregorianCalendar(TimeZone zone = TimeZone::local()) : zone_(std::move(zone)) {}

    const TimeZone& timeZone() const { return zone_; }

    DateComponents components(Date date) const;

    // The date of those fields. Out-of-range values roll into the
    // neighbouring units: day 0 is the last day of the month before, month 13
    // is January of the next year, day 32 of January is 1 February.
    Date date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) const;

    // Calendar offsets keep the time of day. Adding months keeps the day of
    // the month, or takes the last day when the target month is shorter
    // (31 January + 1 month = 28 or 29 February).
    Date addingMonths(Date date, int months) const;
    Date addingDays(Date date, int days) const;
    Date addingHours(Date date, int hours) const;

    Date startOfDay(Date date) const;
    // 00:00 of the Monday of the date's week (weeks start on Monday).
    Date startOfWeek(Date date) const;

    // 1 = Monday .. 7 = Sunday.
    static int mondayFirstWeekday(int weekday) { return (weekday + 5) % 7 + 1; }
    // Monday-first weekday (1..7) of the first day of the date's month.
    int firstWeekdayOfMonth(Date date) const;
    int daysInMonth(Date date) const;

private:
    TimeZone zone_;
};

}  // namespace foundation
