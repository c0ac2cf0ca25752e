// GPX files into track points, through pugixml.
#include "location/Track.h"

#include <pugixml.hpp>

#include <chrono>

#include "TrackNumbers.h"

namespace location {
namespace {

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<double> childNumber(const pugi::xml_node& point, const char* name) {
    const pugi::xml_node child = point.child(name);
    if (!child) return std::nullopt;
    return readNumber(trimmed(child.child_value()));
}

std::optional<int> digits(std::string_view text, size_t at, size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (char c : text.substr(at, count)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// An XML Schema dateTime, "2020-01-01T12:00:00.5Z" or with an offset "+08:00", as seconds
// since 1970; without a zone it is UTC, as GPX times are.
std::optional<double> readDateTime(std::string_view text) {
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':' || *hour > 23 ||
        *minute > 59 || *second > 60)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                           std::chrono::day(unsigned(*day))};
    if (!date.ok()) return std::nullopt;

    double fraction = 0;
    size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        const auto value = readNumber(text.substr(at, end - at));
        if (!value || end == at + 1) return std::nullopt;
        fraction = *value;
        at = end;
    }
    double offset = 0;
    const std::string_view zone = text.substr(at);
    if (zone == "Z" || zone.empty()) {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        const auto zoneHours = digits(zone, 1, 2), zoneMinutes = digits(zone, 4, 2);
        if (!zoneHours || !zoneMinutes) return std::nullopt;
        offset = (zone[0] == '-' ? -1 : 1) * (*zoneHours * 3600.0 + *zoneMinutes * 60.0);
    } else {
        return std::nullopt;
    }
    const double days = std::chrono::sys_days(date).time_since_epoch().count();
    return days * 86400 + *hour * 3600.0 + *minute * 60.0 + *second + fraction - offset;
}

std::optional<TrackPoint> readPoint(const pugi::xml_node& node) {
    const auto latitude = readNumber(trimmed(node.attribute("lat").value()));
    const auto longitude = readNumber(trimmed(node.attribute("lon").value()));
    if (!latitude || !longitude || !isValidCoordinate(*latitude, *longitude)) return std::nullopt;
    TrackPoint point;
    point.coordinate = {*latitude, *longitude};
    point.altitude = childNumber(node, "ele");
    if (const pugi::xml_node time = node.child("time")) point.time = readDateTime(trimmed(time.child_value()));
    if (auto course = childNumber(node, "course"); course && *course >= 0 && *course < 360) point.course = course;
    if (auto speed = childNumber(node, "speed"); speed && *speed >= 0) point.speed = speed;
    return point;
}

}  // namespace

Track parseGpxTrack(std::string_view text) {
    Track track;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) {
        track.error = std::string("the GPX file does not parse: ") + parsed.description() + " at offset " +
                      std::to_string(parsed.offset);
        return track;
    }
    const pugi::xml_node root = document.child("gpx");
    if (!root) {
        track.error = "the file is XML but not GPX (no gpx element)";
        return track;
    }
    for (const pugi::xml_node trk : root.children("trk"))
        for (const pugi::xml_node segment : trk.children("trkseg"))
            for (const pugi::xml_node node : segment.children("trkpt"))
                if (auto point = readPoint(node)) track.points.push_back(*point);
    if (track.points.empty()) track.error = "the GPX file holds no track point with a valid position";
    return track;
}

}  // namespace location
