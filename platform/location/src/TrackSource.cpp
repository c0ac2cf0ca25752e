#include "location/TrackSource.h"

#include <cmath>
#include <numbers>

#include "foundation/RunLoop.h"

namespace location {
namespace {

constexpr double kDefaultIntervalSeconds = 1;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Initial great-circle bearing from `from` to `to`, in degrees from true north; empty for
// two equal positions, which have none.
std::optional<double> bearing(Coordinate from, Coordinate to) {
    if (from.latitude == to.latitude && from.longitude == to.longitude) return std::nullopt;
    const double phi1 = radians(from.latitude), phi2 = radians(to.latitude);
    const double deltaLambda = radians(to.longitude - from.longitude);
    const double y = std::sin(deltaLambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(deltaLambda);
    const double degrees = std::atan2(y, x) * 180 / std::numbers::pi;
    return std::fmod(degrees + 360, 360);
}

std::optional<double> courseAt(const std::vector<TrackPoint>& points, size_t index) {
    if (points[index].course) return points[index].course;
    if (index + 1 < points.size()) return bearing(points[index].coordinate, points[index + 1].coordinate);
    if (index > 0) return bearing(points[index - 1].coordinate, points[index].coordinate);
    return std::nullopt;
}

double intervalBetween(const TrackPoint& from, const TrackPoint& to) {
    if (from.time && to.time && *to.time > *from.time) return *to.time - *from.time;
    return kDefaultIntervalSeconds;
}

}  // namespace

// One playback. Lives while its TrackSource runs it, and for the length of a step that is
// under way.
class TrackSource::Run : public std::enable_shared_from_this<Run> {
public:
    Run(LocationSink& sink, std::shared_ptr<const Track> track) : sink_(sink), track_(std::move(track)) {}

    void begin() { scheduleStep(0); }

    void end() {
        ended_ = true;
        timer_.invalidate();
    }

private:
    void scheduleStep(double seconds) {
        timer_ = foundation::RunLoop::main().addTimer(seconds, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->step();
        });
    }

    void step() {
        if (ended_) return;
        const std::vector<TrackPoint>& points = track_->points;
        if (points.empty()) {
            ended_ = true;
            sink_.sourceDidFail(LocationError::make(LocationErrorCode::LocationUnknown, track_->error));
            return;
        }
        const size_t index = next_++;
        if (next_ < points.size()) scheduleStep(intervalBetween(points[index], points[next_]));

        const TrackPoint& point = points[index];
        Location location;
        location.coordinate = point.coordinate;
        if (point.altitude) {
            location.altitude = *point.altitude;
            location.verticalAccuracy = kSimulatedAccuracy;
        }
        location.horizontalAccuracy = kSimulatedAccuracy;
        const std::optional<double> course = courseAt(points, index);
        location.course = course.value_or(-1);
        location.speed = point.speed.value_or(-1);
        location.timestamp = foundation::Date::now(foundation::RunLoop::main().clock());
        sink_.sourceDidUpdateLocation(location);
        if (ended_ || !course) return;
        Heading heading;
        heading.magneticHeading = *course;
        heading.trueHeading = *course;
        heading.timestamp = location.timestamp;
        sink_.sourceDidUpdateHeading(heading);
    }

    LocationSink& sink_;
    const std::shared_ptr<const Track> track_;
    size_t next_ = 0;
    foundation::Timer timer_;
    bool ended_ = false;
};

TrackSource::TrackSource(Track track) : track_(std::make_shared<const Track>(std::move(track))) {}

TrackSource::TrackSource(const std::filesystem::path& file) : TrackSource(readTrackFile(file)) {}

TrackSource::~TrackSource() { stop(); }

void TrackSource::start(LocationSink& sink) {
    if (run_) return;
    run_ = std::make_shared<Run>(sink, track_);
    run_->begin();
}

void TrackSource::stop() {
    if (!run_) return;
    run_->end();
    run_.reset();
}

}  // namespace location
