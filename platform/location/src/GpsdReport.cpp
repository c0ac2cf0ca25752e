#include "GpsdReport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "TrackNumbers.h"
#include "foundation/RunLoop.h"

namespace location {
namespace {

// The value when it is finite and inside [low, high); `fallback` (not known) otherwise.
double inRangeOr(double value, double low, double high, double fallback) {
    return std::isfinite(value) && value >= low && value < high ? value : fallback;
}

constexpr double kUnbounded = INFINITY;

foundation::Date dateOf(const timespec_t& time) {
    return foundation::Date(double(time.tv_sec) + double(time.tv_nsec) / 1e9);
}

// The receiver named by a DEVICE message that says it was closed. gpsd writes that as
// "activated":0, which this client library does not take for a time and leaves unparsed.
std::optional<std::string> closedDevice(std::string_view message) {
    if (!message.starts_with("{\"class\":\"DEVICE\",") || message.find("\"activated\":0") == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = "\"path\":\"";
    const size_t start = message.find(key);
    if (start == std::string_view::npos) return std::string();
    const std::string_view rest = message.substr(start + key.size());
    return std::string(rest.substr(0, rest.find('"')));
}

}  // namespace

GpsdReport readGpsdReport(const gps_data_t& data, std::string_view message) {
    GpsdReport report;
    if (auto device = closedDevice(message)) {
        report.error = LocationError::make(LocationErrorCode::LocationUnknown, "gpsd lost the receiver " + *device);
        return report;
    }
    if (!message.starts_with("{\"class\":\"TPV\",")) return report;
    const gps_fix_t& fix = data.fix;
    if (!(data.set & LATLON_SET) || fix.mode < MODE_2D || !std::isfinite(fix.latitude) ||
        !std::isfinite(fix.longitude) || !isValidCoordinate(fix.latitude, fix.longitude))
        return report;

    Location location;
    location.coordinate = {fix.latitude, fix.longitude};
    if (fix.mode == MODE_3D && std::isfinite(fix.altMSL)) {
        location.altitude = fix.altMSL;
        location.verticalAccuracy = inRangeOr(fix.epv, 0, kUnbounded, -1);
    }
    location.horizontalAccuracy = inRangeOr(fix.eph, 0, kUnbounded, -1);
    const double course = (data.set & TRACK_SET) ? inRangeOr(fix.track, 0, 360, -1) : -1;
    location.course = course;
    location.speed = (data.set & SPEED_SET) ? inRangeOr(fix.speed, 0, kUnbounded, -1) : -1;
    location.timestamp = (data.set & TIME_SET) ? dateOf(fix.time)
                                               : foundation::Date::now(foundation::RunLoop::main().clock());
    report.location = location;

    if (course >= 0) {
        Heading heading;
        heading.trueHeading = course;
        const double magnetic = (data.set & MAGNETIC_TRACK_SET) ? inRangeOr(fix.magnetic_track, 0, 360, -1) : -1;
        heading.magneticHeading = magnetic >= 0 ? magnetic : course;
        heading.headingAccuracy = inRangeOr(fix.epd, 0, kUnbounded, 0);
        heading.timestamp = location.timestamp;
        report.heading = heading;
    }
    return report;
}

std::optional<GpsdReport> readGpsdMessage(gps_data_t& data, std::string_view line) {
    if (line.empty() || line.front() != '{' || !nlohmann::json::accept(line)) return std::nullopt;
    std::string text(line);   // the library wants text it may write to, ending in a zero
    gps_unpack(text.data(), &data);
    return readGpsdReport(data, line);
}

}  // namespace location
