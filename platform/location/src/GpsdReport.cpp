/*
 * Turns one line of gpsd's JSON into a GpsdReport. readGpsdMessage parses without exceptions,
 * dispatches on the string "class" member, and hands DEVICE messages to readDevice and TPV
 * messages to readFix; any other line yields an empty report. The helpers number and text return a
 * member only when it has the expected JSON type, so a wrong type reads as absent. A fix without a
 * readable time is stamped with the main run loop's clock and marked undated.
 */
#include "GpsdReport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "TrackNumbers.h"
#include "foundation/RunLoop.h"

namespace location {
namespace {

using Json = nlohmann::json;

constexpr double kUnbounded = INFINITY;

// The member when it is a number inside [low, high).
std::optional<double> number(const Json& message, const char* name, double low = -kUnbounded,
                             double high = kUnbounded) {
    const auto found = message.find(name);
    if (found == message.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    // NaN and infinities are refused; `low` is inclusive and `high` exclusive, so a "track" of 360
    // reads as absent while 0 is kept.
    if (!std::isfinite(value) || value < low || value >= high) return std::nullopt;
    return value;
}

const std::string* text(const Json& message, const char* name) {
    const auto found = message.find(name);
    return found != message.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

GpsdReport readDevice(const Json& message) {
    GpsdReport report;
    // gpsd says a receiver was closed with "activated":0 (an open one has the time it opened).
    const auto activated = message.find("activated");
    // A missing, non-numeric or nonzero "activated" gives an empty report, not an error.
    if (activated == message.end() || !activated->is_number() || activated->get<double>() != 0) return report;
    const std::string* path = text(message, "path");
    report.error = LocationError::make(LocationErrorCode::LocationUnknown,
                                       "gpsd lost the receiver " + (path ? *path : std::string()));
    return report;
}

GpsdReport readFix(const Json& message) {
    GpsdReport report;
    const auto mode = number(message, "mode");
    const auto latitude = number(message, "lat"), longitude = number(message, "lon");
    // Mode below 2 is no fix; a fix also needs both coordinates on the earth.
    if (!mode || *mode < 2 || !latitude || !longitude || !isValidCoordinate(*latitude, *longitude)) return report;

    Location location;
    location.coordinate = {*latitude, *longitude};
    auto altitude = number(message, "altMSL");
    if (!altitude) altitude = number(message, "alt");   // as older daemons call it
    // Altitude and its accuracy are kept only on a 3-D fix, even when a 2-D message carries an
    // altitude.
    if (*mode >= 3 && altitude) {
        location.altitude = *altitude;
        location.verticalAccuracy = number(message, "epv", 0).value_or(-1);
    }
    location.horizontalAccuracy = number(message, "eph", 0).value_or(-1);
    const auto course = number(message, "track", 0, 360);
    location.course = course.value_or(-1);
    location.speed = number(message, "speed", 0).value_or(-1);
    const std::string* time = text(message, "time");
    const auto seconds = time ? readDateTime(*time) : std::nullopt;
    location.timestamp = seconds ? foundation::Date(*seconds) : foundation::Date::now(foundation::RunLoop::main().clock());
    report.location = location;
    report.dated = seconds.has_value();

    if (course) {
        Heading heading;
        heading.trueHeading = *course;
        heading.magneticHeading = number(message, "magtrack", 0, 360).value_or(*course);
        // Without "epd" the heading accuracy reads as 0.
        heading.headingAccuracy = number(message, "epd", 0).value_or(0);
        heading.timestamp = location.timestamp;
        report.heading = heading;
    }
    return report;
}

}  // namespace

GpsdReport readGpsdMessage(std::string_view line) {
    // On broken JSON this yields a discarded value, which is not an object, so the report stays
    // empty.
    const Json message = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object()) return {};
    const std::string* kind = text(message, "class");
    if (!kind) return {};
    if (*kind == "DEVICE") return readDevice(message);
    if (*kind == "TPV") return readFix(message);
    return {};
}

}  // namespace location
