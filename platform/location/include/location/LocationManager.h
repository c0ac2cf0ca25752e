// The location manager an application talks to: it runs a source while position or heading
// updates are wanted and reports them to its delegate on the main run loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "location/Location.h"
#include "location/LocationSource.h"

namespace location {

class LocationManager;

// Every message arrives on the main thread.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // `oldLocation` is the fix reported before this one, if any.
    virtual void didUpdateToLocation(LocationManager&, const Location& /*newLocation*/,
                                     const std::optional<Location>& /*oldLocation*/) {}
    virtual void didUpdateHeading(LocationManager&, const Heading&) {}
    virtual void didFailWithError(LocationManager&, const LocationError&) {}
};

// The accuracy to ask for when any will do but the best is wanted.
inline constexpr double kLocationAccuracyBest = -1;

// Which permission the application asked for. The sources here ask nobody: a request is
// only remembered.
enum class AuthorizationRequest { None, WhenInUse, Always };

using LocationSourceFactory = std::function<std::unique_ptr<LocationSource>()>;

// Lives on the main thread. The delegate is held weakly: a delegate that is gone is simply
// not told. Destroying the manager stops its source.
class LocationManager final : private LocationSink {
public:
    // The source comes from the process's factory: gpsd on this machine (127.0.0.1:2947)
    // unless the host installed another, such as a track to play back when no receiver is
    // present.
    LocationManager();
    explicit LocationManager(std::unique_ptr<LocationSource> source);
    ~LocationManager() override;
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // Installed once by the host at start-up, before any manager is made; an empty factory
    // restores the default.
    static void setDefaultSourceFactory(LocationSourceFactory factory);

    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    double desiredAccuracy() const { return desiredAccuracy_; }

    void requestWhenInUseAuthorization() { authorizationRequest_ = AuthorizationRequest::WhenInUse; }
    void requestAlwaysAuthorization() { authorizationRequest_ = AuthorizationRequest::Always; }
    AuthorizationRequest authorizationRequest() const { return authorizationRequest_; }

    // Each kind of update is on from its start until its stop; the source runs while
    // either is on. A source that failed is started afresh after both were stopped.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool isUpdatingLocation() const { return updatingLocation_; }
    bool isUpdatingHeading() const { return updatingHeading_; }

    // Headings come from the course of the fixes, which every source here gives.
    bool headingAvailable() const { return true; }
    // The last fix reported to the delegate.
    const std::optional<Location>& location() const { return location_; }

private:
    void sourceDidUpdateLocation(const Location& location) override;
    void sourceDidUpdateHeading(const Heading& heading) override;
    void sourceDidFail(const LocationError& error) override;
    void runSourceAsNeeded();

    std::unique_ptr<LocationSource> source_;
    std::weak_ptr<LocationManagerDelegate> delegate_;
    double desiredAccuracy_ = kLocationAccuracyBest;
    AuthorizationRequest authorizationRequest_ = AuthorizationRequest::None;
    bool updatingLocation_ = false;
    bool updatingHeading_ = false;
    bool sourceRunning_ = false;
    std::optional<Location> location_;
};

}  // namespace location
