#include "location/GpsdSource.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "GpsdReport.h"
#include "LineSplitter.h"
#include "foundation/RunLoop.h"

namespace location {
namespace {

// What a client says to have every receiver's reports sent as JSON lines.
constexpr std::string_view kWatchCommand = "?WATCH={\"enable\":true,\"json\":true};\n";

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

    // Starts the connection without waiting for it: the run loop tells when it is made or
    // refused. A daemon that listens but never takes it (hung, its queue full) would hold a
    // blocking connect for minutes; here it is given up once nothing is heard for the silence.
    void open(const std::string& host, const std::string& port) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;   // a name would be looked up, waiting
        addrinfo* found = nullptr;
        if (const int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
            failLater("cannot reach " + where_ + ": " + ::gai_strerror(error));
            return;
        }
        fd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const bool started = fd_ >= 0 && (::connect(fd_, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS);
        const int error = errno;
        ::freeaddrinfo(found);
        if (!started) {
            failLater("cannot reach " + where_ + ": " + std::strerror(error));
            return;
        }
        connecting_ = true;
        watch_ = foundation::RunLoop::main().addFdSource(
            fd_, foundation::FdEvent::Writable, [weak = weak_from_this()](foundation::FdEvent) {
                if (auto self = weak.lock()) self->connectEnded();
            });
        heard();
    }

    // Ends the run quietly.
    void close() {
        finished_ = true;
        disconnect();
    }

private:
    void connectEnded() {
        watch_.remove();
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error != 0) {
            fail("cannot reach " + where_ + ": " + std::strerror(error));
            return;
        }
        connecting_ = false;
        // A fresh connection's send buffer takes the command whole.
        if (::send(fd_, kWatchCommand.data(), kWatchCommand.size(), MSG_NOSIGNAL) != ssize_t(kWatchCommand.size())) {
            const int sendError = errno;
            fail("cannot ask " + where_ + " for fixes: " + std::strerror(sendError));
            return;
        }
        watch_ = foundation::RunLoop::main().addFdSource(
            fd_, foundation::FdEvent::Readable, [weak = weak_from_this()](foundation::FdEvent) {
                if (auto self = weak.lock()) self->readAvailable();
            });
        heard();
    }

    // Reads a bounded share of what the socket holds (the loop comes back while more is there) and
    // takes each whole line as one message (readGpsdMessage).
    void readAvailable() {
        char chunk[kMostBytesPerPass];
        ssize_t count;
        do count = ::recv(fd_, chunk, sizeof chunk, 0);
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
        // gpsd dates a fix by the receiver's sentence with a date, which a connection's first
        // cycle may lack (gpsd opens the receiver for the watch and drops what comes meanwhile):
        // such a first fix is passed over, as the time of reading it is not when it was taken (a
        // replayed track began hours from its own time). A receiver that sends no date at all
        // leaves every fix undated; the later ones are stamped when read, nothing better known.
        const bool firstFix = report.location && !fixHeard_;
        if (report.location) fixHeard_ = true;
        if (firstFix && !report.dated) return;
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
        if (connecting_) {
            fail("cannot reach " + where_ + ": no answer in " + seconds + " s");
            return;
        }
        sink_.sourceDidFail(LocationError::make(LocationErrorCode::LocationUnknown,
                                                where_ + " lost the receiver: nothing heard for " + seconds + " s"));
    }

    void disconnect() {
        stopListeningForSilence();
        watch_.remove();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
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
    bool fixHeard_ = false;   // gpsd reported a fix on this connection
    int fd_ = -1;
    // gpsd's messages are a few kilobytes; a longer line is not one of them.
    LineSplitter lines_{kMostMessageBytes};
    foundation::FdSource watch_;   // the connect's end, then what gpsd sends
    bool connecting_ = false;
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
