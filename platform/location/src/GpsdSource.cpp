#include "location/GpsdSource.h"

#include <fcntl.h>
#include <gps.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "GpsdReport.h"
#include "LineSplitter.h"
#include "foundation/RunLoop.h"

#if GPSD_API_MAJOR_VERSION < 9
#error "gpsd's client library of API 9 or later is needed (times as timespec)"
#endif

namespace location {
namespace {

constexpr size_t kMostMessageBytes = 64 * 1024;

}  // namespace

// One connection to gpsd. Lives while its GpsdSource runs it, and for the length of a
// read that is under way.
class GpsdSource::Session : public std::enable_shared_from_this<Session> {
public:
    Session(LocationSink& sink, std::string where, double silenceSeconds)
        : sink_(sink), where_(std::move(where)), silenceSeconds_(silenceSeconds) {}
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
        listenForSilence();
    }

    // Ends the run quietly.
    void close() {
        finished_ = true;
        disconnect();
    }

private:
    // Reads what the socket holds and takes each whole line as one message (readGpsdMessage:
    // the client library only opens and closes the connection).
    void readAvailable() {
        while (!finished_) {
            char chunk[4096];
            const ssize_t count = ::recv(int(data_->gps_fd), chunk, sizeof chunk, 0);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (count <= 0) {
                const int error = count < 0 ? errno : 0;
                fail(where_ + " closed the connection" + (error ? std::string(": ") + std::strerror(error) : ""));
                return;
            }
            lines_.feed({chunk, size_t(count)}, [this](std::string_view line) {
                if (finished_) return;
                listenForSilence();
                deliver(readGpsdMessage(line));
            });
        }
    }

    void deliver(const GpsdReport& report) {
        if (report.error) sink_.sourceDidFail(*report.error);
        if (report.location && !finished_) sink_.sourceDidUpdateLocation(*report.location);
        if (report.heading && !finished_) sink_.sourceDidUpdateHeading(*report.heading);
    }

    void fail(const std::string& message) {
        close();
        sink_.sourceDidFail(LocationError::make(LocationErrorCode::LocationUnknown, message));
    }

    // A daemon that stops (or is stopped) without closing the connection sends nothing more:
    // silence past a receiver's cycle is told as a lost receiver, once until it speaks again.
    void listenForSilence() {
        silence_ = foundation::RunLoop::main().addTimer(silenceSeconds_, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || self->finished_) return;
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", self->silenceSeconds_);
            self->sink_.sourceDidFail(LocationError::make(
                LocationErrorCode::LocationUnknown,
                self->where_ + " lost the receiver: nothing heard for " + seconds + " s"));
        });
    }

    void disconnect() {
        silence_.invalidate();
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
    const double silenceSeconds_;
    foundation::Timer silence_;
    std::unique_ptr<gps_data_t> data_ = std::make_unique<gps_data_t>();
    // gpsd's messages are a few kilobytes; a longer line is not one of them.
    LineSplitter lines_{kMostMessageBytes};
    foundation::FdSource watch_;
    bool connected_ = false;
    bool finished_ = false;
};

GpsdSource::GpsdSource(std::string host, std::string port, double silenceSeconds)
    : host_(std::move(host)), port_(std::move(port)), silenceSeconds_(silenceSeconds) {}

GpsdSource::~GpsdSource() { stop(); }

void GpsdSource::start(LocationSink& sink) {
    if (session_ && !session_->isFinished()) return;
    session_ = std::make_shared<Session>(sink, "gpsd at " + host_ + ":" + port_, silenceSeconds_);
    session_->open(host_, port_);
}

void GpsdSource::stop() {
    if (!session_) return;
    session_->close();
    session_.reset();
}

}  // namespace location
