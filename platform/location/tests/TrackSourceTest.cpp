// Playing a recorded track back on the run loop's clock, through a location manager.
#include "location/TrackSource.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "foundation/Files.h"
#include "foundation/MainLoop.h"
#include "location/LocationManager.h"
#include "location/testsupport/TrackReplay.h"

#include "foundation/Sanitizers.h"

#if defined(MIRAVEL_ADDRESS_CHECKED) || defined(MIRAVEL_THREAD_CHECKED)
// In sanitized builds, heapInUse asks the sanitizer's allocator, because mallinfo2 does not see
// what it allocates.
#define TRACK_SOURCE_TEST_SANITIZED 1
// The sanitizers' allocators count what is in use (their runtimes export it; GCC has no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace location;
using location::testsupport::nmeaSentence;

namespace {

// One location as the delegate got it, stamped with the virtual clock's time. heading stays empty
// unless a heading callback follows.
struct Delivery {
    double at;   // on the clock
    Location location;
    std::optional<Heading> heading;
};

// didUpdateHeading writes into the last delivery. It needs a location to have been recorded first,
// with the point's heading arriving after its location.
struct TrackRecorder : LocationManagerDelegate {
    foundation::VirtualClock* clock = nullptr;
    std::vector<Delivery> deliveries;
    std::vector<LocationError> errors;
    // Runs after each location is recorded, so a test can act from inside a delivery, for example
    // by destroying the manager.
    std::function<void()> afterLocation;

    void didUpdateToLocation(LocationManager&, const Location& location, const std::optional<Location>&) override {
        deliveries.push_back({clock->now(), location, std::nullopt});
        if (afterLocation) afterLocation();
    }
    void didUpdateHeading(LocationManager&, const Heading& heading) override { deliveries.back().heading = heading; }
    void didFailWithError(LocationManager&, const LocationError& error) override { errors.push_back(error); }
};

TrackPoint point(double latitude, double longitude, std::optional<double> time) {
    TrackPoint p;
    p.coordinate = {latitude, longitude};
    p.time = time;
    return p;
}

// The constructor asks for both location and heading. Playback is driven by the main loop on the
// virtual clock, so nothing arrives until advance runs the loop.
struct TrackFixture {
    foundation::VirtualClock clock;
    foundation::MainLoop mainLoop{clock};
    std::shared_ptr<TrackRecorder> recorder = std::make_shared<TrackRecorder>();
    std::unique_ptr<LocationManager> manager;

