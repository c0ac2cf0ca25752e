/*
 * Plays a track as a location source: points come from a Track held in memory or from a
 * TrackReader on a file, and a Run steps through them on the main run loop's timers. Each step
 * delivers one point as a Location and, when a course is known, a Heading, then waits the time
 * between this point and the next. One point of look-ahead lets a point without a course take the
 * bearing toward the next. start makes a fresh Run and stop ends it; the timer holds the run only
 * weakly.
 */
#include "location/TrackSource.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "foundation/RunLoop.h"

namespace location {
namespace {

constexpr double kDefaultIntervalSeconds = 1;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Initial great-circle bearing from `from` to `to`, in degrees from true north; empty for
// two equal positions, which have none.
std::optional<double> bearing(Coordinate from, Coordinate to) {
    // Without this, atan2(0, 0) would give 0 and a point standing still would read as heading due
    // north.
    if (from.latitude == to.latitude && from.longitude == to.longitude) return std::nullopt;
    const double phi1 = radians(from.latitude), phi2 = radians(to.latitude);
    const double deltaLambda = radians(to.longitude - from.longitude);
    const double y = std::sin(deltaLambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(deltaLambda);
    const double degrees = std::atan2(y, x) * 180 / std::numbers::pi;
    // atan2 gives -180 to 180 degrees; adding 360 and taking the remainder turns -90 into 270.
    return std::fmod(degrees + 360, 360);
}

double intervalBetween(const TrackPoint& from, const TrackPoint& to) {
    // Times 10 and 12.5 give 2.5 seconds; a missing time, or one not later than the one before,
    // gives the one-second default.
    if (from.time && to.time && *to.time > *from.time) return *to.time - *from.time;
    return kDefaultIntervalSeconds;
}

// Where a run's points come from, one at a time.
class PointSupply {
public:
    virtual ~PointSupply() = default;
    virtual TrackReader::Step next(TrackPoint& point) = 0;
    // Once the points ran out: why they ended early or were none.
    virtual const std::string& error() const = 0;
};

class TrackSupply final : public PointSupply {
public:
    explicit TrackSupply(std::shared_ptr<const Track> track) : track_(std::move(track)) {}
    TrackReader::Step next(TrackPoint& point) override {
        if (next_ == track_->points.size()) return TrackReader::Step::End;
        point = track_->points[next_++];
        return TrackReader::Step::Point;
    }
    const std::string& error() const override { return track_->error; }

private:
    const std::shared_ptr<const Track> track_;
    size_t next_ = 0;
};

class FileSupply final : public PointSupply {
public:
    explicit FileSupply(const std::filesystem::path& file) : reader_(file) {}
    TrackReader::Step next(TrackPoint& point) override { return reader_.next(point); }
    const std::string& error() const override { return reader_.error(); }

private:
    TrackReader reader_;
};

}  // namespace

// One playback. Lives while its TrackSource runs it, and for the length of a step that is
// under way. A step that must read on for its points first lets the loop go round.
class TrackSource::Run : public std::enable_shared_from_this<Run> {
public:
    Run(LocationSink& sink, std::unique_ptr<PointSupply> supply) : sink_(sink), supply_(std::move(supply)) {}

    void begin() { scheduleStep(0); }

    void end() {
        ended_ = true;
        timer_.invalidate();
    }

private:
    void scheduleStep(double seconds) {
        // A timer that fires after the run was released finds nothing to lock and does nothing;
        // the lock keeps the run alive for the whole step.
        timer_ = foundation::RunLoop::main().addTimer(seconds, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->step();
        });
    }

    void fail() {
        ended_ = true;
        // Reached when no point is left to play; the message is the supply's, such as the reason
        // an empty log had no fix.
        sink_.sourceDidFail(LocationError::make(LocationErrorCode::LocationUnknown, supply_->error()));
    }

    void step() {
        if (ended_) return;
        // The damage is told one default interval after the last good point was played.
        if (damaged_) return fail();
        TrackPoint pulled;
        if (!current_) {
            switch (supply_->next(pulled)) {
            // Nothing ready yet: the step runs again on the next pass, with the points already
            // pulled kept.
            case TrackReader::Step::Later: return scheduleStep(0);
            case TrackReader::Step::End: return fail();
            case TrackReader::Step::Point: current_ = pulled; break;
            }
        }
        if (!lookedAhead_) {
            switch (supply_->next(pulled)) {
            case TrackReader::Step::Later: return scheduleStep(0);
            case TrackReader::Step::End: break;
            case TrackReader::Step::Point: next_ = pulled; break;
            }
            // Set at End too, so the last point is played without asking the supply again.
            lookedAhead_ = true;
        }

        const TrackPoint point = *current_;
        std::optional<double> course = point.course;
        if (!course && next_) course = bearing(point.coordinate, next_->coordinate);
        // A recorded course comes first, then the bearing toward the next point; the last point
        // takes the bearing from the one before it.
        if (!course && !next_ && previous_) course = bearing(previous_->coordinate, point.coordinate);
        if (next_) {
            scheduleStep(intervalBetween(point, *next_));
            // Shifts the window: previous takes current, current takes next, and next is emptied
            // for the following look-ahead.
            previous_ = std::exchange(current_, std::exchange(next_, std::nullopt));
            lookedAhead_ = false;
        } else if (!supply_->error().empty()) {
            damaged_ = true;   // the fix that was due next is the damage
            scheduleStep(kDefaultIntervalSeconds);
        }

        Location location;
        location.coordinate = point.coordinate;
        if (point.altitude) {
            location.altitude = *point.altitude;
            location.verticalAccuracy = kSimulatedAccuracy;
        }
        location.horizontalAccuracy = kSimulatedAccuracy;
        // -1 stands for an unknown course or speed.
        location.course = course.value_or(-1);
        location.speed = point.speed.value_or(-1);
        location.timestamp = foundation::Date::now(foundation::RunLoop::main().clock());
        sink_.sourceDidUpdateLocation(location);
        // The location callback may stop the source, which ends this run; the heading is then not
        // sent.
        if (ended_ || !course) return;
        Heading heading;
        // Only one course is known, so the magnetic heading is given the same value as the true
        // one.
        heading.magneticHeading = *course;
        heading.trueHeading = *course;
        heading.timestamp = location.timestamp;
        sink_.sourceDidUpdateHeading(heading);
    }

    LocationSink& sink_;
    const std::unique_ptr<PointSupply> supply_;
    std::optional<TrackPoint> previous_, current_, next_;
    bool lookedAhead_ = false;   // next_ holds the point after current_, or there is none
    bool damaged_ = false;       // the last point was played; the damage is told next
    foundation::Timer timer_;
    bool ended_ = false;
};

TrackSource::TrackSource(Track track) : track_(std::make_shared<const Track>(std::move(track))) {}

TrackSource::TrackSource(std::filesystem::path file) : file_(std::move(file)) {}

TrackSource::~TrackSource() { stop(); }

void TrackSource::start(LocationSink& sink) {
    // A second start while a run is under way is ignored.
    if (run_) return;
    std::unique_ptr<PointSupply> supply;
    if (track_)
        supply = std::make_unique<TrackSupply>(track_);
    else
        supply = std::make_unique<FileSupply>(file_);
    run_ = std::make_shared<Run>(sink, std::move(supply));
    run_->begin();
}

void TrackSource::stop() {
    if (!run_) return;
    run_->end();
    // Once released, a timer still pending finds no run, unless a step is under way, which stops
    // at ended_.
    run_.reset();
}

}  // namespace location
