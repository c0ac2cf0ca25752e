// The footprint map's tour: from the home screen's column to the map of the town with its pins and
// lines, a pin's callout, the place's resource list and a resource opened from it.
#include <shell/PanNavigationController.h>
#include <shell/Tour.h>

#include <cstdio>

#include "footprint/FootprintRegistration.h"
#include "footprint/TridimensionalMapViewController.h"

namespace footprint {
namespace {

// The place with three resources, the second lecturer's stop at the stele museum.
constexpr const char* kTourPlace = "明都·碑林博物馆";
constexpr const char* kTourResource = "黄山四绝";
// Time for the pins to drop and the map server's blocks to arrive and be drawn.
constexpr double kMapSettleSeconds = 3;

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
    guide.advance(kMapSettleSeconds);
    guide.expectQuietNetwork();
    if (TridimensionalMapViewController* map = shownMap(guide))
        std::printf("tour:   footprint map: %zu places, %zu lines\n", map->sourceArray().size(),
                    map->mymapview()->overlays().size());
}

void openTheCallout(shell::TourGuide& guide) {
    TridimensionalMapViewController* screen = shownMap(guide);
    if (!guide.expect(screen != nullptr, "the footprint map is shown")) return;
    sdk::TVQMapView& map = *screen->mymapview();
    auto pin = pinOf(map, kTourPlace);
    auto pinView = pin ? map.viewForAnnotation(pin) : nullptr;
    if (!guide.expect(pinView != nullptr, "the museum's pin stands on the map")) return;
    guide.driver().tap(*pinView);
    guide.advance(1);
    guide.expect(guide.waitFor([&] { return screen->calloutMapAnnotation() != nullptr; }), "the callout opened");
    guide.advance(kMapSettleSeconds);
    guide.expectText("日期:2014-04-20");
    guide.expectText("相关资源");
}

void openThePlaceList(shell::TourGuide& guide) {
    guide.tapText("3");   // the count of the place's resources
    guide.expectText("资源列表");
    guide.expectText(kTourResource);
    guide.advance(0.5);
}

void openAResource(shell::TourGuide& guide) {
    guide.tapText(kTourResource);
    guide.expect(guide.waitFor([&] { return shownMap(guide) == nullptr; }), "the resource opened over the map");
    guide.expectText("下一页");
    guide.advance(0.5);
}

}  // namespace

void addTourSteps(shell::Tour& tour) {
    tour.addStep("footprint-map", 900, openTheMap);
    tour.addStep("footprint-callout", 910, openTheCallout);
    tour.addStep("footprint-place-list", 920, openThePlaceList);
    tour.addStep("footprint-resource", 930, openAResource);
}

}  // namespace footprint