    explicit TrackFixture(std::unique_ptr<TrackSource> source)
        : manager(std::make_unique<LocationManager>(std::move(source))) {
        // Must be set before any delivery, since every didUpdateToLocation reads the clock.
        recorder->clock = &clock;
        manager->setDelegate(recorder);
        manager->startUpdatingLocation();
        manager->startUpdatingHeading();
    }
    // Moves the virtual clock, then runs every task that has become due. advance(0) runs only what
    // is due now, such as the first point.
    void advance(double seconds) {
        clock.advance(seconds);
        mainLoop.loop().runUntilIdle();
    }
};

// Bytes the program holds on the heap now.
size_t heapInUse() {
#ifdef TRACK_SOURCE_TEST_SANITIZED
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks is the number of bytes malloc has handed out and not yet freed.
    return mallinfo2().uordblks;
#endif
}

// A file of the test's own, removed at the end.
struct TrackFile {
    const std::filesystem::path path;
    TrackFile(const char* name, const std::string& content)
        : path(std::filesystem::temp_directory_path() / (foundation::Files::randomUuid() + name)) {
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TrackFile() { std::filesystem::remove(path); }
};

// The tests expect these points at clock times 0, 2.5, 3.5, 4.5 and 5.5. The gap of 2.5 s follows
// the file. The point with no time, and the two whose times go back, each come one second after
// the one before.
Track walk() {
    Track track;
    TrackPoint first = point(39.90, 116.00, 100);
    first.course = 10;
    first.speed = 2;
    first.altitude = 50;
    track.points = {
        first,
        point(39.90, 116.01, 102.5),
        point(39.90, 116.01, std::nullopt),   // standing still: no bearing to the next
        point(39.91, 116.01, 101),            // north of the one before
        point(39.91, 116.02, 100),            // east; its time goes back
    };
    return track;
}

}  // namespace

TEST(TrackSource, PlaysThePointsAtTheFilesIntervalsStampedWithTheClock) {
    TrackFixture f(std::make_unique<TrackSource>(walk()));
    f.advance(0);
    f.advance(2.4);
    // By 2.4 s only the first point, played at 0, has arrived.
    ASSERT_EQ(f.recorder->deliveries.size(), 1u);   // the second point is 2.5 s after the first
    f.advance(0.1);
    // From 2.5 to 5.5, the last three points all fall due within this step.
    f.advance(3);
    f.advance(100);   // and then silence

    const double east = 89.9968;   // the initial great-circle bearing along a parallel near 40 degrees north
    struct Want {
        double at, latitude, course;
        bool heading;
    };
    const Want want[] = {
        {0, 39.90, 10, true},
        {2.5, 39.90, -1, false},
        {3.5, 39.90, 0, true},
        {4.5, 39.91, east, true},
        {5.5, 39.91, east, true},
    };
    ASSERT_EQ(f.recorder->deliveries.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const Delivery& d = f.recorder->deliveries[i];
        EXPECT_DOUBLE_EQ(d.at, want[i].at);
        EXPECT_EQ(d.location.coordinate.latitude, want[i].latitude);
        // Compared within 1e-4 because east is a rounded value. The second point has course -1
        // because it lies on the third, so there is no bearing to the next point.
        EXPECT_NEAR(d.location.course, want[i].course, 1e-4);
        EXPECT_EQ(d.location.horizontalAccuracy, kSimulatedAccuracy);
        // A delivery is stamped with wall time, moved back by how long ago it came on the virtual
        // clock. At the end, now() is 105.5, so the delivery at 2.5 is stamped wall time minus 103
        // seconds.
        EXPECT_EQ(d.location.timestamp,
                  foundation::Date::fromWallTime(f.clock.wallTime()).addingSeconds(want[i].at - f.clock.now()));
        // A heading follows only a point that has a course, and it carries that course as both
        // true and magnetic heading.
        ASSERT_EQ(d.heading.has_value(), want[i].heading);
        if (d.heading) {
            EXPECT_EQ(d.heading->trueHeading, d.location.course);
            EXPECT_EQ(d.heading->magneticHeading, d.location.course);
        }
    }
    const Location& first = f.recorder->deliveries[0].location;
    EXPECT_EQ(first.speed, 2);
    EXPECT_EQ(first.altitude, 50);
    // The first point's own speed and altitude are passed through, and its vertical accuracy is
    // set. The second point has neither, so its speed and vertical accuracy are -1.
    EXPECT_EQ(first.verticalAccuracy, kSimulatedAccuracy);
    EXPECT_EQ(f.recorder->deliveries[1].location.speed, -1);
    EXPECT_EQ(f.recorder->deliveries[1].location.verticalAccuracy, -1);
}

// Two points have played by 2.5 s, and none arrive while both kinds of update are stopped. Asking
// only for location again replays from the first point, at longitude 116.00, as soon as the loop
// runs.
TEST(TrackSource, StopsWithTheUpdatesAndStartsAgainFromTheFirstPoint) {
    TrackFixture f(std::make_unique<TrackSource>(walk()));
    f.advance(2.5);
    f.manager->stopUpdatingLocation();
    f.manager->stopUpdatingHeading();
    f.advance(100);
    EXPECT_EQ(f.recorder->deliveries.size(), 2u);
    f.manager->startUpdatingLocation();
    f.advance(0);
    ASSERT_EQ(f.recorder->deliveries.size(), 3u);
    EXPECT_EQ(f.recorder->deliveries[2].location.coordinate.longitude, 116.00);
}

// The unreadable file is reported only once the loop runs, never from inside start. Ten more
// seconds bring no second error.
TEST(TrackSource, FailsEachRunOfATrackThatCannotBeReadAfterStarting) {
    TrackFixture f(std::make_unique<TrackSource>(std::filesystem::path("/nonexistent/walk.gpx")));
    EXPECT_TRUE(f.recorder->errors.empty());   // never from inside start
    f.advance(0);
    ASSERT_EQ(f.recorder->errors.size(), 1u);
    EXPECT_TRUE(f.recorder->errors[0].is(LocationErrorCode::LocationUnknown));
    EXPECT_EQ(f.recorder->errors[0].message, "cannot read the track file /nonexistent/walk.gpx");
    f.advance(10);
    EXPECT_EQ(f.recorder->errors.size(), 1u);
}

// The delegate resets the manager inside didUpdateToLocation, which destroys the source in the
// middle of its own delivery. Nothing more may arrive after that, not even the heading of that
// same point.
TEST(TrackSource, ADelegateMayDestroyItsManagerDuringADelivery) {
    TrackFixture f(std::make_unique<TrackSource>(walk()));
    f.recorder->afterLocation = [&] { f.manager.reset(); };
    f.advance(0);
    f.advance(100);
    ASSERT_EQ(f.recorder->deliveries.size(), 1u);
    EXPECT_FALSE(f.recorder->deliveries[0].heading);   // the heading of that point was not delivered either
}

// A receiver's clock that steps back a second is played a second later, not a day.
TEST(TrackSource, PlaysATimeThatStepsBackOneSecondLater) {
    // Builds one RMC sentence from the given time of day and latitude. Every other field is the
    // same in each sentence.
    const auto rmc = [](const char* time, const char* latitude) {
        return nmeaSentence(std::string("GPRMC,") + time + ",A," + latitude + ",N,11623.0000,E,,,010124,,,A");
    };
    const TrackFile log(".nmea", rmc("120001", "3954.0000") + rmc("120000", "3954.1000") + rmc("120002", "3954.2000"));
    TrackFixture f(std::make_unique<TrackSource>(log.path));
    f.advance(0);
    f.advance(1);
    // The file's times are 12:00:01, 12:00:00 and 12:00:02. The second is played at 1, one second
    // after the first, and the third at 3, two file seconds after the second.
    f.advance(2);   // then on by the file's times
    ASSERT_EQ(f.recorder->deliveries.size(), 3u);
    EXPECT_EQ(f.recorder->deliveries[1].at, 1);
    EXPECT_EQ(f.recorder->deliveries[2].at, 3);
}

TEST(TrackSource, PlaysADamagedFileUpToTheDamageThenFails) {
    // The third trkpt is cut off in the middle of an attribute. The two whole points play at 0 and
    // 2, and the parse error comes one step later, at 3, with nothing after it.
    const TrackFile gpx(".gpx",
                        "<gpx><trk><trkseg><trkpt lat='39.9' lon='116.4'><time>2024-01-01T12:00:00Z</time></trkpt>"
                        "<trkpt lat='39.91' lon='116.4'><time>2024-01-01T12:00:02Z</time></trkpt><trkpt lat='39");
    TrackFixture f(std::make_unique<TrackSource>(gpx.path));
    f.advance(0);
    f.advance(2);
    ASSERT_EQ(f.recorder->deliveries.size(), 2u);
    EXPECT_EQ(f.recorder->deliveries[1].location.coordinate.latitude, 39.91);
    EXPECT_TRUE(f.recorder->errors.empty());
    f.advance(1);
    ASSERT_EQ(f.recorder->errors.size(), 1u);
    EXPECT_TRUE(f.recorder->errors[0].message.starts_with("the GPX file does not parse: ")) << f.recorder->errors[0].message;
    f.advance(10);
    EXPECT_EQ(f.recorder->deliveries.size(), 2u);
    EXPECT_EQ(f.recorder->errors.size(), 1u);
}

// Playing a long log keeps no more than a piece of it, whatever its length.
TEST(TrackSource, KeepsLittleOfALongFile) {
    std::string text;
    // 60000 fixes at consecutive seconds of the day, starting from 000000.
    for (int i = 0; i < 60000; ++i) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d%02d%02d", i / 3600 % 24, i / 60 % 60, i % 60);
        text += nmeaSentence(std::string("GPRMC,") + time + ",A,3954.0000,N,11623.0000,E,1.0,10.0,010124,,,A");
    }
    const TrackFile log(".nmea", text);
    // Frees the built text before the first measurement, so its bytes do not count against the
    // source.
    text = std::string();
    const auto before = int64_t(heapInUse());
    TrackFixture f(std::make_unique<TrackSource>(log.path));
    f.advance(0);
    f.advance(1);
    ASSERT_EQ(f.recorder->deliveries.size(), 2u);
    // The growth is measured from before the source existed until two points have played, so the
    // source may hold only a small part of the file at any time.
    EXPECT_LT(int64_t(heapInUse()) - before, 512 * 1024);   // its points alone would take 4 MiB
}
