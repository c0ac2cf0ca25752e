// The engine's location service over a location manager whose source the test drives.
#include "LocationSrc/IphoneGPSMan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <foundation/MainLoop.h>
#include <location/testsupport/ScriptedSource.h>

#include "LocationSrc/LocationValues.h"

using namespace sdk;
using location::testsupport::ScriptedSource;
using _tavin_vi::CVGpsDetailInfo;

namespace {

// One notification as an observer saw it, copied out so a test can check its name, sender and
// payload after the post has returned.
struct Posted {
    std::string name;
    const void* sender;
    foundation::Value userInfo;
};

// Members are built in declaration order, so the clock comes before the main loop that takes it,
// and center, records and script come before man. create receives center at construction, and
// man's lambdas reach records and script through this; moving man above them would hand it members
// not yet built.
struct Fixture {
    foundation::VirtualClock clock;
    foundation::MainLoop mainLoop{clock};
    foundation::NotificationCenter center;
    std::vector<Posted> posted;
    std::vector<foundation::ObserverToken> observers;
    std::vector<CVGpsDetailInfo> records;
    // The source factory wraps this one script each time it is called, so f.script->push and fail
    // reach whichever source the manager runs now, and the script's starts counter spans
    // re-initialisations.
    std::shared_ptr<ScriptedSource::Script> script = std::make_shared<ScriptedSource::Script>();
    std::shared_ptr<IphoneGPSMan> man = IphoneGPSMan::create(
        center, [this](const CVGpsDetailInfo& record) { records.push_back(record); },
        [this] { return std::make_unique<ScriptedSource>(script); });

    // Observes the three names from any sender (nullptr) and appends each post in order; the
    // tokens are held in observers for as long as the fixture lives.
    Fixture() {
        for (const char* name : {kTVQNotificationLocationDidUpdateHeading, kTVQNotificationLocationFail,
                                 kTVQTavinMapLocationError})
            observers.push_back(center.addObserver(name, nullptr, [this](const foundation::Notification& n) {
                posted.push_back({n.name, n.sender, n.userInfo});
            }));
    }

    // The virtual clock's wall time in seconds since 1970, the scale of fix timestamps and of a
    // record's precision; clock.advance(2) moves it by 2.
    double now() const { return foundation::Date::fromWallTime(clock.wallTime()).secondsSince1970(); }

    // A fix `age` seconds old (negative: from the future) with that accuracy.
    location::Location fix(double age, double accuracy, double latitude = 39.9) const {
        // Timestamp is now minus age: age 1.5 is 1.5 s in the past, age -5 is 5 s ahead.
        location::Location f;
        f.coordinate = {latitude, 116.38};
        f.horizontalAccuracy = accuracy;
        f.course = 42.5;
        f.speed = 3.25;
        f.timestamp = foundation::Date(now() - age);
        return f;
    }

    std::vector<std::string> postedNames() const {
        std::vector<std::string> names;
        for (const Posted& p : posted) names.push_back(p.name);
        return names;
    }
};

// kind, the six values and precision must equal want's exactly; counts must be 0 and state 1
// whatever want holds.
void expectRecord(const CVGpsDetailInfo& got, const CVGpsDetailInfo& want) {
    EXPECT_EQ(got.kind, want.kind);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got.values[i], want.values[i]) << "value " << i;
    EXPECT_EQ(got.counts[0], 0);
    EXPECT_EQ(got.counts[1], 0);
    EXPECT_EQ(got.precision, want.precision);
    EXPECT_EQ(got.state, 1);
}

}  // namespace

