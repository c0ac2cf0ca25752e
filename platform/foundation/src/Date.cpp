/*
 * Makes dates from wall time as seconds since the system clock's epoch, and time zones from ICU
 * identifiers. local falls back to GMT when the host's zone is unknown, and named checks the
 * identifier with ICU first. secondsFromGmt adds ICU's raw and daylight offsets.
 */
#include "foundation/Date.h"

#include "IcuBridge.h"

namespace foundation {
namespace {

// For an identifier it does not know, ICU gives its "Unknown" zone rather than null.
bool isKnownZone(const icu::TimeZone& zone) {
    return zone != icu::TimeZone::getUnknown();
}

}  // namespace

Date Date::now(const Clock& clock) {
    return fromWallTime(clock.wallTime());
}

Date Date::fromWallTime(WallTime time) {
    return Date(std::chrono::duration<double>(time.time_since_epoch()).count());
}

TimeZone TimeZone::gmt() {
    return TimeZone("GMT");
}

TimeZone TimeZone::local() {
    const std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (!host || !isKnownZone(*host)) return gmt();
    icu::UnicodeString id;
    return TimeZone(icu_bridge::toUtf8(host->getID(id)));
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    const std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu_bridge::toUnicode(identifier)));
    if (!zone || !isKnownZone(*zone)) return std::nullopt;
    // Keeps the identifier exactly as it was given.
    return TimeZone(std::string(identifier));
}

double TimeZone::secondsFromGmt(Date date) const {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // false means the date is read as UTC. Example: +5:30 with no DST gives 19800000 ms, which is
    // 19800 seconds.
    icu_bridge::makeZone(*this)->getOffset(icu_bridge::toUDate(date), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000.0;
}

}  // namespace foundation
