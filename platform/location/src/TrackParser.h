// What the two track readers share: bytes in as the file gives them, points out as each
// is complete, so a file never has to be held whole.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "location/Track.h"

namespace location {

class TrackParser {
public:
    virtual ~TrackParser() = default;
    // The next bytes of the file; ignored once the file was found damaged.
    virtual void feed(std::string_view bytes) = 0;
    // The file ended. Completes the last point, or finds the document cut short.
    virtual void finish() = 0;

    // Complete points not yet taken, in file order.
    std::deque<TrackPoint>& points() { return points_; }
    // Why the points end early (those before stay good), or, once finished, why there
    // were none; empty otherwise.
    const std::string& error() const { return error_; }

protected:
    void add(const TrackPoint& point) {
        points_.push_back(point);
        foundAny_ = true;
    }
    // At the end of a file that held no point and no damage.
    void finishEmpty(const char* reason) {
        if (!foundAny_ && error_.empty()) error_ = reason;
    }

    std::string error_;

private:
    std::deque<TrackPoint> points_;
    bool foundAny_ = false;
};

std::unique_ptr<TrackParser> makeNmeaParser();
// `offset`: bytes of the file before the first one fed, for the position in error texts.
std::unique_ptr<TrackParser> makeGpxParser(size_t offset = 0);

// The whole text through a parser.
Track parseWhole(TrackParser& parser, std::string_view text);

}  // namespace location
