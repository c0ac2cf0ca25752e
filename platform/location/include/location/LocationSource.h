// Where fixes come from: a receiver behind gpsd, or a recorded track played back. One
// interface, so the location manager and its tests do not care which.
#pragma once

#include "location/Location.h"

namespace location {

// What a running source reports. Called on the main run loop only.
class LocationSink {
public:
    virtual ~LocationSink() = default;
    virtual void sourceDidUpdateLocation(const Location& location) = 0;
    virtual void sourceDidUpdateHeading(const Heading& heading) = 0;
    // The source has stopped delivering (it says why); it may also have kept running, as
    // after a lost receiver, which may come back.
    virtual void sourceDidFail(const LocationError& error) = 0;
};

// Owned and driven on the main thread. start() never reports synchronously: even a
// failure to begin arrives later through the sink, as the platform service's do.
class LocationSource {
public:
    virtual ~LocationSource() = default;
    // Begins delivering to `sink`, which must outlive the run. Starting a running source
    // does nothing.
    virtual void start(LocationSink& sink) = 0;
    // Ends the run: nothing reaches the sink after stop() returns. Safe to call from inside
    // a delivery, and when not running.
    virtual void stop() = 0;
};

}  // namespace location
