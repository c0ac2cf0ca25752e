// A recorded track read from an NMEA log or a GPX file: what the simulated source plays
// back when no receiver is present.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "location/Location.h"

namespace location {

struct TrackPoint {
    Coordinate coordinate;
    std::optional<double> altitude;   // metres
    // Seconds on one scale per file (GPX: since 1970; NMEA: since the first day's midnight);
    // only the differences between points count.
    std::optional<double> time;
    std::optional<double> course;     // degrees from true north
    std::optional<double> speed;      // metres per second
};

// The points in file order, or why there are none.
struct Track {
    std::vector<TrackPoint> points;
    std::string error;   // empty when points were read
};

// NMEA 0183 sentences of any talker: RMC and GGA of one time of day make one point; RMC
// "void" and GGA "no fix" sentences, sentences whose checksum is wrong and positions out
// of range are skipped.
Track parseNmeaTrack(std::string_view text);
// GPX 1.0 or 1.1: every track point (trkpt) with its elevation, time and, as GPX 1.0 has
// them, course and speed; points without a valid latitude and longitude are skipped.
Track parseGpxTrack(std::string_view text);
// Either kind, told apart by content (GPX begins with '<').
Track readTrackFile(const std::filesystem::path& path);

}  // namespace location
