// The user location on a public map view: the accuracy circle, the tracking modes and how
// headings turn the icon or the map; and the compass.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AnnotationTestSupport.h"
#include "LocationSrc/QXUserLocationDisplay.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "LocationTestSupport.h"
#include "MapViewSrc/CompassOverlay.h"
#include "ui/Driver.h"

namespace {

using sdk::QXUserLocationDisplay;
using sdk::TVQUserLocation;

constexpr double kX = 10000, kY = 20000;  // where the map looks and the user stands

class UserLocationTest : public sdktest::PublicMapFixture {
protected:
    void SetUp() override {
        map = addPublicMap();
        lookAt(*map->glMapView(), kX, kY, 18);
    }
    TVQUserLocation fixAt(double x, double y, double accuracy) {
        TVQUserLocation fix;
        fix.location = location::Location{};
        const auto at = coordinateOf(x, y);
        fix.location->coordinate = {at.latitude, at.longitude};
        fix.location->horizontalAccuracy = accuracy;
        return fix;
    }
    TVQUserLocation headingFix(double heading, double speed = -1, double course = -1) {
        TVQUserLocation fix = fixAt(kX, kY, 10);
        fix.location->speed = speed;
        fix.location->course = course;
        fix.heading = location::Heading{heading, heading, 5, {}};
        return fix;
    }
    QXUserLocationDisplay& display() { return map->userLocationDisplay(); }
    _tavin_framework::CMapStatus status() { return control(*map->glMapView())->GetMapStatus(); }

