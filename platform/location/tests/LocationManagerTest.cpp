// The location manager: running its source as updates are wanted, and reporting to its delegate.
#include "location/LocationManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "location/testsupport/ScriptedSource.h"

using namespace location;
using location::testsupport::ScriptedSource;

namespace {

// Turns each delegate callback into one string, so a test can compare the whole order of events at
// once. Latitudes and headings are cut to whole degrees by int(), so 30.0 prints as "30".
struct RecordingDelegate : LocationManagerDelegate {
    std::vector<std::string> events;
    // before prints as "none" when the manager had no earlier location, which is how a test sees
    // that a location was the first one reported.
    void didUpdateToLocation(LocationManager&, const Location& now, const std::optional<Location>& before) override {
        events.push_back("location " + std::to_string(int(now.coordinate.latitude)) + " after " +
                         (before ? std::to_string(int(before->coordinate.latitude)) : "none"));
    }
    void didUpdateHeading(LocationManager&, const Heading& heading) override {
        events.push_back("heading " + std::to_string(int(heading.trueHeading)));
    }
    void didFailWithError(LocationManager&, const LocationError& error) override {
        events.push_back("error " + std::to_string(error.code) + " " + error.message);
    }
};

// Only the latitude varies, and it is the only part the tests compare; the longitude stays at 116
// and the accuracy at 5.
Location at(double latitude) {
    Location location;
    location.coordinate = {latitude, 116};
    location.horizontalAccuracy = 5;
    return location;
}

Heading towards(double degrees) {
    Heading heading;
    heading.trueHeading = degrees;
    heading.magneticHeading = degrees;
    return heading;
}

// The script is shared with the source that the manager takes over, so tests can still push
// updates and read isRunning and starts afterwards. The delegate is held by a shared_ptr here, so
// a test can drop it while the manager lives on.
struct ManagerFixture {
    std::shared_ptr<ScriptedSource::Script> script = std::make_shared<ScriptedSource::Script>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    LocationManager manager{std::make_unique<ScriptedSource>(script)};
    ManagerFixture() { manager.setDelegate(delegate); }
};

}  // namespace

// Each step calls one start or stop method through a member pointer, then checks whether the
// source runs and how many times it was started. The source runs while either kind of update is
// wanted, a repeated start or stop changes nothing, and a start after everything stopped makes
// starts go from 1 to 2.
TEST(LocationManager, RunsItsSourceWhileLocationOrHeadingIsWanted) {
    ManagerFixture f;
    struct Step {
        void (LocationManager::*call)();
        const char* name;
        bool running;
        int starts;
    };
    const Step steps[] = {
        {&LocationManager::startUpdatingLocation, "start location", true, 1},
        {&LocationManager::startUpdatingHeading, "start heading", true, 1},
        {&LocationManager::startUpdatingLocation, "start location again", true, 1},
        {&LocationManager::stopUpdatingLocation, "stop location", true, 1},
        {&LocationManager::stopUpdatingHeading, "stop heading", false, 1},
        {&LocationManager::stopUpdatingHeading, "stop heading again", false, 1},
        {&LocationManager::startUpdatingHeading, "start heading after all stopped", true, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        (f.manager.*step.call)();
        EXPECT_EQ(f.script->isRunning(), step.running);
        EXPECT_EQ(f.script->starts, step.starts);
    }
}

TEST(LocationManager, ReportsEachKindOfUpdateOnlyWhileItIsWanted) {
    ManagerFixture f;
    f.manager.startUpdatingHeading();
    f.script->push(at(10));   // not asked for: not reported, not kept
    f.script->push(towards(90));
    f.manager.startUpdatingLocation();
    f.script->push(at(20));
    f.script->push(at(30));
    // With only location still wanted, the heading of 180 is dropped, but the failure is still
    // reported.
    f.manager.stopUpdatingHeading();
    f.script->push(towards(180));
    f.script->fail(LocationError::make(LocationErrorCode::LocationUnknown, "receiver lost"));
    EXPECT_EQ(f.delegate->events, (std::vector<std::string>{"heading 90", "location 20 after none",
                                                            "location 30 after 20", "error 0 receiver lost"}));
    // The kept location is the last one reported, 30, not the unasked-for 10.
    ASSERT_TRUE(f.manager.location());
    EXPECT_EQ(f.manager.location()->coordinate.latitude, 30);
}

TEST(LocationManager, TellsNoDelegateThatIsGone) {
    ManagerFixture f;
    f.manager.startUpdatingLocation();
    // Drops the only owning pointer to the delegate. The manager then tells nobody, and delegate()
    // returns null, yet it still keeps the location.
    f.delegate.reset();
    f.script->push(at(10));
    f.script->fail(LocationError::make(LocationErrorCode::Denied, "denied"));
    EXPECT_EQ(f.manager.delegate(), nullptr);
    EXPECT_EQ(f.manager.location()->coordinate.latitude, 10);
}

// The manager goes out of scope with location still wanted, and its destruction must leave the
// source stopped.
TEST(LocationManager, StopsItsSourceWhenDestroyed) {
    auto script = std::make_shared<ScriptedSource::Script>();
    {
        LocationManager manager(std::make_unique<ScriptedSource>(script));
        manager.startUpdatingLocation();
        EXPECT_TRUE(script->isRunning());
    }
    EXPECT_FALSE(script->isRunning());
}

TEST(LocationManager, TakesItsSourceFromTheInstalledFactory) {
    auto script = std::make_shared<ScriptedSource::Script>();
    // The factory is installed only for the construction without a source argument, and cleared
    // right after. So the manager must take its source when it is built, and a later test gets no
    // leftover factory.
    LocationManager::setDefaultSourceFactory([script] { return std::make_unique<ScriptedSource>(script); });
    LocationManager manager;
    LocationManager::setDefaultSourceFactory(nullptr);
    manager.startUpdatingHeading();
    EXPECT_EQ(script->starts, 1);
    EXPECT_TRUE(manager.headingAvailable());
}
