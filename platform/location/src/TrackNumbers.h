// Numbers, times and ranges shared by the track readers and the gpsd reports: whole fields only,
// in the C locale.
#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace location {

// The field as a finite number; empty when it is empty, has anything after the number, or
// is not finite.
inline std::optional<double> readNumber(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The `count` decimal digits at `at` as a number; empty when the text is shorter or any of them
// is not a digit.
std::optional<int> digits(std::string_view text, size_t at, size_t count);

inline bool isValidCoordinate(double latitude, double longitude) {
    return std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180;
}

// An XML Schema dateTime, "2020-01-01T12:00:00.5Z" or with an offset "+08:00", as seconds
// since 1970; without a zone it is UTC, as GPX and gpsd times are.
std::optional<double> readDateTime(std::string_view text);

}  // namespace location
