// NMEA 0183 logs into track points: RMC gives position, course, speed; GGA position and
// altitude; sentences of one time of day make one point.
#include "location/Track.h"

#include <cstdint>

#include "TrackNumbers.h"

namespace location {
namespace {

constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;
constexpr double kSecondsPerDay = 86400;

std::vector<std::string_view> splitFields(std::string_view body) {
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t comma = body.find(',');
        fields.push_back(body.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        body.remove_prefix(comma + 1);
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The fields of a sentence "$...*hh" whose checksum matches (a sentence without one is
// taken as it is); empty for anything else.
std::vector<std::string_view> sentenceFields(std::string_view line) {
    const size_t dollar = line.find('$');
    if (dollar == std::string_view::npos) return {};
    line.remove_prefix(dollar + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    const size_t star = line.find('*');
    if (star != std::string_view::npos) {
        if (line.size() != star + 3) return {};
        const int high = hexDigit(line[star + 1]), low = hexDigit(line[star + 2]);
        uint8_t sum = 0;
        for (char c : line.substr(0, star)) sum ^= uint8_t(c);
        if (high < 0 || low < 0 || sum != uint8_t(high * 16 + low)) return {};
        line = line.substr(0, star);
    }
    return splitFields(line);
}

// "ddmm.mmmm" (latitude) or "dddmm.mmmm" (longitude) with its hemisphere, in signed degrees.
std::optional<double> readAngle(std::string_view field, std::string_view hemisphere, char negative, char positive) {
    const size_t point = field.find('.');
    const size_t minutesAt = (point == std::string_view::npos ? field.size() : point);
    if (minutesAt < 3) return std::nullopt;
    const auto degrees = readNumber(field.substr(0, minutesAt - 2));
    const auto minutes = readNumber(field.substr(minutesAt - 2));
    if (!degrees || !minutes || *degrees < 0 || *minutes < 0 || *minutes >= 60) return std::nullopt;
    const double value = *degrees + *minutes / 60;
    if (hemisphere.size() != 1) return std::nullopt;
    if (hemisphere[0] == positive) return value;
    if (hemisphere[0] == negative) return -value;
    return std::nullopt;
}

// "hhmmss" or "hhmmss.sss" as seconds since midnight.
std::optional<double> readTimeOfDay(std::string_view field) {
    if (field.size() < 6) return std::nullopt;
    const auto hours = readNumber(field.substr(0, 2));
    const auto minutes = readNumber(field.substr(2, 2));
    const auto seconds = readNumber(field.substr(4));
    if (!hours || !minutes || !seconds || *hours >= 24 || *minutes >= 60 || *seconds < 0 || *seconds > 60)
        return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *seconds;
}

std::optional<Coordinate> readPosition(const std::vector<std::string_view>& f, size_t at) {
    const auto latitude = readAngle(f[at], f[at + 1], 'S', 'N');
    const auto longitude = readAngle(f[at + 2], f[at + 3], 'W', 'E');
    if (!latitude || !longitude || !isValidCoordinate(*latitude, *longitude)) return std::nullopt;
    return Coordinate{*latitude, *longitude};
}

// Gathers the sentences of one time of day into a point and the points into a track.
class TrackBuilder {
public:
    // The point of that time of day, now at `position`. A sentence of a new time of day
    // closes the point before it.
    TrackPoint& pointAt(std::string_view timeField, Coordinate position) {
        if (!open_ || timeField != openTime_) {
            close();
            open_ = true;
            openTime_ = timeField;
            pending_ = TrackPoint{};
            if (auto seconds = readTimeOfDay(timeField)) {
                // A clock of day that goes back has passed midnight.
                if (lastTimeOfDay_ && *seconds < *lastTimeOfDay_) days_ += 1;
                lastTimeOfDay_ = seconds;
                pending_.time = days_ * kSecondsPerDay + *seconds;
            }
        }
        pending_.coordinate = position;
        return pending_;
    }

    Track finish() {
        close();
        Track track;
        track.points = std::move(points_);
        if (track.points.empty()) track.error = "the NMEA log holds no position fix";
        return track;
    }

private:
    void close() {
        if (open_) points_.push_back(pending_);
        open_ = false;
    }

    std::vector<TrackPoint> points_;
    TrackPoint pending_;
    std::string_view openTime_;
    bool open_ = false;
    std::optional<double> lastTimeOfDay_;
    double days_ = 0;
};

void readRmc(const std::vector<std::string_view>& f, TrackBuilder& builder) {
    if (f.size() < 10 || f[2] != "A") return;
    const auto position = readPosition(f, 3);
    if (!position) return;
    TrackPoint& point = builder.pointAt(f[1], *position);
    if (auto knots = readNumber(f[7]); knots && *knots >= 0) point.speed = *knots * kMetresPerSecondPerKnot;
    if (auto course = readNumber(f[8]); course && *course >= 0 && *course < 360) point.course = *course;
}

void readGga(const std::vector<std::string_view>& f, TrackBuilder& builder) {
    if (f.size() < 10 || f[6].empty() || f[6] == "0") return;
    const auto position = readPosition(f, 2);
    if (!position) return;
    TrackPoint& point = builder.pointAt(f[1], *position);
    if (auto altitude = readNumber(f[9])) point.altitude = *altitude;
}

}  // namespace

Track parseNmeaTrack(std::string_view text) {
    TrackBuilder builder;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto fields = sentenceFields(line);
        if (fields.empty() || fields[0].size() < 3) continue;
        const std::string_view type = fields[0].substr(fields[0].size() - 3);
        if (type == "RMC")
            readRmc(fields, builder);
        else if (type == "GGA")
            readGga(fields, builder);
    }
    return builder.finish();
}

}  // namespace location
