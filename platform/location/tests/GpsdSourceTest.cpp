// Fixes from a real gpsd, fed by gpsfake from NMEA the test writes; and what the source says
// when there is no daemon, when the daemon loses its receiver and when it stops.
#include "location/GpsdSource.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <functional>
#include <thread>
#include <vector>

#include "GpsdReport.h"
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

    // Watches the daemon and feeds probes until the first fix comes through. The silence time
    // is real here: unless a test is about it, it is one no stall of a busy machine reaches.
    bool watchUntilSynced(double silenceSeconds = 10 * kPatienceSeconds) {
        if (!replay.fake().waitUntilListening()) return false;
        manager = std::make_unique<LocationManager>(
            std::make_unique<GpsdSource>("127.0.0.1", replay.fake().port(), silenceSeconds));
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
            // Dated as the log dates it, even the first fix of the connection.
            EXPECT_LT(location.timestamp.secondsSince1970(), double(track.front().time));
            EXPECT_GE(location.timestamp.secondsSince1970(), double(track.front().time - long(TrackReplay::kProbes)));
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
    ASSERT_TRUE(runLoopUntil(mainLoop.loop(), [&] { return !recorder->errors.empty(); }));
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_TRUE(recorder->errors[0].is(LocationErrorCode::LocationUnknown));
    EXPECT_EQ(recorder->errors[0].message, "cannot reach gpsd at 127.0.0.1:" + port + ": Connection refused");
}

namespace {

// A socket listening on a free loopback port (told in port), with the given queue.
int listenOnLoopback(int backlog, std::string& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, backlog);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = std::to_string(ntohs(address.sin_port));
    return listener;
}

size_t openDescriptors() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// A daemon that listens but takes no connection, its queue full (one connection waits in it):
// the kernel drops every further try to connect, and a blocking connect waits minutes for it.
class DaemonThatNeverAccepts {
public:
    DaemonThatNeverAccepts() : listener_(listenOnLoopback(0, port_)) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        waiting_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        filled_ = ::connect(waiting_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~DaemonThatNeverAccepts() {
        ::close(waiting_);
        ::close(listener_);
    }
    const std::string& port() const { return port_; }
    bool isFull() const { return filled_; }

private:
    std::string port_;
    int listener_ = -1;
    int waiting_ = -1;
    bool filled_ = false;
};

}  // namespace

