// The values of the location service: a position fix, a heading, and why there is none.
// Plain values, safe to copy across threads.
#pragma once

#include <string>

#include "foundation/Date.h"

namespace location {

struct Coordinate {
    double latitude = 0;    // degrees north, WGS-84
    double longitude = 0;   // degrees east, WGS-84

    friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

// One position fix. Negative accuracies, course and speed mean "not known"; a fix whose
// horizontal accuracy is negative carries no usable position.
struct Location {
    Coordinate coordinate;
    double altitude = 0;             // metres above mean sea level
    double horizontalAccuracy = -1;  // metres
    double verticalAccuracy = -1;    // metres
    double course = -1;              // degrees from true north, 0 up to 360
    double speed = -1;               // metres per second
    foundation::Date timestamp;      // when the position was determined

    friend bool operator==(const Location&, const Location&) = default;
};

// Which way the device moves. There is no magnetometer here: the heading is the course
// over ground of the fixes (the receiver's, or the track file's).
struct Heading {
    double magneticHeading = 0;   // degrees from magnetic north
    double trueHeading = -1;      // degrees from true north; negative when not known
    double headingAccuracy = 0;   // degrees of possible error; 0 when the source gives no estimate
    foundation::Date timestamp;

    friend bool operator==(const Heading&, const Heading&) = default;
};

inline constexpr const char* kLocationErrorDomain = "LocationErrorDomain";

enum class LocationErrorCode {
    LocationUnknown = 0,   // no position now: no receiver daemon, a receiver lost, a track that cannot be read
    Denied = 1,            // the user refused the service
    Network = 2,
    HeadingFailure = 3,
};

struct LocationError {
    std::string domain = kLocationErrorDomain;
    int code = 0;
    std::string message;   // names the thing that failed, for logs and alerts

    static LocationError make(LocationErrorCode code, std::string message) {
        return {kLocationErrorDomain, static_cast<int>(code), std::move(message)};
    }
    bool is(LocationErrorCode want) const {
        return domain == kLocationErrorDomain && code == static_cast<int>(want);
    }
};

}  // namespace location
