// A recorded track read from an NMEA log or a GPX file: what the simulated source plays
// back when no receiver is present.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "location/Location.h"

namespace location {

struct TrackPoint {
    Coordinate coordinate;
    std::optional<double> altitude;   // metres
    // Seconds on one scale per file (GPX: since 1970; NMEA: since the midnight before the
    // first dated fix); only the differences between points count.
    std::optional<double> time;
    std::optional<double> course;     // degrees from true north
    std::optional<double> speed;      // metres per second

    friend bool operator==(const TrackPoint&, const TrackPoint&) = default;
};

// The points in file order, and why reading ended early or found none (empty when the
// whole file was read and held points). A damaged file keeps the points before the damage.
struct Track {
    std::vector<TrackPoint> points;
    std::string error;
};

// NMEA 0183 sentences of any talker: RMC and GGA of one time of day make one point; RMC
// "void" and GGA "no fix" sentences, sentences whose checksum is wrong and positions out
// of range are skipped. Times are dated by the RMC dates: a time of day that goes back on
// the same date stays earlier (playback takes its 1 s step there).
Track parseNmeaTrack(std::string_view text);
// GPX 1.0 or 1.1: every track point (trkpt) with its elevation, time and, as GPX 1.0 has
// them, course and speed; points without a valid latitude and longitude are skipped. A
// file that stops parsing keeps the points completed before the damage.
Track parseGpxTrack(std::string_view text);

class TrackParser;

// Reads a track file a piece at a time, either kind (told apart by content: GPX begins
// with '<'), so that neither what is kept nor the work of one call grows with the file.
// Main thread, like the source that plays it.
class TrackReader {
public:
    static constexpr size_t kChunkBytes = 64 * 1024;
    // What one call of next() reads at most before it lets its caller go on.
    static constexpr size_t kReadBudget = 1024 * 1024;

    explicit TrackReader(std::filesystem::path file);
    ~TrackReader();
    TrackReader(const TrackReader&) = delete;
    TrackReader& operator=(const TrackReader&) = delete;

    enum class Step {
        Point,   // `point` is the next one
        Later,   // the budget was read without completing a point: call again
        End,     // no more points; error() tells why when the file was damaged or held none
    };
    Step next(TrackPoint& point, size_t budget = kReadBudget);
    const std::string& error() const { return error_; }

private:
    // Reads one chunk into the parser; false at the end of the file.
    bool readChunk();

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<TrackParser> parser_;
    size_t skipped_ = 0;   // bytes before the first that tells the kind
    bool ended_ = false;
    std::string error_;
};

}  // namespace location
