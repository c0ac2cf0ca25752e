#include "location/GpsdSource.h"

#include <fcntl.h>
#include <gps.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "GpsdReport.h"
#include "LineSplitter.h"
#include "foundation/RunLoop.h"

#if GPSD_API_MAJOR_VERSION < 9
#error "gpsd's client library of API 9 or later is needed (times as timespec)"
#endif

namespace location {
namespace {

constexpr size_t kMostMessageBytes = 64 * 1024;
// What one pass of the run loop reads: a second of a receiver's messages, a few kilobytes, fits
// many times over; a daemon that floods the socket is read a bounded share a pass, with the loop's
// other work (frames, timers) in between.
constexpr size_t kMostBytesPerPass = 16 * 1024;

}  // namespace

// One connection to gpsd. Lives while its GpsdSource runs it, and for the length of a
// read that is under way.
class GpsdSource::Session : public std::enable_shared_from_this<Session> {
public:
    Session(GpsdSource& owner, LocationSink& sink, std::string where, double silenceSeconds)
        : owner_(owner), sink_(sink), where_(std::move(where)), silenceSeconds_(silenceSeconds) {}
    ~Session() { close(); }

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
        heard();
    }

    // Ends the run quietly.
    void close() {
        finished_ = true;
        disconnect();
    }

private:
    // Reads a bounded share of what the socket holds (the loop comes back while more is there) and
    // takes each whole line as one message (readGpsdMessage: the client library only opens and
    // closes the connection).
    void readAvailable() {
        char chunk[kMostBytesPerPass];
        ssize_t count;
        do count = ::recv(int(data_->gps_fd), chunk, sizeof chunk, 0);
        while (count < 0 && errno == EINTR);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (count <= 0) {
            const int error = count < 0 ? errno : 0;
            fail(where_ + " closed the connection" + (error ? std::string(": ") + std::strerror(error) : ""));
            return;
        }
        lines_.feed({chunk, size_t(count)}, [this](std::string_view line) {
            if (finished_) return;
            const GpsdReport report = readGpsdMessage(line);
            // gpsd telling that it lost the receiver is the loss told: the silence after it is
            // the same loss, not a second one.
            if (report.error)
                stopListeningForSilence();
            else
                heard();
            deliver(report);
        });
    }

    void deliver(const GpsdReport& report) {
        if (report.error) sink_.sourceDidFail(*report.error);
        if (report.location && !finished_) {
            owner_.fixCame();
            sink_.sourceDidUpdateLocation(*report.location);
        }
        if (report.heading && !finished_) sink_.sourceDidUpdateHeading(*report.heading);
    }

    // The connection is gone (or never came): the owner decides what follows.
    void fail(const std::string& message) {
        close();
        owner_.connectionLost(message);
    }

    // A daemon that stops (or is stopped) without closing the connection sends nothing more:
    // silence past a receiver's cycle is told as a lost receiver, once until it speaks again.
    // The silence counts from the last message; one timer serves all of them (a flood would
    // set one a line): when it fires early, it is set again for the time left.
    void heard() {
        heardAt_ = foundation::RunLoop::main().clock().now();
        if (!silence_.isValid()) setSilenceTimer(silenceSeconds_);
    }

    void stopListeningForSilence() { silence_.invalidate(); }

    void setSilenceTimer(double seconds) {
        silence_ = foundation::RunLoop::main().addTimer(seconds, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->silenceTimerFired();
        });
    }

    void silenceTimerFired() {
        if (finished_) return;
        const double left = heardAt_ + silenceSeconds_ - foundation::RunLoop::main().clock().now();
        if (left > 0) {
            setSilenceTimer(left);
            return;
        }
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", silenceSeconds_);
        sink_.sourceDidFail(LocationError::make(LocationErrorCode::LocationUnknown,
                                                where_ + " lost the receiver: nothing heard for " + seconds + " s"));
    }

    void disconnect() {
        stopListeningForSilence();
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

    GpsdSource& owner_;   // closes the session before it goes
    LocationSink& sink_;
    const std::string where_;
    const double silenceSeconds_;
    foundation::Timer silence_;   // one-shot: no longer valid once it has fired
    double heardAt_ = 0;   // on the run loop's clock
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
    if (sink_) return;
    sink_ = &sink;
    lossTold_ = false;
    reconnectSeconds_ = kGpsdFirstReconnectSeconds;
    connect();
}

void GpsdSource::stop() {
    sink_ = nullptr;
    reconnect_.invalidate();
    if (!session_) return;
    session_->close();
    session_.reset();
}

void GpsdSource::connect() {
    session_ = std::make_shared<Session>(*this, *sink_, "gpsd at " + host_ + ":" + port_, silenceSeconds_);
    session_->open(host_, port_);
}

// gpsd closes a client that falls behind (a babbling receiver floods it), and a daemon may
// be restarted: while the run lasts, the source connects again, waiting longer after each
// try that brings no fix. The loss is told once, not once a try.
void GpsdSource::connectionLost(const std::string& message) {
    reconnect_ = foundation::RunLoop::main().addTimer(reconnectSeconds_, [this] { connect(); });
    reconnectSeconds_ = std::min(2 * reconnectSeconds_, kGpsdMostReconnectSeconds);
    if (std::exchange(lossTold_, true)) return;
    // Last: the sink may stop or destroy this source.
    sink_->sourceDidFail(LocationError::make(LocationErrorCode::LocationUnknown, message));
}

void GpsdSource::fixCame() {
    lossTold_ = false;
    reconnectSeconds_ = kGpsdFirstReconnectSeconds;
}

}  // namespace location
