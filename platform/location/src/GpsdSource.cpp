#include "location/GpsdSource.h"

#include <fcntl.h>
#include <gps.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "foundation/RunLoop.h"

#if GPSD_API_MAJOR_VERSION < 9
#error "gpsd's client library of API 9 or later is needed (times as timespec)"
#endif

namespace location {
namespace {

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

foundation::Date dateOf(const timespec_t& time) {
    return foundation::Date(double(time.tv_sec) + double(time.tv_nsec) / 1e9);
}

// What one message from gpsd means to the sink, read out before anything is delivered
// (a delivery may end the run and free the message).
struct Report {
    std::optional<Location> location;
    std::optional<Heading> heading;
    std::optional<LocationError> error;
};

// The receiver named by a DEVICE message that says it was closed. gpsd writes that as
// "activated":0, which this client library does not take for a time and leaves unparsed.
std::optional<std::string> closedDevice(std::string_view message) {
    if (!message.starts_with("{\"class\":\"DEVICE\",") || message.find("\"activated\":0") == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = "\"path\":\"";
    const size_t start = message.find(key);
    if (start == std::string_view::npos) return std::string();
    const std::string_view rest = message.substr(start + key.size());
    return std::string(rest.substr(0, rest.find('"')));
}

// Reads one message. Only what its own class carries counts: the library leaves the fields
// of earlier messages (and their flags, after a message it could not parse) in place.
Report readReport(const gps_data_t& data, std::string_view message) {
    Report report;
    if (auto device = closedDevice(message)) {
        report.error = LocationError::make(LocationErrorCode::LocationUnknown, "gpsd lost the receiver " + *device);
        return report;
    }
    if (!message.starts_with("{\"class\":\"TPV\",")) return report;
    const gps_fix_t& fix = data.fix;
    if (!(data.set & LATLON_SET) || fix.mode < MODE_2D || !std::isfinite(fix.latitude) ||
        !std::isfinite(fix.longitude))
        return report;

    Location location;
    location.coordinate = {fix.latitude, fix.longitude};
    if (fix.mode == MODE_3D && std::isfinite(fix.altMSL)) {
        location.altitude = fix.altMSL;
        location.verticalAccuracy = finiteOr(fix.epv, -1);
    }
    location.horizontalAccuracy = finiteOr(fix.eph, -1);
    const bool hasCourse = (data.set & TRACK_SET) && std::isfinite(fix.track);
    location.course = hasCourse ? fix.track : -1;
    location.speed = (data.set & SPEED_SET) ? finiteOr(fix.speed, -1) : -1;
    location.timestamp = (data.set & TIME_SET) ? dateOf(fix.time)
                                               : foundation::Date::now(foundation::RunLoop::main().clock());
    report.location = location;

    if (hasCourse) {
        Heading heading;
        heading.trueHeading = fix.track;
        const bool hasMagnetic = (data.set & MAGNETIC_TRACK_SET) && std::isfinite(fix.magnetic_track);
        heading.magneticHeading = hasMagnetic ? fix.magnetic_track : fix.track;
        heading.headingAccuracy = finiteOr(fix.epd, 0);
        heading.timestamp = location.timestamp;
        report.heading = heading;
    }
    return report;
}

}  // namespace

// One connection to gpsd. Lives while its GpsdSource runs it, and for the length of a
// read that is under way.
class GpsdSource::Session : public std::enable_shared_from_this<Session> {
public:
    Session(LocationSink& sink, std::string where) : sink_(sink), where_(std::move(where)) {}
    ~Session() { close(); }

    bool isFinished() const { return finished_; }

    void open(const std::string& host, const std::string& port) {
        if (gps_open(host.c_str(), port.c_str(), data_.get()) != 0) {
            const int error = errno;   // the library's own (negative) codes, or the system's
            failLater("cannot reach " + where_ + ": " + gps_errstr(error));
            return;
        }
        connected_ = true;
        const int fd = int(data_->gps_fd);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (gps_stream(data_.get(), WATCH_ENABLE | WATCH_JSON, nullptr) != 0) {
            const int error = errno;
            failLater("cannot ask " + where_ + " for fixes: " + std::strerror(error));
            return;
        }
        watch_ = foundation::RunLoop::main().addFdSource(
            fd, foundation::FdEvent::Readable, [weak = weak_from_this()](foundation::FdEvent) {
                if (auto self = weak.lock()) self->readAvailable();
            });
    }

    // Ends the run quietly.
    void close() {
        finished_ = true;
        disconnect();
    }

private:
    void readAvailable() {
        while (!finished_) {
            errno = 0;
            char message[1024] = {};
            const int status = gps_read(data_.get(), message, sizeof message - 1);
            if (status < 0) {
                const int error = errno;
                fail(where_ + " closed the connection" + (error ? std::string(": ") + std::strerror(error) : ""));
                return;
            }
            if (status == 0) return;   // the rest of a message is still on its way
            deliver(readReport(*data_, message));
        }
    }

    void deliver(const Report& report) {
        if (report.error) sink_.sourceDidFail(*report.error);
        if (report.location && !finished_) sink_.sourceDidUpdateLocation(*report.location);
        if (report.heading && !finished_) sink_.sourceDidUpdateHeading(*report.heading);
    }

    void fail(const std::string& message) {
        close();
        sink_.sourceDidFail(LocationError::make(LocationErrorCode::LocationUnknown, message));
    }

    void disconnect() {
        watch_.remove();
        if (connected_) gps_close(data_.get());
        connected_ = false;
    }

    // A run that cannot begin still reports later, never from inside start(); it is not
    // over until the failure has been told.
    void failLater(std::string message) {
        disconnect();
        foundation::RunLoop::main().post([weak = weak_from_this(), message = std::move(message)] {
            auto self = weak.lock();
            if (!self || self->finished_) return;
            self->fail(message);
        });
    }

    LocationSink& sink_;
    const std::string where_;
    std::unique_ptr<gps_data_t> data_ = std::make_unique<gps_data_t>();
    foundation::FdSource watch_;
    bool connected_ = false;
    bool finished_ = false;
};

GpsdSource::GpsdSource(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {}

GpsdSource::~GpsdSource() { stop(); }

void GpsdSource::start(LocationSink& sink) {
    if (session_ && !session_->isFinished()) return;
    session_ = std::make_shared<Session>(sink, "gpsd at " + host_ + ":" + port_);
    session_->open(host_, port_);
}

void GpsdSource::stop() {
    if (!session_) return;
    session_->close();
    session_.reset();
}

}  // namespace location
