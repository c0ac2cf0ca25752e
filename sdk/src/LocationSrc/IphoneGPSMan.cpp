/*
 * Turns the platform location manager's callbacks into the engine's GPS records.
 * initializeLocation builds a manager through makeManager, which registers this object as its weak
 * delegate, then asks for permission and starts position and heading updates. Each reported fix
 * passes the filters in didUpdateToLocation and then goes to accept, which stores it as
 * bestEffortAtLocation_, sets gotLocation_ and pushes a record to sink_. getLastLocation reads the
 * same two fields on demand. stopUpdatingLocation and a denial clear gotLocation_, so the next
 * cached fix is welcome again.
 */
#include "LocationSrc/IphoneGPSMan.h"

#include <foundation/RunLoop.h>

#include "LocationSrc/LocationValues.h"

namespace sdk {
namespace {

// Compared with how far a fix's timestamp lies before now(): a fix stamped 3 s ago gives -3, which
// is below -1.0.
constexpr double kMaximumFixAgeSeconds = 1.0;
// In metres. Once any fix is held, a later fix is dropped above this accuracy.
constexpr double kWorstAcceptedAccuracy = 2000.0;
constexpr double kSimulationStepDegrees = 1e-05;
constexpr double kSimulationAltitude = 2.0;
constexpr double kSimulationAccuracy = 150.0;

// The record's six floats, in order.
enum GpsValue { kLongitude, kLatitude, kCourse, kSpeed, kUnused, kHorizontalAccuracy };

// Fix ages and simulated timestamps both use the main run loop's clock, so they are measured on
// one time base.
foundation::Date now() { return foundation::Date::now(foundation::RunLoop::main().clock()); }

}  // namespace

// The record is value-initialised, so with no fix every float and the precision stay zero; the
// kUnused slot is never written, even when there is a fix.
_tavin_vi::CVGpsDetailInfo GpsRecordOf(const std::optional<location::Location>& fix, int32_t status) {
    _tavin_vi::CVGpsDetailInfo record{};
    record.kind = status;
    if (fix) {
        record.values[kLongitude] = float(fix->coordinate.longitude);
        record.values[kLatitude] = float(fix->coordinate.latitude);
        record.values[kCourse] = float(fix->course);
        record.values[kSpeed] = float(fix->speed);
        record.values[kHorizontalAccuracy] = float(fix->horizontalAccuracy);
        record.precision = fix->timestamp.secondsSince1970();   // the fix time
    }
    record.state = 1;
    return record;
}

// Built with new because the constructor is private. The object must be owned by a shared_ptr, or
// weak_from_this in makeManager would hand the manager an empty delegate.
std::shared_ptr<IphoneGPSMan> IphoneGPSMan::create(foundation::NotificationCenter& center, GpsRecordSink sink,
                                                   location::LocationSourceFactory sourceFactory) {
    return std::shared_ptr<IphoneGPSMan>(new IphoneGPSMan(center, std::move(sink), std::move(sourceFactory)));
}

IphoneGPSMan::IphoneGPSMan(foundation::NotificationCenter& center, GpsRecordSink sink,
                           location::LocationSourceFactory sourceFactory)
    : center_(center), sink_(std::move(sink)), sourceFactory_(std::move(sourceFactory)) {}

// Detaches from a manager that can outlive this object, since locationManager() lets others hold
// it.
IphoneGPSMan::~IphoneGPSMan() {
    if (locationManager_) locationManager_->setDelegate({});
}

std::shared_ptr<location::LocationManager> IphoneGPSMan::makeManager() {
    // An empty sourceFactory_ gives the platform's default source; otherwise every new manager
    // gets a fresh source from the factory.
    auto manager = sourceFactory_ ? std::make_shared<location::LocationManager>(sourceFactory_())
                                  : std::make_shared<location::LocationManager>();
    manager->setDelegate(weak_from_this());
    manager->setDesiredAccuracy(location::kLocationAccuracyBest);
    return manager;
}

bool IphoneGPSMan::initializeLocation() {
    // Only the flag is reset, not bestEffortAtLocation_. A cached fix is welcome again until the
    // first accept, but the 2000 m filter still applies while an old best fix is held.
    gotLocation_ = 0;
    locationManager_ = makeManager();
    // Type 1 asks for always-permission. Every other value, including the default 0, asks for
    // while-in-use.
    if (locationAccessType_ == 1)
        locationManager_->requestAlwaysAuthorization();
    else
        locationManager_->requestWhenInUseAuthorization();
    startUpdatingLocation();
    startUpdatingHeading();
    return true;
}

// Stopping comes before the release so the manager stops reporting and drops its delegate first;
// stopUpdatingLocation also clears the fix.
bool IphoneGPSMan::unInitializeLocation() {
    stopUpdatingLocation();
    stopUpdatingHeading();
    locationManager_.reset();
    bestEffortAtLocation_.reset();
    return true;
}

// Replaces whatever manager is in locationManager_, including one made by initializeLocation.
// gotLocation_ and the best fix are left as they were.
bool IphoneGPSMan::initializeHeading() {
    locationManager_ = makeManager();
    locationManager_->startUpdatingHeading();
    return true;
}

// Releases the one shared manager. After this, startUpdatingLocation and startUpdatingHeading
// return early until the next initialize call.
bool IphoneGPSMan::unInitializeHeading() {
    stopUpdatingHeading();
    locationManager_.reset();
    return true;
}

bool IphoneGPSMan::getLastLocation(_tavin_vi::CVGpsDetailInfo* info) const {
    // A null pointer writes nothing and still reports success.
    if (!info) return true;
    *info = gotLocation_ ? GpsRecordOf(bestEffortAtLocation_, kGpsStatusFix) : GpsRecordOf(std::nullopt, kGpsStatusNoFix);
    return true;
}

bool IphoneGPSMan::setLocationAccessType(uint64_t accessType) {
    locationAccessType_ = accessType;
    return true;
}

void IphoneGPSMan::startUpdatingLocation() {
    if (!locationManager_) return;
    locationManager_->startUpdatingLocation();
    // Sets the delegate again after starting, restoring one cleared by stopUpdatingLocation.
    locationManager_->setDelegate(weak_from_this());
}

void IphoneGPSMan::stopUpdatingLocation() {
    if (locationManager_) {
        locationManager_->stopUpdatingLocation();
        // With the delegate cleared, heading callbacks stop arriving as well, although heading
        // updates keep running.
        locationManager_->setDelegate({});
    }
    // Reset even when there is no manager.
    gotLocation_ = 0;
    bestEffortAtLocation_.reset();
}

void IphoneGPSMan::startUpdatingHeading() {
    if (!locationManager_) return;
    locationManager_->startUpdatingHeading();
    locationManager_->setDelegate(weak_from_this());
}

void IphoneGPSMan::stopUpdatingHeading() {
    if (locationManager_) locationManager_->stopUpdatingHeading();
}

// False before any initialize call and after the manager is released.
bool IphoneGPSMan::compassAvailable() const { return locationManager_ && locationManager_->headingAvailable(); }

void IphoneGPSMan::onLocationTimer() {
    location::Location fix;
    // Each call steps 1e-05 degrees further south from the last accepted fix, because accept
    // stores the simulated fix as the new best. Speed and course keep the defaults of a fresh
    // Location.
    fix.coordinate = bestEffortAtLocation_ ? location::Coordinate{bestEffortAtLocation_->coordinate.latitude -
                                                                      kSimulationStepDegrees,
                                                                  bestEffortAtLocation_->coordinate.longitude}
                                           : kSimulationStart;
    fix.altitude = kSimulationAltitude;
    fix.horizontalAccuracy = kSimulationAccuracy;
    fix.verticalAccuracy = 0;
    fix.timestamp = now();
    // The filters in didUpdateToLocation are skipped; simulated fixes go straight to accept.
    accept(fix);
}

void IphoneGPSMan::didUpdateToLocation(location::LocationManager&, const location::Location& newLocation,
                                       const std::optional<location::Location>&) {
    // Cached fixes are welcome only until the first one.
    if (newLocation.timestamp.secondsSince(now()) < -kMaximumFixAgeSeconds && gotLocation_) return;
    // A negative accuracy marks an invalid fix on the platform; this check holds even for the
    // first fix.
    if (newLocation.horizontalAccuracy < 0) return;
    // The first fix after start, or after the best fix was forgotten, is taken at any accuracy.
    // Later, a 2500 m fix is dropped even while a 2100 m one would have been. An accepted fix
    // replaces the best one even when it is less accurate.
    if (bestEffortAtLocation_ && newLocation.horizontalAccuracy > kWorstAcceptedAccuracy) return;
    accept(newLocation);
}

void IphoneGPSMan::didUpdateHeading(location::LocationManager&, const location::Heading& heading) {
    // Every heading is posted, with no filtering and no effect on the stored fix.
    center_.post(kTVQNotificationLocationDidUpdateHeading, this,
                 foundation::Value::dictionary({{"heading", HeadingToValue(heading)}}));
}

void IphoneGPSMan::didFailWithError(location::LocationManager&, const location::LocationError& error) {
    // Only a denial touches the state. Other errors are just posted below, and gotLocation_ stays
    // as it was.
    if (error.is(location::LocationErrorCode::Denied)) {
        gotLocation_ = 0;
        // The no-fix record still carries the last fix's values, because bestEffortAtLocation_ is
        // kept.
        if (sink_) sink_(GpsRecordOf(bestEffortAtLocation_, kGpsStatusNoFix));
        center_.post(kTVQTavinMapLocationError);
    }
    // Posted after the denial notifications, with a null sender, unlike the heading notification.
    center_.post(kTVQNotificationLocationFail, nullptr,
                 foundation::Value::dictionary({{"error", LocationErrorToValue(error)}}));
}

void IphoneGPSMan::accept(const location::Location& fix) {
    // Stored first because the record below is built from bestEffortAtLocation_, not from the
    // argument.
    bestEffortAtLocation_ = fix;
    gotLocation_ = 1;
    if (sink_) sink_(GpsRecordOf(bestEffortAtLocation_, kGpsStatusFix));
}

}  // namespace sdk
