// The footprint map's tour: from the home screen's column to the map of the town with its pins and
// lines, the user following a walk, a pin's callout, the place's resource list and a resource opened from it.
#include <shell/PanNavigationController.h>
#include <shell/Tour.h>
#include <shell/widgets/MonthCalendarView.h>

#include <location/LocationManager.h>
#include <location/TrackSource.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "footprint/FootprintRegistration.h"
#include "footprint/PinsInView.h"
#include "footprint/TridimensionalMapViewController.h"
#include "LocationSrc/QXUserLocationDisplay.h"
#include "ToolsSrc/QXSDKHost.h"
#include "ui/Compositor.h"
#include "ui/Context.h"

namespace footprint {
namespace {

// The place with three resources, the second lecturer's stop at the stele museum.
constexpr const char* kTourPlace = "明都·碑林博物馆";
constexpr const char* kTourResource = "黄山四绝";
// The home screen's banner, its first row: it opens the person map.
constexpr int kHomeBannerTag = 10;

TridimensionalMapViewController* shownMap(shell::TourGuide& guide) {
    return dynamic_cast<TridimensionalMapViewController*>(guide.root().topViewController());
}

std::shared_ptr<CustomPointAnnotation> pinOf(sdk::TVQMapView& map, const std::string& place) {
    for (const auto& annotation : map.annotations())
        if (auto pin = std::dynamic_pointer_cast<CustomPointAnnotation>(annotation))
            if (pin->childDic()["ocaddr"] == place) return pin;
    return nullptr;
}

void openTheMap(shell::TourGuide& guide) {
    guide.returnHome();
    guide.tapText("足迹地图");
    guide.expect(guide.waitFor([&] {
        TridimensionalMapViewController* map = shownMap(guide);
        return map && map->mymapview() && map->sourceArray().size() == 12;
    }), "the footprint map shows the twelve places");
    guide.advance(shell::kMapSettleSeconds);
    guide.expectQuietNetwork();
    TridimensionalMapViewController* map = shownMap(guide);
    if (!map) return;
    std::printf("tour:   footprint map: %zu places, %zu lines\n", map->sourceArray().size(),
                map->mymapview()->overlays().size());
    const std::vector<std::string> cut = placesWithPinsCut(*map->mymapview());
    std::string names;
    for (const std::string& place : cut) names += " " + place;
    guide.expect(cut.empty(), "the overview cuts the pins of" + names);
}

// Hands a receiver's fixes and headings to the map view, as an application does.
class UserLocationFeed : public location::LocationManagerDelegate {
public:
    explicit UserLocationFeed(sdk::TVQMapView& map) : map_(map) {}
    void didUpdateToLocation(location::LocationManager&, const location::Location& fix,
                             const std::optional<location::Location>&) override {
        last_.location = fix;
        map_.updateLocationData(&last_);
        ++fixes;
    }
    void didUpdateHeading(location::LocationManager&, const location::Heading& heading) override {
        last_.heading = heading;
        map_.updateLocationData(&last_);
    }
    const sdk::TVQUserLocation& last() const { return last_; }
    int fixes = 0;

private:
    sdk::TVQMapView& map_;
    sdk::TVQUserLocation last_;
};

// Where a view's centre lies in the window.
ui::Point centreInWindow(const ui::View& view) {
    const ui::Rect b = view.bounds();
    return view.convertPointTo({b.x + b.width / 2, b.y + b.height / 2}, nullptr);
}

// Whether the picture of the window shows the icon as it stands: the icon drawn alone at its place
// (with its turn) gives the colour of every pixel it covers fully, and the picture has those colours,
// not the map's under it nor those of an icon elsewhere or turned otherwise.
bool pictureShowsIcon(const ui::Image& picture, ui::View& icon) {
    if (!icon.superview()) return false;
    const ui::Point origin = icon.superview()->convertPointTo({0, 0}, nullptr);
    const ui::ImagePtr alone = ui::Image::render(picture.size(), picture.scale(), false, [&](ui::Context& c) {
        c.translate(origin.x, origin.y);
        ui::drawViewTree(icon, c);
    });
    const ui::Rect place = icon.superview()->convertRectTo(icon.frame(), nullptr);
    const double s = picture.scale();
    int covered = 0, matching = 0;
    for (int y = int(place.y * s); y < int(place.maxY() * s); ++y)
        for (int x = int(place.x * s); x < int(place.maxX() * s); ++x) {
            const ui::Image::Rgba want = alone->rgbaAt(x, y);
            if (want.a < 255) continue;
            ++covered;
            const ui::Image::Rgba seen = picture.rgbaAt(x, y);
            constexpr int kTolerance = 2;
            if (std::abs(seen.r - want.r) <= kTolerance && std::abs(seen.g - want.g) <= kTolerance &&
                std::abs(seen.b - want.b) <= kTolerance)
                ++matching;
        }
    return covered > 0 && matching == covered;
}

// A walk from the museum, played by the simulated receiver: the map follows the user's icon. The
// step takes its own snapshot, then puts the map back for the steps after.
void followTheUser(shell::TourGuide& guide) {
    TridimensionalMapViewController* screen = shownMap(guide);
    if (!guide.expect(screen != nullptr && screen->mymapview(), "the footprint map is shown")) return;
    sdk::TVQMapView& map = *screen->mymapview();
    const sdk::QXMapStatus before = map.getIntenalMapStatus();
    auto museum = pinOf(map, kTourPlace);
    auto museumView = museum ? map.viewForAnnotation(museum) : nullptr;
    if (!guide.expect(museumView != nullptr, "the museum's pin stands on the map")) return;
    const ui::Point museumBefore = centreInWindow(*museumView),
                    placeBefore = map.convertCoordinateToPoint(museum->coordinate(), nullptr);
    auto feed = std::make_shared<UserLocationFeed>(map);
    location::LocationManager receiver(
        std::make_unique<location::TrackSource>(sdk::QXSDKHost::mainBundlePath() / "footprint/tour-walk.gpx"));
    receiver.setDelegate(feed);
    map.setShowsUserLocation(true);
    map.setUserTrackingMode(sdk::TVQUserTrackingModeFollow);
    receiver.startUpdatingLocation();
    receiver.startUpdatingHeading();
    guide.expect(guide.waitFor([&] { return feed->fixes >= 4; }), "the walk's fixes reached the map");
    const auto& icon = map.userLocationDisplay().locationView();
    guide.expect(guide.waitFor([&] { return icon && icon->window() != nullptr && !icon->isHidden(); }),
                 "the user's icon is on the map");
    if (icon && feed->last().heading) {
        guide.expect(guide.waitFor([&] {
                         const ui::AffineTransform turn = icon->transform();
                         const double off = std::remainder(
                             std::atan2(turn.b, turn.a) * 180 / M_PI - feed->last().heading->trueHeading, 360.0);
                         return std::fabs(off) < 1;
                     }),
                     "the user's icon points the way of the walk");
    }
    guide.expect(guide.waitFor([&] {
                     const sdk::CLLocationCoordinate2D centre = map.centerCoordinate(), user = feed->last().coordinate();
                     return std::fabs(centre.latitude - user.latitude) < 1e-3 &&
                            std::fabs(centre.longitude - user.longitude) < 1e-3;
                 }),
                 "the map follows the user");
    // The pins are placed by the pass that follows each drawn map frame: the museum's pin moving
    // with its place tells that a frame at the new centre was drawn, not only that the status changed.
    guide.expect(guide.waitFor([&] {
                     const ui::Point pinMoved = centreInWindow(*museumView) - museumBefore,
                                     placeMoved = map.convertCoordinateToPoint(museum->coordinate(), nullptr) - placeBefore;
                     return std::hypot(placeMoved.x, placeMoved.y) >= 2 &&
                            std::hypot(pinMoved.x - placeMoved.x, pinMoved.y - placeMoved.y) < 1;
                 }),
                 "the map was drawn around the user's place");
    const sdk::CLLocationCoordinate2D user = feed->last().coordinate();
    const ui::ImagePtr picture = guide.snapshot("footprint-user-location");
    guide.expect(picture && icon && pictureShowsIcon(*picture, *icon), "the snapshot shows the user's icon");
    std::printf("tour:   user location: %d fixes, at %.5f, %.5f\n", feed->fixes, user.latitude, user.longitude);
    receiver.stopUpdatingHeading();
    receiver.stopUpdatingLocation();
    map.setUserTrackingMode(sdk::TVQUserTrackingModeNone);
    map.setShowsUserLocation(false);
    // A still running move to the last fix would carry on over a status set now.
    guide.expect(guide.waitFor([&] { return !map.glMapView()->animationIsRunning(); }), "the map comes to rest");
    map.glMapView()->setMapStatus(before);
    guide.expect(guide.waitFor([&] {
                     const sdk::QXMapStatus now = map.getIntenalMapStatus();
                     return std::fabs(now.ptCenter.x - before.ptCenter.x) < 1 &&
                            std::fabs(now.ptCenter.y - before.ptCenter.y) < 1 &&
                            std::fabs(now.fLevel - before.fLevel) < 1e-3 &&
                            std::fabs(now.fRotation - before.fRotation) < 1e-3 &&
                            std::fabs(now.fOverlooking - before.fOverlooking) < 1e-3;
                 }),
                 "the map is back where it was before the walk");
}

void openTheCallout(shell::TourGuide& guide) {
    TridimensionalMapViewController* screen = shownMap(guide);
    if (!guide.expect(screen != nullptr, "the footprint map is shown")) return;
    sdk::TVQMapView& map = *screen->mymapview();
    auto pin = pinOf(map, kTourPlace);
    auto pinView = pin ? map.viewForAnnotation(pin) : nullptr;
    if (!guide.expect(pinView != nullptr, "the museum's pin stands on the map")) return;
    if (!guide.tapWhenReachable(*pinView, "the museum's pin")) return;
    guide.expect(guide.waitFor([&] { return screen->calloutMapAnnotation() != nullptr; }), "the callout opened");
    guide.advance(shell::kMapSettleSeconds);
    guide.expectText("日期:2014-04-20");
    guide.expectText("相关资源");
}

void openThePlaceList(shell::TourGuide& guide) {
    guide.tapText("3");   // the count of the place's resources
    guide.expectText("资源列表");
    guide.expectText(kTourResource);
}

void openAResource(shell::TourGuide& guide) {
    guide.tapText(kTourResource);
    guide.expect(guide.waitFor([&] { return shownMap(guide) == nullptr; }), "the resource opened over the map");
    guide.expectText("下一页");
    guide.expectQuietNetwork();
    guide.expectNoText("加载中");   // the reader's loading indicator gone with its page
}

// Person mode, as the home screen's first row opens it: the first lecturer's places, the persons
// above the map, then the second lecturer's places and text résumé.
void walkAPersonsPlaces(shell::TourGuide& guide) {
    guide.returnHome();
    guide.tapTag(kHomeBannerTag);
    TridimensionalMapViewController* screen = nullptr;
    if (!guide.expect(guide.waitFor([&] {
                          screen = shownMap(guide);
                          return screen && screen->buttonArray().size() == 3;
                      }),
                      "the home screen's banner opened the person map with its three persons"))
        return;
    guide.advance(shell::kMapSettleSeconds);
    guide.snapshot("footprint-person-first");
    if (!guide.tapWhenReachable(*screen->buttonArray()[1], "the second person's button")) return;
    guide.expectText("林晓华简历");
    guide.expect(guide.waitFor([&] { return screen->sourceArray().size() == 4; }), "the second person's four places");
    guide.advance(shell::kMapSettleSeconds);
    guide.snapshot("footprint-person-second");
    guide.tapIcon("目录_图标");   // the text résumé
    guide.expectText("林晓华文字简历");
}

// The date button of the search map opens the date search, which hands its day back to the map.
void openTheDateSearch(shell::TourGuide& guide) {
    guide.returnHome();
    guide.tapText("足迹地图");
    guide.expect(guide.waitFor([&] { return shownMap(guide) != nullptr; }), "the footprint map is shown");
    guide.tapIcon("three_dimensional_date_select_icon");
    guide.expectText("选择日期");
    // The calendar is built when the dates of the year come in.
    guide.expect(guide.waitFor([&] {
                     const auto* calendar = dynamic_cast<const shell::MonthCalendarView*>(guide.driver().find(
                         [](const ui::View& view) { return dynamic_cast<const shell::MonthCalendarView*>(&view); }));
                     return calendar && calendar->currentMonth() && !calendar->isAnimating();
                 }),
                 "the calendar shows a month");
}

}  // namespace

void addTourSteps(shell::Tour& tour) {
    tour.addStep("footprint-map", 900, openTheMap);
    tour.addStep("footprint-user-location", 905, followTheUser);
    tour.addStep("footprint-callout", 910, openTheCallout);
    tour.addStep("footprint-place-list", 920, openThePlaceList);
    tour.addStep("footprint-resource", 930, openAResource);
    tour.addStep("footprint-person", 940, walkAPersonsPlaces);
    tour.addStep("footprint-date-search", 950, openTheDateSearch);
}

}  // namespace footprint
