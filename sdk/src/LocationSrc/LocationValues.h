// Headings and location errors as the user info of the SDK's location notifications, and back.
#pragma once

#include <optional>

#include <foundation/Value.h>
#include <location/Location.h>

namespace sdk {

// {"magneticHeading", "trueHeading", "headingAccuracy": degrees, "timestamp": seconds since 1970}
foundation::Value HeadingToValue(const location::Heading& heading);
// Empty unless every key holds a number.
std::optional<location::Heading> HeadingFromValue(const foundation::Value& value);

// {"domain", "code", "message"}
foundation::Value LocationErrorToValue(const location::LocationError& error);
// Empty unless "domain" and "message" hold texts and "code" a number.
std::optional<location::LocationError> LocationErrorFromValue(const foundation::Value& value);

}  // namespace sdk
