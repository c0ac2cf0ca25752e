/*
 * Turns headings and location errors into dictionaries that IphoneGPSMan posts as notification
 * user info, and back again. The From functions check the type of every key before reading any
 * value. A dictionary with a missing or mistyped entry therefore gives an empty optional, never a
 * partly filled object.
 */
#include "LocationSrc/LocationValues.h"

namespace sdk {

foundation::Value HeadingToValue(const location::Heading& heading) {
    return foundation::Value::dictionary({
        {"magneticHeading", heading.magneticHeading},
        {"trueHeading", heading.trueHeading},
        {"headingAccuracy", heading.headingAccuracy},
        {"timestamp", heading.timestamp.secondsSince1970()},
    });
}

std::optional<location::Heading> HeadingFromValue(const foundation::Value& value) {
    // All four keys are checked before any field is read, so a bad timestamp also discards good
    // heading values.
    for (const char* key : {"magneticHeading", "trueHeading", "headingAccuracy", "timestamp"})
        if (!value[key].isNumber()) return std::nullopt;
    location::Heading heading;
    heading.magneticHeading = value["magneticHeading"].doubleValue();
    heading.trueHeading = value["trueHeading"].doubleValue();
    heading.headingAccuracy = value["headingAccuracy"].doubleValue();
    // The stored number is handed straight back to the Date constructor.
    heading.timestamp = foundation::Date(value["timestamp"].doubleValue());
    return heading;
}

foundation::Value LocationErrorToValue(const location::LocationError& error) {
    return foundation::Value::dictionary({
        {"domain", error.domain},
        {"code", error.code},
        {"message", error.message},
    });
}

std::optional<location::LocationError> LocationErrorFromValue(const foundation::Value& value) {
    // A code that is not a number, or a domain or message that is not text, rejects the whole
    // error.
    if (!value["domain"].isString() || !value["code"].isNumber() || !value["message"].isString())
        return std::nullopt;
    // The code is read back through intValue.
    return location::LocationError{value["domain"].string(), value["code"].intValue(), value["message"].string()};
}

}  // namespace sdk