// Each push reaches the record callback synchronously, so the record count is checked straight
// after it.
TEST(IphoneGPSMan, HandsTheEngineEachFixTheFilterAccepts) {
    Fixture f;
    f.man->initializeLocation();
    struct Step {
        const char* what;
        double age, accuracy;
        bool accepted;
    };
    // The first fix is taken whatever its age and accuracy, but negative accuracy is refused even
    // then. Once a fix is held, a fix older than 1.0 s or coarser than 2000 m is refused; exactly
    // 1.0 s and exactly 2000 m pass. A future timestamp passes.
    const Step steps[] = {
        {"negative accuracy, even as the first", 3600, -1, false},
        {"the first fix, however old and coarse", 3600, 2500, true},
        {"older than 1.0 s once a fix was accepted", 1.5, 10, false},
        {"exactly 1.0 s old", 1.0, 1500, true},
        {"above 2000 m with a best fix", 0, 2500, false},
        {"2000 m", 0, 2000, true},
        {"from the future", -5, 50, true},
    };
    // How many records the accepted steps so far should have produced.
    size_t accepted = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const location::Location fix = f.fix(step.age, step.accuracy);
        f.script->push(fix);
        if (step.accepted) ++accepted;
        ASSERT_EQ(f.records.size(), accepted);
        if (!step.accepted) continue;
        // An accepted fix also becomes the best-effort location.
        EXPECT_EQ(f.man->bestEffortAtLocation(), fix);
        expectRecord(f.records.back(), GpsRecordOf(fix, kGpsStatusFix));
    }
    // The record's layout: status, longitude, latitude, course, speed, 0, accuracy, ..., time, 1.
    const CVGpsDetailInfo& last = f.records.back();
    // The last record comes from the future fix: accuracy 50 in values[5], and precision is its
    // timestamp, now + 5.
    EXPECT_EQ(last.kind, 3);
    EXPECT_EQ(last.values[0], 116.38f);
    EXPECT_EQ(last.values[1], 39.9f);
    EXPECT_EQ(last.values[2], 42.5f);
    EXPECT_EQ(last.values[3], 3.25f);
    EXPECT_EQ(last.values[4], 0.0f);
    EXPECT_EQ(last.values[5], 50.0f);
    EXPECT_EQ(last.precision, f.now() + 5);
}

// Even before initializeLocation the answer is true. The 0xAB-filled record is overwritten by the
// no-fix record, latitude 0.
TEST(IphoneGPSMan, AnswersTheLastFixOnlyWhileItHasOne) {
    Fixture f;
    CVGpsDetailInfo info;
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_TRUE(f.man->getLastLocation(&info));
    expectRecord(info, GpsRecordOf(std::nullopt, kGpsStatusNoFix));
    EXPECT_EQ(info.values[1], 0.0f);

    f.man->initializeLocation();
    const location::Location fix = f.fix(0, 30);
    f.script->push(fix);
    EXPECT_TRUE(f.man->getLastLocation(&info));
    expectRecord(info, GpsRecordOf(fix, kGpsStatusFix));

    // Stopping drops the best fix, so the answer falls back to no fix; a null out-pointer still
    // returns true.
    f.man->stopUpdatingLocation();
    EXPECT_FALSE(f.man->bestEffortAtLocation());
    EXPECT_TRUE(f.man->getLastLocation(&info));
    expectRecord(info, GpsRecordOf(std::nullopt, kGpsStatusNoFix));
    EXPECT_TRUE(f.man->getLastLocation(nullptr));
}

// A failure that is not a denial only posts LocationFail: no record is sent and gotLocation stays
// true.
TEST(IphoneGPSMan, ADenialTurnsTheRecordToNoFixAndEveryFailureIsPosted) {
    Fixture f;
    f.man->initializeLocation();
    const location::Location fix = f.fix(0, 30);
    f.script->push(fix);

    f.script->fail(location::LocationError::make(location::LocationErrorCode::LocationUnknown, "gpsd lost the receiver"));
    EXPECT_EQ(f.postedNames(), std::vector<std::string>{kTVQNotificationLocationFail});
    EXPECT_TRUE(f.man->gotLocation());
    EXPECT_EQ(f.records.size(), 1u);

    f.posted.clear();
    // A denial posts the map error first, with empty userInfo. LocationFail follows with the error
    // under "error" and no sender.
    const auto denied = location::LocationError::make(location::LocationErrorCode::Denied, "the user said no");
    f.script->fail(denied);
    EXPECT_EQ(f.postedNames(), (std::vector<std::string>{kTVQTavinMapLocationError, kTVQNotificationLocationFail}));
    EXPECT_EQ(f.posted[0].userInfo, foundation::Value());
    const auto error = LocationErrorFromValue(f.posted[1].userInfo["error"]);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, location::kLocationErrorDomain);
    // Denied travels as code 1.
    EXPECT_EQ(error->code, 1);
    EXPECT_EQ(error->message, "the user said no");
    EXPECT_EQ(f.posted[1].sender, nullptr);

    // The denial sends a second record with the kept fix and the no-fix status.
    // bestEffortAtLocation still holds the fix, yet getLastLocation reports no fix.
    ASSERT_EQ(f.records.size(), 2u);
    expectRecord(f.records[1], GpsRecordOf(fix, kGpsStatusNoFix));   // the kept fix, with status 1
    EXPECT_FALSE(f.man->gotLocation());
    EXPECT_EQ(f.man->bestEffortAtLocation(), fix);
    CVGpsDetailInfo info;
    f.man->getLastLocation(&info);
    expectRecord(info, GpsRecordOf(std::nullopt, kGpsStatusNoFix));
}

