/*
 * MediaTime is either invalid, indefinite, or a rational time of value over a positive timescale.
 * The factories set that kind and turn bad input into invalid or indefinite. seconds returns NaN
 * for invalid, infinity for indefinite and value divided by timescale for numeric. Equality
 * compares kinds first, then numeric values exactly.
 */
#include "media/MediaTime.h"

#include <cmath>
#include <limits>

namespace media {

MediaTime MediaTime::indefinite() {
    MediaTime t;
    t.kind_ = Kind::Indefinite;
    return t;
}

MediaTime MediaTime::withValue(int64_t value, int32_t timescale) {
    if (timescale <= 0) return invalid();
    MediaTime t;
    t.kind_ = Kind::Numeric;
    t.value_ = value;
    t.timescale_ = timescale;
    return t;
}

MediaTime MediaTime::withSeconds(double seconds, int32_t preferredTimescale) {
    if (std::isnan(seconds) || preferredTimescale <= 0) return invalid();
    if (std::isinf(seconds)) return indefinite();
    // 1.5 seconds at a timescale of 600 rounds to 900 ticks.
    const double ticks = std::round(seconds * preferredTimescale);
    // Beyond the range of the value the time cannot be told apart from the open end.
    if (std::fabs(ticks) >= 9.2e18) return indefinite();
    return withValue(static_cast<int64_t>(ticks), preferredTimescale);
}

double MediaTime::seconds() const {
    switch (kind_) {
        case Kind::Invalid: return std::numeric_limits<double>::quiet_NaN();
        case Kind::Indefinite: return std::numeric_limits<double>::infinity();
        case Kind::Numeric: break;
    }
    return static_cast<double>(value_) / timescale_;
}

bool operator==(const MediaTime& a, const MediaTime& b) {
    if (a.kind_ != b.kind_) return false;
    if (a.kind_ != MediaTime::Kind::Numeric) return true;
    // Same rational value whatever the scales: cross-multiplied in 128 bits.
    return static_cast<__int128>(a.value_) * b.timescale_ == static_cast<__int128>(b.value_) * a.timescale_;
}

}  // namespace media
