// Fixes from a real gpsd, fed by gpsfake from NMEA the test writes; and what the source says
// when there is no daemon, when the daemon loses its receiver and when it stops.
#include "location/GpsdSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "foundation/MainLoop.h"
#include "location/LocationManager.h"
#include "location/testsupport/TrackReplay.h"

using namespace location;
using namespace location::testsupport;

namespace {

struct GpsdRecorder : LocationManagerDelegate {
    std::vector<Location> locations;
    std::vector<Heading> headings;
    std::vector<LocationError> errors;
    void didUpdateToLocation(LocationManager&, const Location& location, const std::optional<Location>&) override {
        locations.push_back(location);
    }
    void didUpdateHeading(LocationManager&, const Heading& heading) override { headings.push_back(heading); }
    void didFailWithError(LocationManager&, const LocationError& error) override { errors.push_back(error); }
};

bool isProbe(const Location& location) { return location.coordinate.latitude == kProbePosition.latitude; }

// A replay of the sample walk, dated an hour ahead, and a manager on a GpsdSource watching it.
struct Watch {
    TrackReplay replay{sampleWalk(long(std::time(nullptr)) + 3600)};
    foundation::MainLoop mainLoop;
    std::shared_ptr<GpsdRecorder> recorder = std::make_shared<GpsdRecorder>();
    std::unique_ptr<LocationManager> manager;   // last: it goes first

    // Watches the daemon and feeds probes until the first fix comes through.
    bool watchUntilSynced() {
        if (!replay.fake().waitUntilListening()) return false;
        manager = std::make_unique<LocationManager>(std::make_unique<GpsdSource>("127.0.0.1", replay.fake().port()));
        manager->setDelegate(recorder);
        manager->startUpdatingLocation();
        manager->startUpdatingHeading();
        return replay.feedProbesUntil(mainLoop.loop(), [&] { return !recorder->locations.empty(); });
    }
};

#define SKIP_WITHOUT_GPSFAKE()                                                    \
    if (const std::string reason = GpsFake::unavailableReason(); !reason.empty()) \
    GTEST_SKIP() << reason

}  // namespace

TEST(GpsdSource, DeliversTheReplayedFixesInOrderThenLosesTheReceiverAtTheEndOfTheLog) {
    SKIP_WITHOUT_GPSFAKE();
    Watch watch;
    const std::vector<Epoch>& track = watch.replay.track();
    ASSERT_TRUE(watch.watchUntilSynced()) << watch.replay.output();
    watch.replay.feedAll();
    ASSERT_TRUE(runLoopUntil(watch.mainLoop.loop(), [&] { return !watch.recorder->errors.empty(); }))
        << watch.replay.output();
    ASSERT_EQ(watch.recorder->errors.size(), 1u);
    EXPECT_TRUE(watch.recorder->errors[0].is(LocationErrorCode::LocationUnknown));
    EXPECT_TRUE(watch.recorder->errors[0].message.starts_with("gpsd lost the receiver /dev/pts/"))
        << watch.recorder->errors[0].message;

    // gpsd may report an epoch again as more of its sentences arrive: every fix must be
    // its epoch's, in order, and every epoch must come before the receiver is lost.
    size_t next = 0;
    for (const Location& location : watch.recorder->locations) {
        if (isProbe(location)) {
            EXPECT_EQ(next, 0u) << "a probe after the track began";
            continue;
        }
        while (next < track.size() && double(track[next].time) < location.timestamp.secondsSince1970())
            ++next;
        ASSERT_LT(next, track.size());
        const Epoch& epoch = track[next];
        SCOPED_TRACE(next);
        EXPECT_EQ(location.timestamp.secondsSince1970(), double(epoch.time));
        EXPECT_NEAR(location.coordinate.latitude, epoch.at.latitude, 1e-7);
        EXPECT_NEAR(location.coordinate.longitude, epoch.at.longitude, 1e-7);
        EXPECT_NEAR(location.course, epoch.course, 1e-6);
        EXPECT_NEAR(location.speed, epoch.speed, 1e-3);
        EXPECT_EQ(location.altitude, epoch.altitude);
        EXPECT_GT(location.horizontalAccuracy, 0);   // gpsd's estimate from the dilution of precision
    }
    EXPECT_EQ(next, track.size() - 1);

    // Headings follow the course over ground; gpsd also knows the magnetic one.
    std::vector<double> courses;
    for (const Heading& heading : watch.recorder->headings) {
        if (heading.trueHeading == 0) continue;   // the probes stand still, heading north
        if (courses.empty() || courses.back() != heading.trueHeading) courses.push_back(heading.trueHeading);
        // Beijing's declination is some 7 degrees.
        const double declination = std::fabs(std::remainder(heading.trueHeading - heading.magneticHeading, 360));
        EXPECT_GT(declination, 1);
        EXPECT_LT(declination, 15);
    }
    std::vector<double> want;
    for (const Epoch& epoch : track) want.push_back(epoch.course);
    EXPECT_EQ(courses, want);
}

TEST(GpsdSource, ReportsTheDaemonStoppingWithoutWaiting) {
    SKIP_WITHOUT_GPSFAKE();
    Watch watch;
    ASSERT_TRUE(watch.watchUntilSynced()) << watch.replay.output();
    watch.replay.fake().stop();
    ASSERT_TRUE(runLoopUntil(watch.mainLoop.loop(), [&] { return !watch.recorder->errors.empty(); }));
    ASSERT_EQ(watch.recorder->errors.size(), 1u);
    EXPECT_TRUE(watch.recorder->errors[0].is(LocationErrorCode::LocationUnknown));
    EXPECT_EQ(watch.recorder->errors[0].message, "gpsd at 127.0.0.1:" + watch.replay.fake().port() + " closed the connection");
}

TEST(GpsdSource, ReportsThatNoDaemonListensAfterStarting) {
    foundation::MainLoop mainLoop;
    auto recorder = std::make_shared<GpsdRecorder>();
    const std::string port = std::to_string(unusedLoopbackPort());
    LocationManager manager(std::make_unique<GpsdSource>("127.0.0.1", port));
    manager.setDelegate(recorder);
    manager.startUpdatingLocation();
    EXPECT_TRUE(recorder->errors.empty());
    mainLoop.loop().runUntilIdle();
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_TRUE(recorder->errors[0].is(LocationErrorCode::LocationUnknown));
    EXPECT_EQ(recorder->errors[0].message, "cannot reach gpsd at 127.0.0.1:" + port + ": can't connect to host/port pair");
}
