// The location readers on arbitrary bytes: NMEA logs, GPX files and gpsd's reports. A track
// read whole and the same track fed in pieces, as a file is read, give the same points and
// both end in an error or neither does; every point lies on the earth with its values in
// their ranges. A report becomes a fix only inside the earth's ranges.
//
// Input: a byte whose value modulo 3 picks the reader (0 NMEA, 1 GPX, 2 a gpsd message), a
// byte that sizes the pieces (1 to 256 bytes), then the text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "GpsdReport.h"
#include "TrackParser.h"
#include "foundation/MainLoop.h"

namespace {

bool inRange(double value, double low, double high) { return value >= low && value <= high; }

void checkPoint(const location::TrackPoint& point) {
    if (!inRange(point.coordinate.latitude, -90, 90) || !inRange(point.coordinate.longitude, -180, 180)) std::abort();
    if (point.course && !(*point.course >= 0 && *point.course < 360)) std::abort();
    if (point.speed && !(*point.speed >= 0 && std::isfinite(*point.speed))) std::abort();
    if (point.altitude && !std::isfinite(*point.altitude)) std::abort();
    if (point.time && !std::isfinite(*point.time)) std::abort();
}

void checkTrack(std::string_view text, bool gpx, size_t pieceSize) {
    auto whole = gpx ? location::makeGpxParser() : location::makeNmeaParser();
    const location::Track track = location::parseWhole(*whole, text);
    if (track.points.empty() && track.error.empty()) std::abort();   // no points needs a reason
    for (const auto& point : track.points) checkPoint(point);

    auto pieces = gpx ? location::makeGpxParser() : location::makeNmeaParser();
    std::vector<location::TrackPoint> points;
    for (size_t at = 0; at < text.size(); at += pieceSize) {
        pieces->feed(text.substr(at, pieceSize));
        points.insert(points.end(), pieces->points().begin(), pieces->points().end());
        pieces->points().clear();
    }
    pieces->finish();
    points.insert(points.end(), pieces->points().begin(), pieces->points().end());
    // Where expat notices damage, and what it calls it, depends on how the bytes came; that
    // there is damage does not.
    if (points != track.points || pieces->error().empty() != track.error.empty()) std::abort();
}

void checkReport(std::string_view message) {
    static foundation::MainLoop mainLoop;   // fixes without a time are stamped with its clock
    const location::GpsdReport report = location::readGpsdMessage(message);
    if (!report.location) {
        if (report.heading) std::abort();
        return;
    }
    const location::Location& fix = *report.location;
    if (!inRange(fix.coordinate.latitude, -90, 90) || !inRange(fix.coordinate.longitude, -180, 180)) std::abort();
    if (fix.course != -1 && !(fix.course >= 0 && fix.course < 360)) std::abort();
    if (fix.speed != -1 && !(fix.speed >= 0)) std::abort();
    if (fix.horizontalAccuracy != -1 && !(fix.horizontalAccuracy >= 0)) std::abort();
    if (report.heading && report.heading->trueHeading != fix.course) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t pieceSize = size_t(data[1]) + 1;
    switch (data[0] % 3) {
    case 0: checkTrack(text, false, pieceSize); break;
    case 1: checkTrack(text, true, pieceSize); break;
    default: checkReport(text); break;
    }
    return 0;
}
