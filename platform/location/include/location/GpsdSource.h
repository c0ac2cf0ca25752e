// Fixes from a GPS receiver through gpsd, the Linux daemon that owns receivers: its connection
// made and read on the main run loop, without waiting on the daemon.
#pragma once

#include <memory>
#include <string>

#include "foundation/RunLoop.h"
#include "location/LocationSource.h"

namespace location {

// A receiver reports every second or so; nothing from gpsd for longer than this means the
// receiver, or the daemon itself (stopped without closing its connection), is lost.
inline constexpr double kGpsdSilenceSeconds = 10;
// After the connection is lost, the next try waits this long, twice as long after each try
// that brings no fix, up to the most.
inline constexpr double kGpsdFirstReconnectSeconds = 1;
inline constexpr double kGpsdMostReconnectSeconds = 32;

// A run watches every receiver gpsd knows through one connection at a time. Fixes of 2-D or
// 3-D quality become locations (horizontal accuracy: gpsd's estimate, negative when it has
// none); a fix with a course also becomes a heading. Errors: a receiver gpsd lost or a
// silence longer than `silenceSeconds` on the run loop's clock (a loss is told once, so the
// silence after gpsd said it lost the receiver is not told again); no daemon to connect to,
// or the daemon closing the connection: the run goes on, connecting again after
// kGpsdFirstReconnectSeconds on the run loop's clock, twice as long after each try that
// brings no fix (up to kGpsdMostReconnectSeconds), and the loss is told once until a fix
// comes again; a daemon that does not take the connection within `silenceSeconds` (hung, its
// queue full) counts as none. Nothing blocks: the connection is made while the run loop goes
// on, and the socket is read when the loop finds it readable, a bounded share a pass.
class GpsdSource final : public LocationSource {
public:
    // gpsd's own default place. The host is a numeric address (a name is refused: looking it
    // up would wait on the main thread).
    explicit GpsdSource(std::string host = "127.0.0.1", std::string port = "2947",
                        double silenceSeconds = kGpsdSilenceSeconds);
    ~GpsdSource() override;

    void start(LocationSink& sink) override;
    void stop() override;

private:
    class Session;
    void connect();
    void connectionLost(const std::string& message);
    void fixCame();

    std::string host_;
    std::string port_;
    double silenceSeconds_;
    LocationSink* sink_ = nullptr;   // while running
    std::shared_ptr<Session> session_;
    foundation::Timer reconnect_;
    double reconnectSeconds_ = kGpsdFirstReconnectSeconds;
    bool lossTold_ = false;
};

}  // namespace location
