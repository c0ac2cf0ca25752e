// A point in time, and time zones to read it in.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Clock.h"

namespace foundation {

// Seconds since 1970-01-01 00:00:00 UTC as a double, like the phone
// platform's dates. Plain value; safe to copy across threads.
class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

    // The clock's wall time; tests pass a VirtualClock.
    static Date now(const Clock& clock = RealClock::shared());
    static Date fromWallTime(WallTime time);

    constexpr double secondsSince1970() const { return seconds_; }
    constexpr Date addingSeconds(double seconds) const { return Date(seconds_ + seconds); }
    // Positive when this date is later than `other`.
    constexpr double secondsSince(Date other) const { return seconds_ - other.seconds_; }

    friend constexpr auto operator<=>(Date, Date) = default;

private:
    double seconds_ = 0;
};

// An IANA time zone ("Asia/Shanghai", "GMT", "Etc/GMT-8"). Plain value.
class TimeZone {
public:
    static TimeZone gmt();
    // The system's zone: $TZ when set, else /etc/localtime; GMT when neither
    // names a known zone.
    static TimeZone local();
    // Empty for an identifier the time-zone database does not know.
    static std::optional<TimeZone> named(std::string_view identifier);

    const std::string& identifier() const { return identifier_; }
    // Offset from GMT at that moment (daylight saving included).
    double secondsFromGmt(Date date) const;

    friend bool operator==(const TimeZone&, const TimeZone&) = default;

private:
    explicit TimeZone(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier_;
};

}  // namespace foundation
