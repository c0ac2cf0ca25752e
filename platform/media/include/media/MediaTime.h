// Media times and time ranges: a rational number of seconds that may also be invalid (no time,
// as before an item is ready) or indefinite (the open end of a live stream).
#pragma once

#include <cstdint>
#include <vector>

namespace media {

// value / timescale seconds. A value type, safe on any thread.
class MediaTime {
public:
    // The invalid time (the default).
    MediaTime() = default;
    static MediaTime invalid() { return {}; }
    static MediaTime indefinite();
    static MediaTime zero() { return withValue(0, 1); }
    static MediaTime withValue(int64_t value, int32_t timescale);
    // `seconds` rounded to the nearest tick of the time scale (1,000,000,000 for nanoseconds).
    // A NaN gives the invalid time and an infinite number the indefinite one.
    static MediaTime withSeconds(double seconds, int32_t preferredTimescale);

    bool isValid() const { return kind_ != Kind::Invalid; }
    bool isIndefinite() const { return kind_ == Kind::Indefinite; }
    // Valid and finite.
    bool isNumeric() const { return kind_ == Kind::Numeric; }
    // NaN when invalid, +infinity when indefinite.
    double seconds() const;
    int64_t value() const { return value_; }
    int32_t timescale() const { return timescale_; }

    friend bool operator==(const MediaTime& a, const MediaTime& b);

private:
    enum class Kind { Invalid, Numeric, Indefinite };
    Kind kind_ = Kind::Invalid;
    int64_t value_ = 0;
    int32_t timescale_ = 0;
};

struct TimeRange {
    MediaTime start;
    MediaTime duration;
    double startSeconds() const { return start.seconds(); }
    double endSeconds() const { return start.seconds() + duration.seconds(); }
    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

using TimeRanges = std::vector<TimeRange>;

}  // namespace media