    std::shared_ptr<sdk::TVQMapView> map;
};

TEST_F(UserLocationTest, TheAccuracyCircleIsTwiceTheAccuracyAtTheLevelUpTo300Points) {
    struct Case {
        double accuracy;
        float level;
        double diameter;
    };
    // A negative accuracy is the platform's "unknown": no circle.
    const Case cases[] = {{50, 18, 100}, {50, 17, 50}, {50, 19, 200}, {100, 19, 300}, {33.3, 18, 66}, {0, 18, 0},
                          {-1, 18, 0}, {-1, 19, 0}};
    for (const Case& c : cases) EXPECT_EQ(QXUserLocationDisplay::accuracyCircleDiameter(c.accuracy, c.level), c.diameter);

    // On the map: the circle is centred on the fix under the icon, and follows the level
    // frame by frame.
    map->setShowsUserLocation(true);
    const TVQUserLocation fix = fixAt(kX + 40, kY - 30, 50);
    map->updateLocationData(&fix);
    for (const Case& c : {cases[0], cases[1], cases[2]}) {
        SCOPED_TRACE(c.level);
        lookAt(*map->glMapView(), kX, kY, c.level);
        refresh(2);
        const auto& circle = display().circleView();
        ASSERT_TRUE(circle);
        EXPECT_EQ(circle->bounds().width, c.diameter);
        const double scale = std::exp2(c.level - 18);
        EXPECT_NEAR(circle->center().x, 160 + 40 * scale, 1);
        EXPECT_NEAR(circle->center().y, 240 + 30 * scale, 1);
        EXPECT_EQ(display().locationView()->center(), circle->center());
        EXPECT_FALSE(circle->isHidden());
    }
    // The icon is drawn at the fix in the composed frame.
    lookAt(*map->glMapView(), kX, kY, 18);
    refresh(2);
    const auto shown = snapshot()->rgbaAt(160 + 40, 240 + 30);
    EXPECT_EQ(shown.b, 255);
    EXPECT_EQ(shown.r, 0);
    sdk::TVQLocationViewDisplayParam noCircle;
    noCircle.isAccuracyCircleShow = false;
    map->updateLocationViewWithParam(&noCircle);
    map->updateLocationData(&fix);
    EXPECT_TRUE(display().circleView()->isHidden());
}

TEST_F(UserLocationTest, NothingButTheFixObjectBeforeAFixAndNothingWhileHidden) {
    map->updateLocationData(nullptr);
    ASSERT_TRUE(display().userLocation());
    EXPECT_FALSE(display().locationView());
    const TVQUserLocation fix = fixAt(kX, kY, 20);
    map->updateLocationData(&fix);
    EXPECT_FALSE(display().locationView()) << "the user location is not shown";
    EXPECT_FALSE(map->isUserLocationVisible());

    map->setShowsUserLocation(true);
    map->updateLocationData(&fix);
    ASSERT_TRUE(display().locationView());
    EXPECT_TRUE(display().locationView()->isDescendantOfView(map->glMapView()->tapDectectView().get()));
    EXPECT_FALSE(display().locationView()->isHidden());
    TVQUserLocation updating = fix;
    updating.isUpdating = true;
    map->updateLocationData(&updating);
    EXPECT_FALSE(map->isUserLocationVisible());
    const TVQUserLocation farAway = fixAt(kX + 100000000, kY, 20);
    map->updateLocationData(&farAway);
    EXPECT_FALSE(map->isUserLocationVisible());

    map->setShowsUserLocation(false);
    EXPECT_FALSE(display().circleView());
    EXPECT_EQ(display().locationView()->superview(), nullptr);
}

// The visible map rect is the status's own from the moment it is set, before a frame shows it:
// a user 300 units right of the centre is out of sight at level 18 (160 units a side) and in
// sight at level 16 (640), whether or not a frame was drawn since.
TEST_F(UserLocationTest, WhetherTheUserIsInSightFollowsTheStatusJustSet) {
    map->setShowsUserLocation(true);
    const TVQUserLocation fix = fixAt(kX + 300, kY, 20);
    map->updateLocationData(&fix);
    refresh(2);
    EXPECT_FALSE(map->isUserLocationVisible());
    lookAt(*map->glMapView(), kX, kY, 16);
    EXPECT_TRUE(map->isUserLocationVisible()) << "zoomed out, before the frame";
    const auto rect = map->visibleMapRect();
    refresh(2);
    const auto drawn = map->visibleMapRect();
    EXPECT_NEAR(drawn.x, rect.x, 1) << "the frame shows what was answered before it";
    EXPECT_NEAR(drawn.y, rect.y, 1);
    EXPECT_NEAR(drawn.width, rect.width, 1);
    EXPECT_NEAR(drawn.height, rect.height, 1);
    lookAt(*map->glMapView(), kX, kY, 18);
    EXPECT_FALSE(map->isUserLocationVisible()) << "zoomed in again, before the frame";
    lookAt(*map->glMapView(), kX + 300, kY, 18);
    EXPECT_TRUE(map->isUserLocationVisible()) << "moved over the user, before the frame";
}

TEST_F(UserLocationTest, TrackingModesMoveTheMapTiltItAndGoBack) {
    map->setShowsUserLocation(true);
    const TVQUserLocation start = fixAt(kX, kY, 20);
    map->updateLocationData(&start);
    const auto& icon = display().locationView();
    EXPECT_TRUE(icon->enabled3D());

    // Mode 0: a fix elsewhere moves only the icon.
    const TVQUserLocation moved = fixAt(kX + 500, kY + 300, 20);
    map->updateLocationData(&moved);
    settle(0.2);
    EXPECT_NEAR(status().ptCenter.x, kX, 1);

    // Mode 1: the follow image, a flat icon, the map centred on each fix.
    map->setUserTrackingMode(1);
    EXPECT_EQ(map->userTrackingMode(), 1);
    EXPECT_FALSE(icon->enabled3D());
    EXPECT_EQ(icon->image()->size(), (ui::Size{24, 24}));
    map->updateLocationData(&moved);
    settleUntilAtRest(*map);
    EXPECT_NEAR(status().ptCenter.x, kX + 500, 2);
    EXPECT_NEAR(status().ptCenter.y, kY + 300, 2);
    map->setUserTrackingMode(1);  // the same mode again changes nothing
    EXPECT_FALSE(icon->isHidden());

    // Mode 2: the icon gives way to the animated phone, the map tilts to -45 over the fix.
    map->setUserTrackingMode(2);
    EXPECT_EQ(icon->image(), nullptr) << "the icon shows nothing";
    const auto phone = display().cellphone();
    ASSERT_TRUE(phone);
    EXPECT_FALSE(phone->isHidden());
    EXPECT_TRUE(phone->isAnimating());
    EXPECT_NE(phone->viewWithTag(sdk::PhoneIconView::kWheelTag), nullptr);
    settle(1.3);
    EXPECT_FLOAT_EQ(status().fOverlooking, -45);
    EXPECT_NEAR(status().ptCenter.x, kX + 500, 2);
    map->updateLocationData(&moved);
    EXPECT_EQ(display().circleView()->center(), phone->center());

    // Back to mode 0: the phone stops and hides, the map lies flat, facing north.
    map->setUserTrackingMode(0);
    settle(0.4);
    EXPECT_FALSE(phone->isAnimating());
    EXPECT_TRUE(phone->isHidden());
    EXPECT_FLOAT_EQ(status().fOverlooking, 0);
    EXPECT_FLOAT_EQ(status().fRotation, 0);
    EXPECT_TRUE(icon->enabled3D());
    EXPECT_EQ(icon->image()->size(), (ui::Size{20, 20}));

    // Mode 2 again reuses the phone icon.
    map->setUserTrackingMode(2);
    EXPECT_EQ(display().cellphone(), phone);
    EXPECT_TRUE(phone->isAnimating());
}

TEST_F(UserLocationTest, ADragLeavesFollowingForModeZeroAtOnceAndInModeZeroChangesNothing) {
    map->setShowsUserLocation(true);
    const TVQUserLocation fix = fixAt(kX, kY, 20);
    map->updateLocationData(&fix);
    map->setUserTrackingMode(2);
    settle(1.3);
    ASSERT_FLOAT_EQ(status().fOverlooking, -45);
    ui::Driver driver(*window, &clock);
    driver.drag({100, 300}, {140, 300});
    EXPECT_EQ(map->userTrackingMode(), 0);
    EXPECT_FLOAT_EQ(status().fOverlooking, 0) << "flat without animation";
    EXPECT_TRUE(map->showsUserLocation());

    map->glMapView()->setMapStatus([&] {
        sdk::QXMapStatus tilted = map->glMapView()->getMapStatus();
        tilted.fOverlooking = -30;
        return tilted;
    }());
    driver.drag({100, 300}, {140, 300});
    EXPECT_EQ(map->userTrackingMode(), 0);
    EXPECT_FLOAT_EQ(status().fOverlooking, -30);
}

// Turned with the heading, the icon's frame is wider than its image: a tap on a corner that sticks
// out of the image's centred square clears the callout; a tap inside the square selects the icon.
TEST_F(UserLocationTest, ATapOnACornerOfTheTurnedIconClearsTheCalloutInsteadOfSelecting) {
    map->setShowsUserLocation(true);
    map->setUserTrackingMode(1);
    const TVQUserLocation fix = headingFix(45);
    map->updateLocationData(&fix);
    settle(0.4);
    const auto& icon = display().locationView();
    ASSERT_NEAR(icon->frame().width, 24 * std::sqrt(2.0), 0.01);
    int clears = 0;
    auto token = sdk::TVQNotificationCenter::sharedInstance().defaultCenter().addObserver(
        sdk::kTVQNotificationClearPaopao, nullptr, [&](const foundation::Notification&) { ++clears; });
    ui::Driver driver(*window, &clock);
    // The image's top-left corner, turned, lies at the middle of the frame's top edge.
    driver.tap(icon->convertPointTo({1.5, 1.5}, nullptr));
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(icon->isSelected());
    driver.tap(icon->convertPointTo({12, 12}, nullptr));
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(icon->isSelected());
}

TEST_F(UserLocationTest, InFollowModeTheIconTurnsWithHeadingsOfSixDegreesOrMore) {
    map->setShowsUserLocation(true);
    map->setUserTrackingMode(1);
    TVQUserLocation fix = headingFix(90);
    map->updateLocationData(&fix);
    EXPECT_FLOAT_EQ(display().lastAngle(), 90);
    EXPECT_NEAR(display().locationTrueAngle(), M_PI / 2, 1e-6);
    settle(0.4);
    EXPECT_NEAR(display().locationView()->transform().b, 1.0, 1e-6);  // turned by 90 degrees

    fix = headingFix(94);
    map->updateLocationData(&fix);
    EXPECT_FLOAT_EQ(display().lastAngle(), 90) << "under 6 degrees with the map unturned";
    EXPECT_NEAR(display().locationTrueAngle(), M_PI / 2, 1e-6);

    // The map turned since: the icon takes the true heading less the map's rotation.
    sdk::QXMapStatus turned = map->glMapView()->getMapStatus();
    turned.fRotation = 30;
    map->glMapView()->setMapStatus(turned);
    map->updateLocationData(&fix);
    EXPECT_FLOAT_EQ(display().lastAngle(), 90);
    EXPECT_NEAR(display().locationTrueAngle(), (94 - 30) * M_PI / 180, 1e-6);

    fix = headingFix(120);
    map->updateLocationData(&fix);
    EXPECT_FLOAT_EQ(display().lastAngle(), 120);
    EXPECT_NEAR(display().locationTrueAngle(), (120 - 30) * M_PI / 180, 1e-6);

    // A heading without accuracy: the magnetic one.
    fix.heading = location::Heading{200, 150, 0, {}};
    map->updateLocationData(&fix);
    EXPECT_FLOAT_EQ(display().lastAngle(), 200);

    // Turning switched off: the icon stays and the angle reads 0.
    sdk::TVQLocationViewDisplayParam still;
    still.isRotateAngleValid = false;
    map->updateLocationViewWithParam(&still);
    fix = headingFix(300);
    map->updateLocationData(&fix);
    EXPECT_EQ(display().locationTrueAngle(), 0);
}

TEST_F(UserLocationTest, InHeadingModeTheMapTurnsAfterASettlingSecondAndFollowsTheCourseWhenFast) {
    map->setShowsUserLocation(true);
    TVQUserLocation fix = fixAt(kX, kY, 10);
    map->updateLocationData(&fix);
    map->setUserTrackingMode(2);
    clock.advance(1.0);  // 1000 ms: still settling
    fix = headingFix(60);
    map->updateLocationData(&fix);
    EXPECT_FLOAT_EQ(status().fRotation, 0);

    clock.advance(0.002);
    map->updateLocationData(&fix);
    settle(0.4);
    EXPECT_FLOAT_EQ(status().fRotation, 60);
    EXPECT_NEAR(display().cellphone()->wheel()->transform().b, std::sin(-60 * M_PI / 180), 1e-6);
    EXPECT_FLOAT_EQ(display().lastAngle(), 0) << "heading mode keeps the last icon angle";

    // Within a degree of the last icon angle (0): ignored.
    fix = headingFix(0.5);
    map->updateLocationData(&fix);
    settle(0.4);
    EXPECT_FLOAT_EQ(status().fRotation, 60);

    // Faster than 10 m/s: the course.
    fix = headingFix(80, 12, 200);
    map->updateLocationData(&fix);
    settle(0.4);
    EXPECT_FLOAT_EQ(status().fRotation, 200);
    fix = headingFix(80, 9, 200);
    map->updateLocationData(&fix);
    settle(0.4);
    EXPECT_FLOAT_EQ(status().fRotation, 80);
}

TEST_F(UserLocationTest, EnteringHeadingModeWithoutAFixLeavesTheMapWhereItIs) {
    map->setShowsUserLocation(true);
    map->updateLocationData(nullptr);
    map->setUserTrackingMode(2);
    settle(1.3);
    EXPECT_FLOAT_EQ(status().fOverlooking, 0);
    EXPECT_NEAR(status().ptCenter.x, kX, 1);
}

// Records what the map view tells the application of the icon's callout.
struct UserLocationCalloutRecorder : sdk::TVQMapViewDelegate {
    void didDeselectAnnotationView(sdk::TVQMapView&, sdk::TVQAnnotationView& view) override {
        deselected.push_back(&view);
    }
    void annotationViewForBubble(sdk::TVQMapView&, sdk::TVQAnnotationView& view) override {
        bubbleTaps.push_back(&view);
    }
    std::vector<sdk::TVQAnnotationView*> deselected, bubbleTaps;
};

// The user shown at the centre, what the map view tells the application recorded.
class UserLocationCalloutTest : public UserLocationTest {
protected:
    void SetUp() override {
        UserLocationTest::SetUp();
        sdktest::installSdkImages(home);   // the bubble's halves
        map->setDelegate(recorder);
        map->setShowsUserLocation(true);
        map->updateLocationData(&fix);
    }
    const TVQUserLocation fix = fixAt(kX, kY, 10);
    std::shared_ptr<UserLocationCalloutRecorder> recorder = std::make_shared<UserLocationCalloutRecorder>();
};

// The icon is no model of the map's list: only the cache of views knows it.
TEST_F(UserLocationCalloutTest, TheIconsCalloutSaysWhereTheUserIsAndGoesWithATapOnTheMapOrWithTheIcon) {
    refresh(2);
    const auto icon = display().locationView();
    ASSERT_TRUE(icon);
    ui::Driver driver(*window, &clock);
    driver.tap(icon->convertPointTo({10, 10}, nullptr));
    ASSERT_TRUE(icon->isSelected());
    const auto bubble = icon->paopaoView();
    ASSERT_TRUE(bubble) << "no callout";
    EXPECT_EQ(bubble->text(), TVQUserLocation::kDefaultTitle);
    ASSERT_NE(bubble->superview(), nullptr);

    // A tap on the bubble reaches the application with the icon.
    driver.tap(bubble->convertPointTo({bubble->bounds().width / 2, 15}, nullptr));
    ASSERT_EQ(recorder->bubbleTaps.size(), 1u);
    EXPECT_EQ(recorder->bubbleTaps[0], icon.get());

    // A tap on the map takes the bubble away.
    driver.tap({40, 420});
    driver.advance(1);
    EXPECT_FALSE(icon->isSelected());
    EXPECT_EQ(bubble->superview(), nullptr);
    EXPECT_FALSE(map->isPaoPaoViewShow());
    ASSERT_EQ(recorder->deselected.size(), 1u);
    EXPECT_EQ(recorder->deselected[0], icon.get());

    // Hiding the user location takes the icon's bubble with it.
    driver.tap(icon->convertPointTo({10, 10}, nullptr));
    ASSERT_TRUE(icon->isSelected());
    ASSERT_NE(bubble->superview(), nullptr);
    map->setShowsUserLocation(false);
    EXPECT_FALSE(icon->isSelected());
    EXPECT_EQ(bubble->superview(), nullptr);
    EXPECT_EQ(icon->superview(), nullptr);
}

// What the map shows of the user leaves with the map view and comes back with the next fix;
// the phone icon of heading mode comes back as the view appears.
TEST_F(UserLocationCalloutTest, DisappearingTakesTheUsersViewsAwayAndTheNextFixBringsThemBack) {
    const auto gestures = map->glMapView()->tapDectectView();
    const auto icon = display().locationView();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(display().circleView());
    map->selectAnnotationView(*icon, true, true);
    const auto bubble = icon->paopaoView();
    ASSERT_TRUE(bubble);

    map->viewWillDisappear();
    EXPECT_EQ(icon->superview(), nullptr);
    EXPECT_FALSE(icon->isSelected());
    EXPECT_EQ(bubble->superview(), nullptr);
    EXPECT_EQ(recorder->deselected, std::vector<sdk::TVQAnnotationView*>{icon.get()});
    EXPECT_FALSE(display().locationView());
    EXPECT_FALSE(display().circleView());
    map->clearPaopao();   // nothing selected is left behind
    EXPECT_EQ(recorder->deselected.size(), 1u);

    map->viewWillAppear();
    map->updateLocationData(&fix);
    ASSERT_TRUE(display().locationView());
    EXPECT_EQ(display().locationView()->superview(), gestures.get());
    ASSERT_TRUE(display().circleView());
    EXPECT_EQ(display().circleView()->superview(), gestures.get());

    map->setUserTrackingMode(2);
    const auto phone = display().cellphone();
    ASSERT_TRUE(phone);
    ASSERT_EQ(phone->superview(), gestures.get());
    map->viewWillDisappear();
    EXPECT_EQ(phone->superview(), nullptr);
    map->viewWillAppear();
    EXPECT_EQ(phone->superview(), gestures.get());
}

// --- the compass ---

class CompassTest : public UserLocationTest {
protected:
    sdk::CompassView& compass() { return *map->compassOverlay()->compassView(); }
    void turnTo(float rotation) {
        sdk::QXMapStatus turned = map->glMapView()->getMapStatus();
        turned.fRotation = rotation;
        map->glMapView()->setMapStatus(turned);
        refresh(2);
    }
};

TEST_F(CompassTest, AppearsAtOneDegreeFadesOutOverOneSecondAndThenLetsTouchesThrough) {
    ASSERT_TRUE(map->compassOverlay());
    EXPECT_EQ(map->compassPosition(), (ui::Point{10, 10}));
    refresh(2);
    EXPECT_EQ(compass().needle()->layer().opacity(), 0);
    EXPECT_FALSE(compass().isUserInteractionEnabled());

    turnTo(1);
    EXPECT_EQ(compass().needle()->layer().presentation().opacity, 1);
    EXPECT_EQ(compass().disc()->layer().presentation().opacity, 1);
    EXPECT_TRUE(compass().isUserInteractionEnabled());
    EXPECT_NEAR(compass().needle()->transform().b, std::sin(-M_PI / 180), 1e-9);

    turnTo(0);
    EXPECT_EQ(compass().needle()->transform(), ui::AffineTransform::identity());
    clock.advance(0.5);
    loop.loop().runUntilIdle();
    EXPECT_NEAR(compass().needle()->layer().presentation().opacity, 0.5, 0.05);
    EXPECT_TRUE(compass().isUserInteractionEnabled()) << "still fading";
    clock.advance(0.51);
    loop.loop().runUntilIdle();
    EXPECT_EQ(compass().needle()->layer().presentation().opacity, 0);
    EXPECT_EQ(compass().disc()->layer().presentation().opacity, 0);
    EXPECT_FALSE(compass().isUserInteractionEnabled());

    // Invisible, a touch at its place is the map's.
    TVQUserLocation fix = fixAt(kX, kY, 10);
    map->setShowsUserLocation(true);
    map->updateLocationData(&fix);
    map->setUserTrackingMode(1);
    ui::Driver driver(*window, &clock);
    driver.drag({29, 29}, {60, 29});
    EXPECT_EQ(map->userTrackingMode(), 0) << "the drag reached the map";
}

TEST_F(CompassTest, ATouchTurnsTheMapNorthUpAndFlatAndLeavesHeadingModeForFollowing) {
    map->setShowsUserLocation(true);
    TVQUserLocation fix = fixAt(kX, kY, 10);
    map->updateLocationData(&fix);
    map->setUserTrackingMode(2);
    settle(1.3);
    clock.advance(0.1);
    fix = headingFix(45);
    map->updateLocationData(&fix);
    settle(0.4);
    ASSERT_FLOAT_EQ(status().fRotation, 45);
    ASSERT_TRUE(compass().isUserInteractionEnabled());

    int clicks = 0;
    auto token = sdk::TVQNotificationCenter::sharedInstance().defaultCenter().addObserver(
        sdk::kTVQNotificationClickCompass, nullptr, [&](const foundation::Notification&) { ++clicks; });
    ui::Driver driver(*window, &clock);
    driver.tap({29, 29});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(map->userTrackingMode(), 1);
    settle(0.4);
    EXPECT_FLOAT_EQ(status().fRotation, 0);
    EXPECT_FLOAT_EQ(status().fOverlooking, 0);
}

TEST_F(CompassTest, KeepsItsPlaceAndHidesWhileTheMapIsAway) {
    map->setCompassPosition({100, 50});
    EXPECT_EQ(map->compassPosition(), (ui::Point{100, 50}));
    EXPECT_EQ(compass().frame().size(), (ui::Size{39, 39}));
    map->viewWillDisappear();
    EXPECT_TRUE(compass().isHidden());
    map->viewWillAppear();
    EXPECT_FALSE(compass().isHidden());
}

}  // namespace
