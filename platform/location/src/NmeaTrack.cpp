// NMEA 0183 logs into track points: RMC gives position, course, speed and date; GGA position
// and altitude; sentences of one time of day make one point.
#include <chrono>
#include <cstdint>
#include <vector>

#include "LineSplitter.h"
#include "TrackNumbers.h"
#include "TrackParser.h"

namespace location {
namespace {

constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;
constexpr double kSecondsPerDay = 86400;
// A sentence is at most 82 characters; a longer line is not one and is skipped unread.
constexpr size_t kMostLineBytes = 1024;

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
    const auto hours = digits(field, 0, 2);
    const auto minutes = digits(field, 2, 2);
    const auto seconds = readNumber(field.substr(4));
    if (!hours || !minutes || !seconds || *hours >= 24 || *minutes >= 60 || *seconds < 0 || *seconds > 60)
        return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *seconds;
}

// RMC's "ddmmyy" as days since 1970; years 80-99 are 1980-1999, the others 2000-2079.
std::optional<int64_t> readDate(std::string_view field) {
    if (field.size() != 6) return std::nullopt;
    const auto day = digits(field, 0, 2), month = digits(field, 2, 2), year = digits(field, 4, 2);
    if (!day || !month || !year) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year((*year >= 80 ? 1900 : 2000) + *year),
                                           std::chrono::month(unsigned(*month)), std::chrono::day(unsigned(*day))};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date).time_since_epoch().count();
}

std::optional<Coordinate> readPosition(const std::vector<std::string_view>& f, size_t at) {
    const auto latitude = readAngle(f[at], f[at + 1], 'S', 'N');
    const auto longitude = readAngle(f[at + 2], f[at + 3], 'W', 'E');
    if (!latitude || !longitude || !isValidCoordinate(*latitude, *longitude)) return std::nullopt;
    return Coordinate{*latitude, *longitude};
}

class NmeaParser final : public TrackParser {
public:
    void feed(std::string_view bytes) override {
        lines_.feed(bytes, [this](std::string_view line) { readLine(line); });
    }

    void finish() override {
        lines_.finish([this](std::string_view line) { readLine(line); });
        close();
        finishEmpty("the NMEA log holds no position fix");
    }

private:
    void readLine(std::string_view line) {
        const auto fields = sentenceFields(line);
        if (fields.empty() || fields[0].size() < 3) return;
        const std::string_view type = fields[0].substr(fields[0].size() - 3);
        if (type == "RMC")
            readRmc(fields);
        else if (type == "GGA")
            readGga(fields);
    }

    void readRmc(const std::vector<std::string_view>& f) {
        if (f.size() < 10 || f[2] != "A") return;
        const auto position = readPosition(f, 3);
        if (!position) return;
        if (auto date = readDate(f[9])) {
            day_ = date;
            if (!firstDay_) firstDay_ = date;
        }
        TrackPoint& point = pointAt(f[1], *position);
        if (auto knots = readNumber(f[7]); knots && *knots >= 0) point.speed = *knots * kMetresPerSecondPerKnot;
        if (auto course = readNumber(f[8]); course && *course >= 0 && *course < 360) point.course = *course;
    }

    void readGga(const std::vector<std::string_view>& f) {
        if (f.size() < 10 || f[6].empty() || f[6] == "0") return;
        const auto position = readPosition(f, 2);
        if (!position) return;
        TrackPoint& point = pointAt(f[1], *position);
        if (auto altitude = readNumber(f[9])) point.altitude = *altitude;
    }

    // The point of that time of day, now at `position`. A sentence of a new time of day
    // closes the point before it. The time is dated afresh by each sentence, so a GGA that
    // comes before its epoch's RMC takes that RMC's date.
    TrackPoint& pointAt(std::string_view timeField, Coordinate position) {
        if (!open_ || timeField != openTime_) {
            close();
            open_ = true;
            openTime_ = timeField;
            pending_ = TrackPoint{};
            openTimeOfDay_ = readTimeOfDay(timeField);
        }
        if (openTimeOfDay_) pending_.time = double(day_ && firstDay_ ? *day_ - *firstDay_ : 0) * kSecondsPerDay + *openTimeOfDay_;
        pending_.coordinate = position;
        return pending_;
    }

    void close() {
        if (open_) add(pending_);
        open_ = false;
    }

    LineSplitter lines_{kMostLineBytes};
    TrackPoint pending_;
    std::string openTime_;
    std::optional<double> openTimeOfDay_;
    bool open_ = false;
    std::optional<int64_t> day_;        // of the last RMC that had a date
    std::optional<int64_t> firstDay_;   // the scale's origin
};

}  // namespace

std::unique_ptr<TrackParser> makeNmeaParser() { return std::make_unique<NmeaParser>(); }

Track parseNmeaTrack(std::string_view text) {
    NmeaParser parser;
    return parseWhole(parser, text);
}

}  // namespace location