// Starting updates returns at once and the loop goes on while the connection waits; the daemon
// is given up once nothing is heard for the silence, told once, and tried again as after any
// loss, each try given up the same way and none told again.
TEST(GpsdSource, ADaemonThatNeverTakesTheConnectionHoldsUpNeitherTheStartNorTheLoop) {
    foundation::VirtualClock clock;
    foundation::MainLoop mainLoop{clock};
    const size_t descriptorsBefore = openDescriptors();
    {
        DaemonThatNeverAccepts daemon;
        ASSERT_TRUE(daemon.isFull());
        auto recorder = std::make_shared<GpsdRecorder>();
        constexpr double kSilence = 5;
        LocationManager manager(std::make_unique<GpsdSource>("127.0.0.1", daemon.port(), kSilence));
        manager.setDelegate(recorder);
        manager.startUpdatingLocation();
        bool loopWentOn = false;
        mainLoop.loop().post([&] { loopWentOn = true; });
        mainLoop.loop().runUntilIdle();
        EXPECT_TRUE(loopWentOn);
        clock.advance(kSilence - 0.01);
        mainLoop.loop().runUntilIdle();
        EXPECT_TRUE(recorder->errors.empty()) << recorder->errors[0].message;
        clock.advance(0.02);
        mainLoop.loop().runUntilIdle();
        ASSERT_EQ(recorder->errors.size(), 1u);
        EXPECT_EQ(recorder->errors[0].message, "cannot reach gpsd at 127.0.0.1:" + daemon.port() + ": no answer in 5 s");

        for (double wait = kGpsdFirstReconnectSeconds; wait < 8; wait *= 2) {
            clock.advance(wait + kSilence + 0.01);
            mainLoop.loop().runUntilIdle();
        }
        EXPECT_EQ(recorder->errors.size(), 1u);
        manager.stopUpdatingLocation();
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

TEST(GpsdSource, RefusesFixesOutsideTheEarthAndForgetsValuesOutsideTheirRanges) {
    foundation::MainLoop mainLoop;
    const std::string head = R"({"class":"TPV","device":"/dev/pts/1","mode":3,"time":"2024-01-01T12:00:00.000Z",)";
    struct Case {
        const char* fields;
        bool fix;
        double course, speed, horizontalAccuracy;
    };
    const Case cases[] = {
        {R"("lat":39.9,"lon":116.4,"altMSL":50,"track":10.5,"speed":1.5,"eph":4.0})", true, 10.5, 1.5, 4.0},
        {R"("lat":90.0083,"lon":116.4})", false, -1, -1, -1},
        {R"("lat":-90.5,"lon":116.4})", false, -1, -1, -1},
        {R"("lat":39.9,"lon":180.0083})", false, -1, -1, -1},
        {R"("lat":39.9,"lon":-181})", false, -1, -1, -1},
        {R"("lat":39.9,"lon":116.4,"track":360.5,"speed":-2,"eph":-1})", true, -1, -1, -1},
        {R"("lat":39.9,"lon":116.4,"track":-0.5})", true, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const GpsdReport report = readGpsdMessage(head + c.fields);
        ASSERT_EQ(report.location.has_value(), c.fix);
        EXPECT_FALSE(report.error);
        if (!c.fix) continue;
        EXPECT_EQ(report.location->course, c.course);
        EXPECT_EQ(report.location->speed, c.speed);
        EXPECT_EQ(report.location->horizontalAccuracy, c.horizontalAccuracy);
        EXPECT_EQ(report.heading.has_value(), c.course >= 0);
    }
}

TEST(GpsdSource, ReportsAFrozenDaemonAsALostReceiverAndGoesOnWhenItWakes) {
    SKIP_WITHOUT_GPSFAKE();
    Watch watch;
    ASSERT_TRUE(watch.watchUntilSynced(2)) << watch.replay.output();
    const size_t errorsBefore = watch.recorder->errors.size();   // a stall of a busy machine may have been told
    watch.replay.fake().freezeDaemon();
    ASSERT_TRUE(runLoopUntil(watch.mainLoop.loop(), [&] { return watch.recorder->errors.size() > errorsBefore; }));
    const LocationError& error = watch.recorder->errors[errorsBefore];
    EXPECT_TRUE(error.is(LocationErrorCode::LocationUnknown));
    EXPECT_EQ(error.message,
              "gpsd at 127.0.0.1:" + watch.replay.fake().port() + " lost the receiver: nothing heard for 2 s");

    watch.replay.fake().thawDaemon();
    const size_t locationsBefore = watch.recorder->locations.size();
    watch.replay.feedAll();
    EXPECT_TRUE(runLoopUntil(watch.mainLoop.loop(), [&] { return watch.recorder->locations.size() > locationsBefore; }))
        << watch.replay.output();
}

namespace {

// A daemon of the test's own on a loopback port: it takes the source's connection and sends
// what the test hands it, nothing more.
class ScriptedDaemon {
public:
    ScriptedDaemon() { listener_ = listenOnLoopback(1, port_); }
    ~ScriptedDaemon() {
        if (peer_ >= 0) ::close(peer_);
        ::close(listener_);
    }
    const std::string& port() const { return port_; }
    // The source has connected by the time start() returns, or its timer to connect again
    // has fired.
    void accept() {
        if (peer_ >= 0) ::close(peer_);
        peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    void send(const std::string& bytes) { (void)::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Whether a connection waits to be accepted.
    bool isAsked() const {
        pollfd asked{listener_, POLLIN, 0};
        return ::poll(&asked, 1, 0) == 1;
    }
    // Closes the connection as gpsd closes a client, and keeps the socket to see the source
    // close its side (hasBeenLeft).
    void hangUp() { ::shutdown(peer_, SHUT_WR); }
    bool hasBeenLeft() const {
        char bytes[256];
        const ssize_t count = ::recv(peer_, bytes, sizeof bytes, MSG_DONTWAIT);
        return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int listener_ = -1;
    int peer_ = -1;
    std::string port_;
};

}  // namespace

// The source reads gpsd's lines itself: a message may come in pieces, a damaged one is passed
// over, and a value of the wrong type is not known (gpsd's client library loops for ever on
// both).
TEST(GpsdSource, ReadsWholeLinesAndPassesOverDamagedOnes) {
    foundation::MainLoop mainLoop;
    ScriptedDaemon daemon;
    auto recorder = std::make_shared<GpsdRecorder>();
    LocationManager manager(std::make_unique<GpsdSource>("127.0.0.1", daemon.port()));
    manager.setDelegate(recorder);
    manager.startUpdatingLocation();
    daemon.accept();
    const std::string fix = R"({"class":"TPV","device":"/dev/pts/1","mode":2,"time":"2024-01-01T12:00:00.000Z",)";
    daemon.send(R"({"class":"DEVICE","path":"/dev/pts/3","activated"{"class":"TPV","de:0})" "\n" + fix);
    daemon.send(R"("lat":39.9,"lon":116.4,"speed":1.5})" "\n" + fix + R"("lat":39.8,"lon":116.3,"speed":"TPV"})" "\n");
    ASSERT_TRUE(runLoopUntil(mainLoop.loop(), [&] { return recorder->locations.size() == 2; }));
    EXPECT_EQ(recorder->locations[0].coordinate.latitude, 39.9);
    EXPECT_EQ(recorder->locations[0].speed, 1.5);
    EXPECT_EQ(recorder->locations[0].timestamp, foundation::Date(1704110400));
    EXPECT_EQ(recorder->locations[1].coordinate.latitude, 39.8);
    EXPECT_EQ(recorder->locations[1].speed, -1);
    EXPECT_TRUE(recorder->errors.empty());
}

namespace {

// A manager on a GpsdSource connected to a daemon of the test's own, on a virtual clock: the
// silence is measured on it, while the daemon's bytes cross the loopback in real time.
struct ScriptedWatch {
    explicit ScriptedWatch(double silenceSeconds)
        : manager(std::make_unique<GpsdSource>("127.0.0.1", daemon.port(), silenceSeconds)) {
        manager.setDelegate(recorder);
        manager.startUpdatingLocation();
        daemon.accept();
        mainLoop.loop().runUntilIdle();
    }
    // Runs the loop until `done` holds, bounded by the patience in real time; the virtual
    // clock stays where it is.
    bool runUntilHeard(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatienceSeconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            mainLoop.loop().runUntilIdle();
            std::this_thread::yield();
        }
        return done();
    }
    void letPass(double seconds) {
        clock.advance(seconds);
        mainLoop.loop().runUntilIdle();
    }

    foundation::VirtualClock clock;
    foundation::MainLoop mainLoop{clock};
    ScriptedDaemon daemon;
    std::shared_ptr<GpsdRecorder> recorder = std::make_shared<GpsdRecorder>();
    LocationManager manager;
};

// A fix at 39.9 + n / 10000 degrees north.
std::string scriptedFix(int n) {
    return R"({"class":"TPV","device":"/dev/pts/1","mode":2,"time":"2024-01-01T12:00:00.000Z","lat":)" +
           std::to_string(39.9 + n / 10000.0) + R"(,"lon":116.4})" "\n";
}

}  // namespace

// gpsd dates a fix by the receiver's sentence with a date; a connection's first cycle may bring a
// fix before gpsd has read one. That fix is passed over, not stamped with the time it was read (a
// track replayed through gpsd began with a fix hours from its own time). A receiver that never
// sends a date has its later fixes stamped when read: nothing better is known of them.
TEST(GpsdSource, PassesOverAConnectionsFirstFixGpsdHasNotDated) {
    const std::string undated = R"({"class":"TPV","device":"/dev/pts/1","mode":3,"lat":39.7,"lon":116.4,"track":90})" "\n";
    struct Case { const char* receiver; std::string then; foundation::Date stamped; };
    const Case cases[] = {
        {"dates its fixes from the next cycle",
         R"({"class":"TPV","device":"/dev/pts/1","mode":3,"time":"2024-01-01T12:00:01.000Z","lat":39.9,"lon":116.4,"track":45})" "\n",
         foundation::Date(1704110401)},
        {"never dates them (GGA only)", R"({"class":"TPV","device":"/dev/pts/1","mode":3,"lat":39.9,"lon":116.4,"track":45})" "\n",
         foundation::Date(1577836800)},   // the virtual clock's wall time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.receiver);
        ScriptedWatch watch(kGpsdSilenceSeconds);
        watch.manager.startUpdatingHeading();
        watch.daemon.send(undated + c.then);
        ASSERT_TRUE(watch.runUntilHeard([&] {
            return !watch.recorder->locations.empty() && watch.recorder->locations.back().coordinate.latitude == 39.9;
        }));
        ASSERT_EQ(watch.recorder->locations.size(), 1u);
        EXPECT_EQ(watch.recorder->locations[0].coordinate.latitude, 39.9);
        EXPECT_EQ(watch.recorder->locations[0].timestamp, c.stamped);
        ASSERT_EQ(watch.recorder->headings.size(), 1u);
        EXPECT_EQ(watch.recorder->headings[0].trueHeading, 45);
    }
}

// A daemon that floods the socket is read a bounded share a pass of the run loop, so frames and
// timers go on in between; every message still comes, in order.
TEST(GpsdSource, AFloodOfMessagesIsReadABoundedShareAPassAndNoneIsLost) {
    ScriptedWatch watch(kGpsdSilenceSeconds);
    std::string flood;
    constexpr int kFixes = 300;   // some 40 KB: more than a pass reads, less than the socket holds
    for (int n = 0; n < kFixes; ++n) flood += scriptedFix(n);
    watch.daemon.send(flood);
    watch.mainLoop.loop().run(foundation::kDefaultRunLoopMode, 1, /*returnAfterSourceHandled=*/true);
    const size_t firstPass = watch.recorder->locations.size();
    EXPECT_GT(firstPass, 0u);
    EXPECT_LE(firstPass, 16 * 1024 / scriptedFix(0).size());

    ASSERT_TRUE(watch.runUntilHeard([&] { return watch.recorder->locations.size() == kFixes; }));
    for (int n = 0; n < kFixes; ++n)
        EXPECT_NEAR(watch.recorder->locations[n].coordinate.latitude, 39.9 + n / 10000.0, 1e-9) << n;
}

// The silence counts from the last message, however many came before; a receiver that gpsd says
// it lost is told once, not again when the silence after it runs out.
TEST(GpsdSource, TellsALostReceiverOnceAndCountsTheSilenceFromTheLastMessage) {
    ScriptedWatch watch(2);
    for (int n = 0; n < 4; ++n) {
        watch.daemon.send(scriptedFix(n));
        ASSERT_TRUE(watch.runUntilHeard([&] { return watch.recorder->locations.size() == size_t(n) + 1; }));
        watch.letPass(1.5);
    }
    EXPECT_TRUE(watch.recorder->errors.empty());

    watch.daemon.send(R"({"class":"DEVICE","path":"/dev/pts/3","activated":0})" "\n");
    ASSERT_TRUE(watch.runUntilHeard([&] { return !watch.recorder->errors.empty(); }));
    watch.letPass(10);
    ASSERT_EQ(watch.recorder->errors.size(), 1u);
    EXPECT_EQ(watch.recorder->errors[0].message, "gpsd lost the receiver /dev/pts/3");

    // It speaks again, then falls silent: that is told, once.
    watch.daemon.send(scriptedFix(4));
    ASSERT_TRUE(watch.runUntilHeard([&] { return watch.recorder->locations.size() == 5; }));
    watch.letPass(1.9);
    EXPECT_EQ(watch.recorder->errors.size(), 1u);
    watch.letPass(0.2);
    watch.letPass(10);
    ASSERT_EQ(watch.recorder->errors.size(), 2u);
    EXPECT_EQ(watch.recorder->errors[1].message,
              "gpsd at 127.0.0.1:" + watch.daemon.port() + " lost the receiver: nothing heard for 2 s");
}

// gpsd closes a client that falls behind a babbling receiver, and a daemon may be restarted:
// while updates are wanted the source connects again, each try that brings no fix waiting
// twice as long on the run loop's clock, and the loss is told once until fixes come again.
TEST(GpsdSource, ConnectsAgainAfterGpsdClosesTheConnectionTellingTheLossOnce) {
    ScriptedWatch watch(kGpsdSilenceSeconds);
    auto hangUp = [&] {
        watch.daemon.hangUp();
        return watch.runUntilHeard([&] { return watch.daemon.hasBeenLeft(); });
    };
    watch.daemon.send(scriptedFix(0));
    ASSERT_TRUE(watch.runUntilHeard([&] { return watch.recorder->locations.size() == 1; }));
    ASSERT_TRUE(hangUp());
    ASSERT_EQ(watch.recorder->errors.size(), 1u);
    EXPECT_EQ(watch.recorder->errors[0].message, "gpsd at 127.0.0.1:" + watch.daemon.port() + " closed the connection");

    // A daemon that takes each try and closes it again.
    double wait = kGpsdFirstReconnectSeconds;
    for (int attempt = 0; attempt < 7; ++attempt, wait = std::min(2 * wait, kGpsdMostReconnectSeconds)) {
        SCOPED_TRACE(attempt);
        watch.letPass(wait - 0.01);
        EXPECT_FALSE(watch.daemon.isAsked());
        watch.letPass(0.02);
        ASSERT_TRUE(watch.daemon.isAsked());
        watch.daemon.accept();
        ASSERT_TRUE(hangUp());
    }
    EXPECT_EQ(watch.recorder->errors.size(), 1u);

    // It answers: fixes come again, and the next loss is told, and tried again soon.
    watch.letPass(wait + 0.01);
    ASSERT_TRUE(watch.daemon.isAsked());
    watch.daemon.accept();
    watch.daemon.send(scriptedFix(1));
    ASSERT_TRUE(watch.runUntilHeard([&] { return watch.recorder->locations.size() == 2; }));
    ASSERT_TRUE(hangUp());
    EXPECT_EQ(watch.recorder->errors.size(), 2u);
    watch.letPass(kGpsdFirstReconnectSeconds + 0.01);
    ASSERT_TRUE(watch.daemon.isAsked());
    watch.daemon.accept();

    // Updates no longer wanted: no more tries.
    ASSERT_TRUE(hangUp());
    watch.manager.stopUpdatingLocation();
    watch.letPass(kGpsdMostReconnectSeconds * 4);
    EXPECT_FALSE(watch.daemon.isAsked());
    EXPECT_EQ(watch.recorder->errors.size(), 2u);
}
