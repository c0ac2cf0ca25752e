// A simulated receiver: plays a recorded track back on the main run loop's clock.
#pragma once

#include <filesystem>
#include <memory>

#include "location/LocationSource.h"
#include "location/Track.h"

namespace location {

// How good the simulated fixes claim to be, in metres.
inline constexpr double kSimulatedAccuracy = 10;

// Each run starts at the first point, at once, and moves to each next point after the
// interval the file gives between them (1 s where it gives none or a backward one), then
// stays silent at the last. A fix is stamped with the clock's time when it is delivered,
// as a receiver's would be now. Course: the file's, else the bearing toward the next point
// (from the one before, at the last). A track that could not be read, or held no point,
// fails each run with its reason; a damaged one plays the points before the damage and
// fails 1 s after the last of them. Timers read the main loop's clock, so a test moves a
// VirtualClock.
class TrackSource final : public LocationSource {
public:
    explicit TrackSource(Track track);
    // Each run reads the file as it plays (TrackReader): a long file costs neither memory
    // nor a long pause of the main thread.
    explicit TrackSource(std::filesystem::path file);
    ~TrackSource() override;

    void start(LocationSink& sink) override;
    void stop() override;

private:
    class Run;
    std::shared_ptr<const Track> track_;   // null when the points come from file_
    std::filesystem::path file_;
    std::shared_ptr<Run> run_;
};

}  // namespace location
