// The engine's location service: takes fixes from the platform's location manager, keeps the
// best recent one, hands each accepted fix to the engine's location store and answers the
// engine's request for the last fix; headings and failures go out as SDK notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <foundation/NotificationCenter.h>
#include <location/LocationManager.h>

#include "vi/vos/vsi/posix/VPlatform.h"

namespace sdk {

inline constexpr const char* kTVQNotificationLocationDidUpdateHeading = "TVQNotificationLocationDidUpdateHeading";
inline constexpr const char* kTVQNotificationLocationFail = "TVQNotificationLocationFail";
inline constexpr const char* kTVQTavinMapLocationError = "TVQTAVINMAP.LOCATION.ERROR";

// Status of a GPS record: a fix, or none (no fix, or the service denied).
inline constexpr int32_t kGpsStatusFix = 3;
inline constexpr int32_t kGpsStatusNoFix = 1;

// Where the simulation starts when there is no fix yet.
inline constexpr location::Coordinate kSimulationStart{39.9087, 116.3975};

// Where accepted fixes go: the engine's location store unless a test listens instead.
using GpsRecordSink = std::function<void(const _tavin_vi::CVGpsDetailInfo&)>;

// Main thread only (the location manager reports there). Made by create(): the manager holds
// it as its delegate weakly.
//
// A fix is accepted unless a fix was already accepted and this one is more than 1.0 s older
// than the clock, its horizontal accuracy is negative, or a best fix exists and its accuracy
// is above 2000 m. A denial of the service (the platform's code 1) turns the record to "no
// fix" and is announced as kTVQTavinMapLocationError; every failure is posted as
// kTVQNotificationLocationFail with {"error": LocationErrorToValue}. Headings are posted as
// kTVQNotificationLocationDidUpdateHeading, sender this object, with {"heading": HeadingToValue}.
class IphoneGPSMan final : public location::LocationManagerDelegate,
                           public std::enable_shared_from_this<IphoneGPSMan> {
public:
    // `center`: the SDK's notification centre, which must outlive this object. `sourceFactory`
    // makes the source of each new manager; empty: the platform's default.
    static std::shared_ptr<IphoneGPSMan> create(foundation::NotificationCenter& center,
                                                GpsRecordSink sink = _tavin_vi::V_SetGpsDetailInfo,
                                                location::LocationSourceFactory sourceFactory = {});
    ~IphoneGPSMan() override;

    // A new manager for the best accuracy, asking always-permission for access type 1 and
    // while-in-use permission otherwise; then position and heading updates. Always true.
    bool initializeLocation();
    // Stops both kinds of update, forgets the fix and releases the manager. Always true.
    bool unInitializeLocation();
    // A new manager for headings only. Always true.
    bool initializeHeading();
    bool unInitializeHeading();
    // The best fix with status 3 once one was accepted, else a zero record with status 1.
    // Always true.
    bool getLastLocation(_tavin_vi::CVGpsDetailInfo* info) const;
    // Read by the next initializeLocation. Always true.
    bool setLocationAccessType(uint64_t accessType);

    void startUpdatingLocation();
    // Also forgets the fix (no delegate, no best fix) without releasing the manager.
    void stopUpdatingLocation();
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool compassAvailable() const;

    // A simulated fix 1e-05 degrees south of the best fix (or at kSimulationStart), 150 m
    // accurate, stamped now; accepted at once. Nothing schedules it.
    void onLocationTimer();

    const std::shared_ptr<location::LocationManager>& locationManager() const { return locationManager_; }
    const std::optional<location::Location>& bestEffortAtLocation() const { return bestEffortAtLocation_; }
    bool gotLocation() const { return gotLocation_ != 0; }
    uint64_t locationAccessType() const { return locationAccessType_; }

    void didUpdateToLocation(location::LocationManager&, const location::Location& newLocation,
                             const std::optional<location::Location>& oldLocation) override;
    void didUpdateHeading(location::LocationManager&, const location::Heading& heading) override;
    void didFailWithError(location::LocationManager&, const location::LocationError& error) override;

private:
    IphoneGPSMan(foundation::NotificationCenter& center, GpsRecordSink sink,
                 location::LocationSourceFactory sourceFactory);
    std::shared_ptr<location::LocationManager> makeManager();
    void accept(const location::Location& fix);

    foundation::NotificationCenter& center_;
    const GpsRecordSink sink_;
    const location::LocationSourceFactory sourceFactory_;
    std::shared_ptr<location::LocationManager> locationManager_;
    std::optional<location::Location> bestEffortAtLocation_;
    int32_t gotLocation_ = 0;
    uint64_t locationAccessType_ = 0;
};

// The engine's record of a fix, status first; all zero but the status and the closing 1
// when there is no fix.
_tavin_vi::CVGpsDetailInfo GpsRecordOf(const std::optional<location::Location>& fix, int32_t status);

}  // namespace sdk
