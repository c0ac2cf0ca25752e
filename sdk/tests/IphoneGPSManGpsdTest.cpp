// The engine's location service on a real gpsd: gpsfake replays an NMEA track into a daemon on
// loopback, and the records handed to the engine are the track's fixes in order.
#include "LocationSrc/IphoneGPSMan.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include <foundation/MainLoop.h>
#include <location/GpsdSource.h>
#include <location/testsupport/TrackReplay.h>

#include "LocationSrc/LocationValues.h"

using namespace sdk;
using namespace location::testsupport;
using _tavin_vi::CVGpsDetailInfo;

TEST(IphoneGPSManOnGpsd, HandsTheEngineTheReplayedFixesInOrderAndReportsTheDaemonStopping) {
    if (const std::string reason = GpsFake::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    // Dated an hour ahead, so that the service's age rule passes every fix.
    TrackReplay replay(sampleWalk(long(std::time(nullptr)) + 3600));
    GpsFake& fake = replay.fake();
    const std::vector<Epoch>& track = replay.track();
    ASSERT_TRUE(fake.waitUntilListening()) << replay.output();

    foundation::MainLoop mainLoop;
    foundation::NotificationCenter center;
    std::vector<CVGpsDetailInfo> records;
    std::vector<location::LocationError> failures;
    foundation::ObserverToken observer =
        center.addObserver(kTVQNotificationLocationFail, nullptr, [&](const foundation::Notification& n) {
            failures.push_back(*LocationErrorFromValue(n.userInfo["error"]));
        });
    auto man = IphoneGPSMan::create(
        center, [&](const CVGpsDetailInfo& record) { records.push_back(record); },
        [&] { return std::make_unique<location::GpsdSource>("127.0.0.1", fake.port()); });
    man->initializeLocation();

    ASSERT_TRUE(replay.feedProbesUntil(mainLoop.loop(), [&] { return !records.empty(); })) << replay.output();
    replay.feedAll();
    // The end of the log is the receiver going away.
    ASSERT_TRUE(runLoopUntil(mainLoop.loop(), [&] { return !failures.empty(); })) << replay.output();
    EXPECT_TRUE(failures[0].message.starts_with("gpsd lost the receiver ")) << failures[0].message;

    // gpsd may report an epoch again as more of its sentences arrive.
    std::vector<CVGpsDetailInfo> fixes;
    for (const CVGpsDetailInfo& record : records) {
        EXPECT_EQ(record.kind, kGpsStatusFix);
        if (record.values[1] == float(kProbePosition.latitude)) continue;
        if (!fixes.empty() && fixes.back().precision == record.precision) fixes.pop_back();
        fixes.push_back(record);
    }
    ASSERT_EQ(fixes.size(), track.size());
    for (size_t i = 0; i < track.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fixes[i].precision, double(track[i].time));
        EXPECT_NEAR(fixes[i].values[0], track[i].at.longitude, 1e-5);
        EXPECT_NEAR(fixes[i].values[1], track[i].at.latitude, 1e-5);
        EXPECT_NEAR(fixes[i].values[2], track[i].course, 1e-4);
        EXPECT_NEAR(fixes[i].values[3], track[i].speed, 1e-3);
        EXPECT_GT(fixes[i].values[5], 0);
    }

    // Stopping the daemon is reported, and nothing waits on it.
    fake.stop();
    ASSERT_TRUE(runLoopUntil(mainLoop.loop(), [&] { return failures.size() == 2; }));
    EXPECT_EQ(failures[1].message, "gpsd at 127.0.0.1:" + fake.port() + " closed the connection");
    EXPECT_TRUE(man->gotLocation());   // only a denial takes the fix away
}