// A heading is posted with the service as sender and survives the trip through its value form.
TEST(IphoneGPSMan, PostsEachHeadingItIsToldOf) {
    Fixture f;
    f.man->initializeHeading();
    location::Heading heading;
    heading.magneticHeading = 83.5;
    heading.trueHeading = 90.25;
    heading.headingAccuracy = 4;
    heading.timestamp = foundation::Date(1577836801.5);
    f.script->push(heading);
    ASSERT_EQ(f.postedNames(), std::vector<std::string>{kTVQNotificationLocationDidUpdateHeading});
    EXPECT_EQ(f.posted[0].sender, f.man.get());
    EXPECT_EQ(HeadingFromValue(f.posted[0].userInfo["heading"]), heading);
    // A dictionary whose trueHeading is not a number decodes to nothing.
    EXPECT_FALSE(HeadingFromValue(foundation::Value::dictionary({{"trueHeading", "north"}})));
}

// compassAvailable is false until a manager exists. initializeLocation asks for when-in-use access
// at best accuracy and starts both location and heading updates.
TEST(IphoneGPSMan, ManagesItsManagerAsInitialisedAndStopped) {
    Fixture f;
    EXPECT_FALSE(f.man->compassAvailable());
    f.man->initializeLocation();
    ASSERT_TRUE(f.man->locationManager());
    EXPECT_TRUE(f.man->compassAvailable());
    EXPECT_EQ(f.man->locationManager()->authorizationRequest(), location::AuthorizationRequest::WhenInUse);
    EXPECT_EQ(f.man->locationManager()->desiredAccuracy(), location::kLocationAccuracyBest);
    EXPECT_TRUE(f.man->locationManager()->isUpdatingLocation());
    EXPECT_TRUE(f.man->locationManager()->isUpdatingHeading());

    // A stop of location updates also leaves the manager without a delegate.
    f.man->stopUpdatingLocation();
    // The source keeps running after the stop, but a pushed heading posts nothing.
    EXPECT_TRUE(f.script->isRunning());
    f.script->push(location::Heading{});
    EXPECT_TRUE(f.posted.empty());

    // unInitializeLocation drops the manager and stops the source.
    EXPECT_TRUE(f.man->unInitializeLocation());
    EXPECT_FALSE(f.man->locationManager());
    EXPECT_FALSE(f.script->isRunning());

    // Access type 1 turns the request into Always; starts counts the source's second start.
    f.man->setLocationAccessType(1);
    f.man->initializeLocation();
    EXPECT_EQ(f.man->locationManager()->authorizationRequest(), location::AuthorizationRequest::Always);
    EXPECT_EQ(f.script->starts, 2);

    f.man->initializeHeading();   // a manager of its own, for headings only
    EXPECT_FALSE(f.man->locationManager()->isUpdatingLocation());
    EXPECT_TRUE(f.man->locationManager()->isUpdatingHeading());
    EXPECT_TRUE(f.man->unInitializeHeading());
    EXPECT_FALSE(f.man->locationManager());
    EXPECT_FALSE(f.script->isRunning());
}

// With no real source, each timer tick makes a fix. The second tick, 2 s later, moves 1e-05
// degrees south of kSimulationStart with the same longitude, altitude 2 and horizontal accuracy
// 150. The first record is kSimulationStart itself, stamped now - 2.
TEST(IphoneGPSMan, SimulatesAFixSouthOfTheLastOne) {
    Fixture f;
    f.man->onLocationTimer();
    f.clock.advance(2);
    f.man->onLocationTimer();
    ASSERT_EQ(f.records.size(), 2u);
    const location::Location& fix = *f.man->bestEffortAtLocation();
    EXPECT_EQ(fix.coordinate.latitude, kSimulationStart.latitude - 1e-05);
    EXPECT_EQ(fix.coordinate.longitude, kSimulationStart.longitude);
    EXPECT_EQ(fix.altitude, 2.0);
    EXPECT_EQ(fix.horizontalAccuracy, 150.0);
    EXPECT_EQ(fix.verticalAccuracy, 0.0);
    EXPECT_EQ(fix.timestamp.secondsSince1970(), f.now());
    EXPECT_TRUE(f.man->gotLocation());
    expectRecord(f.records[0], GpsRecordOf(location::Location{kSimulationStart, 2, 150, 0, -1, -1,
                                                              foundation::Date(f.now() - 2)},
                                           kGpsStatusFix));
}
