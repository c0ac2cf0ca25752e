// The footprint map against the stand-in content server: the calls of each mode, the places and
// persons of the replies, broken replies, the search panel, the lists and the screens they open.
// The work on large replies a slice at a time is FootprintSlicesTest's.
#include "footprint/TridimensionalMapViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <net/json/JSONTextParser.h>
#include <net/service/JsonRequest.h>

#include "FootprintScreenTest.h"
#include "JsonText.h"

#include "footprint/FootprintRequests.h"
#include "AnnotationSrc/TVQPinAnnotationView.h"
#include "OverlaySrc/TVQPolyline.h"
#include "OverlaySrc/TVQPolylineView.h"
#include "footprint/HeadInfoCell.h"
#include "footprint/PinsInView.h"
#include "shell/BackNavigation.h"
#include "ui/Compositor.h"
#include "ui/Context.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace footprint {
namespace {

TEST_F(TridimensionalMapViewControllerTest, SearchModeAsksForTheWholeColumnAndFitsTheRegionToItsPlaces) {
    open(0, "足迹地图");
    EXPECT_EQ(lastDataOf(982), json(R"({"columns":"4","keyword":"","octime":"","etime":""})"));
    ASSERT_EQ(screen->sourceArray().size(), 12u);   // every lecturer's places, in date order
    EXPECT_EQ(ocaddrs().front(), "明都·市图书馆");
    // Around the places' box, with room for whole pins.
    const PlaceRegion region = screen->currentRegeon();
    EXPECT_NEAR(region.center.latitude, (39.8843 + 39.9397) / 2, 1e-4);
    EXPECT_GT(region.longitudeDelta, 116.4540 - 116.3804);
    EXPECT_GT(region.latitudeDelta, 39.9397 - 39.8843);
    EXPECT_TRUE(shows("足迹地图"));
}

// The overview on a wide screen, where the places' box fills the map's height: every pin stands
// whole on the map, the top one too, none under the header.
TEST_F(TridimensionalMapViewControllerTest, TheOverviewShowsEveryPinWholeBelowTheHeader) {
    MapEngine engine;
    ui::Screen::setMain({800, 600});   // before the screen is made: its map takes the screen's size
    open(0, "足迹地图", {800, 600});
    sdk::TVQMapView& map = *screen->mymapview();
    ASSERT_TRUE(waitFor([&] {
        advance(0.1);   // display refreshes: the region's animation runs its frames
        return !map.glMapView()->animationIsRunning();
    }));
    // The frames after it place the pins; a pin still cut when the patience ends is named.
    waitFor([&] {
        advance(0.1);
        return placesWithPinsCut(map).empty();
    });
    EXPECT_EQ(placesWithPinsCut(map), std::vector<std::string>{});
    closeBeforeTheEngine();
}

// Places on both sides of the antimeridian: the overview is the short way across it, with room
// for the pins, not the whole world round the other way (which goes past the poles).
TEST_F(TridimensionalMapViewControllerTest, TheOverviewOfPlacesAcrossTheAntimeridianGoesTheShortWay) {
    open(0, "足迹地图");
    screen->requestFinish(json(R"({"resource":[{"latitude":39.91,"longitude":179.9,"info":[]},
        {"latitude":39.92,"longitude":-179.9,"info":[]}]})"));
    const PlaceRegion region = screen->currentRegeon();
    EXPECT_NEAR(std::fabs(region.center.longitude), 180, 1e-9);
    EXPECT_GT(region.longitudeDelta, 0.2);
    EXPECT_LT(region.longitudeDelta, 2);
    EXPECT_GT(region.latitudeDelta, 0.01);
    EXPECT_LT(region.latitudeDelta, 2);
}

TEST_F(TridimensionalMapViewControllerTest, PersonModeTakesThePersonsAndSwitchesToAnother) {
    open(1, "Qadon地标简历");
    EXPECT_EQ(lastDataOf(989), json(R"({"columnId":"","flag":"1"})"));
    EXPECT_EQ(screen->sourceArray().size(), 5u);
    ASSERT_EQ(screen->resumArray().size(), 3u);
    EXPECT_EQ(screen->currentPersonResume()["name"], "陈思远");
    ASSERT_EQ(screen->buttonArray().size(), 3u);
    const double chosenX = 320 - 159;
    EXPECT_EQ(screen->buttonArray()[0]->frame().x, chosenX);

    EXPECT_EQ(screen->buttonArray()[2]->frame().x, chosenX + 72);

    // The third person: the buttons before it step back, it takes the chosen place.
    ui::Button& third = *screen->buttonArray()[2];
    ASSERT_TRUE(driver_->tap(third));
    advance(0.5);
    EXPECT_EQ(third.frame().x, chosenX);
    EXPECT_EQ(screen->buttonArray()[0]->frame().x, chosenX + 36);
    EXPECT_EQ(screen->buttonArray()[1]->frame().x, chosenX + 72);
    ASSERT_TRUE(waitForCalls(989, 2));
    EXPECT_EQ(lastDataOf(989), json(R"({"columnId":"43","flag":"1"})"));
    // Three places: three pins, lines from the first to the second and the second to the third,
    // and the region around them.
    ASSERT_EQ(screen->sourceArray().size(), 3u);
    sdk::TVQMapView& map = *screen->mymapview();
    std::vector<sdk::CLLocationCoordinate2D> pins;
    for (const auto& annotation : map.annotations())
        if (std::dynamic_pointer_cast<CustomPointAnnotation>(annotation)) pins.push_back(annotation->coordinate());
    ASSERT_EQ(pins.size(), 3u);
    ASSERT_EQ(map.overlays().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        auto line = std::dynamic_pointer_cast<sdk::TVQPolyline>(map.overlays()[i]);
        ASSERT_TRUE(line);
        sdk::CLLocationCoordinate2D ends[2];
        ASSERT_EQ(line->getCoordinates(ends, 0, 2), 2u);
        for (int end = 0; end < 2; ++end) {
            EXPECT_NEAR(ends[end].latitude, pins[i + end].latitude, 1e-5) << i;
            EXPECT_NEAR(ends[end].longitude, pins[i + end].longitude, 1e-5) << i;
        }
        auto lineView = std::dynamic_pointer_cast<sdk::TVQPolylineView>(screen->viewForOverlay(map, line));
        ASSERT_TRUE(lineView);
        EXPECT_EQ(lineView->strokeColor(), ui::Color::withRGB(1, 0, 0));
        EXPECT_EQ(lineView->lineWidth(), 4.0);
    }
    const PlaceRegion region = screen->currentRegeon();
    EXPECT_NEAR(region.center.latitude, (39.9314 + 39.9397) / 2, 1e-4);
    EXPECT_NEAR(region.center.longitude, (116.3804 + 116.4540) / 2, 1e-4);
    EXPECT_GT(region.latitudeDelta, 39.9397 - 39.9314);
    auto* title = screen->view().viewWithTagAs<ui::Label>(TridimensionalMapViewController::kTitleLabelTag);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "周建国简历");

    // The chosen person again: nothing is asked.
    screen->changePerson(third);
    settle();
    EXPECT_EQ(callsOf(989).size(), 2u);
}

TEST_F(TridimensionalMapViewControllerTest, EmptyAndBrokenRepliesShowTheNoticeAndKeepTheMap) {
    open(0, "足迹地图");
    const std::vector<SharedPlace> shown = screen->sourceArray();
    const char* replies[] = {
        R"({"status":0,"resource":[]})",
        R"({"status":0})",
        R"({"status":0,"resource":"x"})",
        R"({"status":0,"resource":[{"latitude":"NaN","longitude":"116.4","info":[]}]})",
        R"({"status":0,"resource":[{"latitude":"北纬39度","longitude":"inf","info":[]}]})",
        R"({"status":0,"resource":[null,7,{"ocaddr":"no coordinate"}]})",
    };
    for (const char* reply : replies) {
        screen->requestFinish(json(reply));
        EXPECT_TRUE(shows("暂无数据!")) << reply;
        EXPECT_EQ(screen->sourceArray(), shown) << reply;
    }
    advance(1.5);
    EXPECT_FALSE(shows("暂无数据!"));
    // Usable places among broken ones are shown; one without resources still stands.
    screen->requestFinish(json(R"({"resource":[{"latitude":39.91,"longitude":116.42,"info":[]},
        {"latitude":"x"},{"latitude":39.92,"longitude":116.43,"info":"none"}]})"));
    EXPECT_EQ(screen->sourceArray().size(), 2u);
    // Coordinates sent as numeric texts stand where they say.
    screen->requestFinish(json(R"({"resource":[{"latitude":"39.92","longitude":"116.43","info":[]}]})"));
    EXPECT_FALSE(shows("暂无数据!"));
    ASSERT_EQ(screen->mymapview()->annotations().size(), 1u);
    EXPECT_EQ(screen->mymapview()->annotations()[0]->coordinate().latitude, 39.92);
    EXPECT_EQ(screen->mymapview()->annotations()[0]->coordinate().longitude, 116.43);
    screen->requestFinish(json(R"({"resource":[{"latitude":39.91,"longitude":116.42,"info":[]},
        {"latitude":39.92,"longitude":116.43,"info":"none"}]})"));

    // A search that finds nothing on the stand-in.
    screen->choseSearchCondition("无此地", kPlaceCondition);
    ASSERT_TRUE(waitForCalls(982, 2));
    EXPECT_TRUE(shows("暂无数据!"));
    EXPECT_EQ(screen->sourceArray().size(), 2u);
}

// A reply that came whole but passed what a call keeps is no network failure: the screen says the
// places were too many and keeps its map; within the bound the same reply comes on the map.
TEST_F(TridimensionalMapViewControllerTest, AReplyTooLargeToKeepIsSaidSoAndNotANetworkFailure) {
    struct SmallerReplyBound {
        const uint64_t kept = net::JsonRequest::mostReplyBytes();
        SmallerReplyBound() { net::JsonRequest::setMostReplyBytes(256); }
        ~SmallerReplyBound() { net::JsonRequest::setMostReplyBytes(kept); }
    };
    {
        const SmallerReplyBound smaller;   // the stand-in's places are a few kilobytes
        open(0, "足迹地图");
    }
    ASSERT_TRUE(waitFor([&] { return shows(TridimensionalMapViewController::kTooManyPlacesMessage); }));
    EXPECT_FALSE(shows("对不起网络读写错误"));
    EXPECT_TRUE(screen->sourceArray().empty());
    EXPECT_TRUE(screen->mymapview()->annotations().empty());

    screen->choseSearchCondition("", kPlaceCondition);
    ASSERT_TRUE(waitForCalls(982, 2));
    ASSERT_TRUE(waitFor([&] { return !screen->sourceArray().empty(); }));
    EXPECT_FALSE(shows("对不起网络读写错误"));
}

TEST_F(TridimensionalMapViewControllerTest, PersonRepliesWithoutPersonsLeaveNobodyToSwitchTo) {
    open(1, "Qadon地标简历");
    screen->requestFinishResume(json(R"({"resource":[{"latitude":39.91,"longitude":116.42}],"resumes":"x"})"));
    EXPECT_EQ(screen->sourceArray().size(), 1u);
    EXPECT_TRUE(screen->currentPersonResume().isNull());
    EXPECT_TRUE(screen->buttonArray().empty());
    screen->wordResume();   // nobody's résumé: no call
    EXPECT_TRUE(shows("暂无数据!"));
    settle();
    EXPECT_TRUE(callsOf(992).empty());

    // A button left from an older reply names a person the new one lacks.
    screen->requestFinishResume(json(R"({"resumes":[{"id":41,"name":"陈思远"},{"id":42,"name":"林晓华"}]})"));
    ASSERT_EQ(screen->buttonArray().size(), 2u);
    std::shared_ptr<ui::Button> stale = screen->buttonArray()[1];
    screen->requestFinishResume(json(R"({"resumes":[{"id":41,"name":"陈思远"}]})"));
    screen->changePerson(*stale);
    settle();
    EXPECT_EQ(callsOf(989).size(), 1u);
    EXPECT_EQ(screen->currentPersonResume()["id"], 41);
}

TEST_F(TridimensionalMapViewControllerTest, SearchPanelSendsTheTextUnderTheChosenRadio) {
    open(0, "足迹地图");
    screen->searchBtnClickView();
    ASSERT_TRUE(shows("搜索"));
    ASSERT_TRUE(screen->searchTextField());
    // No text: a notice, no call, the panel stays.
    screen->gotoSearch();
    EXPECT_TRUE(shows("请输入搜索内容!"));
    settle();
    EXPECT_EQ(callsOf(982).size(), 1u);
    EXPECT_NE(screen->view().viewWithTag(TridimensionalMapViewController::kSearchPanelTag), nullptr);

    searchByPlace("草堂");
    ASSERT_TRUE(waitForCalls(982, 2));
    EXPECT_EQ(lastDataOf(982), json(R"({"columns":"4","keyword":"","octime":"","etime":"","addr":"草堂"})"));
    EXPECT_EQ(screen->view().viewWithTag(TridimensionalMapViewController::kSearchPanelTag), nullptr);
    EXPECT_EQ(ocaddrs(), std::vector<std::string>{"明都·浣花草堂"});

    // The title radio is the first choice.
    screen->searchBtnClickView();
    screen->searchTextField()->setText("丝绸之路");
    screen->gotoSearch();
    ASSERT_TRUE(waitForCalls(982, 3));
    EXPECT_EQ(lastDataOf(982)["keyword"], "丝绸之路");
    EXPECT_EQ(lastDataOf(982)["addr"], "");
}

TEST_F(TridimensionalMapViewControllerTest, DateButtonOpensTheDateSearchAndItsDaySearches) {
    router().clear();
    registerScreens(router());
    struct Picker : OpenedScreen, shell::ConditionPicker {
        using OpenedScreen::OpenedScreen;
        void setDelegate(std::weak_ptr<shell::ChoseConditionProtocol> d) override { delegate = std::move(d); }
        std::weak_ptr<shell::ChoseConditionProtocol> delegate;
    };
    router().registerScreen(shell::screen_names::kSearch, [](const shell::ScreenSetup& setup) {
        return std::make_shared<Picker>(shell::screen_names::kSearch, setup);
    });
    open(0, "足迹地图");
    driver_->tap({320 - 75, 41});   // the date icon, under the title's bar
    advance(0.5);
    auto* picker = dynamic_cast<Picker*>(navigation_->topViewController());
    ASSERT_TRUE(picker);
    auto delegate = picker->delegate.lock();
    ASSERT_EQ(delegate.get(), static_cast<shell::ChoseConditionProtocol*>(screen.get()));
    navigation_->popViewControllerAnimated(false);
    delegate->choseSearchCondition("2014-04-20", kDateCondition);
    ASSERT_TRUE(waitForCalls(982, 2));
    EXPECT_EQ(lastDataOf(982)["octime"], "2014-04-20");
    EXPECT_EQ(ocaddrs(), std::vector<std::string>{"明都·碑林博物馆"});
}

TEST_F(TridimensionalMapViewControllerTest, TextResumeListsThePersonsRowsAndOpensThem) {
    open(1, "Qadon地标简历");
    driver_->tap({320 - 30, 41});   // the résumé icon, under the title's bar
    ASSERT_TRUE(waitForCalls(992, 1));
    EXPECT_EQ(lastDataOf(992), json(R"({"columnId":"41","pageSize":"40","pageNo":"1"})"));
    ASSERT_TRUE(screen->mapSourceListView());
    EXPECT_EQ(screen->mapSourceListView()->type(), MapSourceListView::kWordResumeList);
    EXPECT_EQ(screen->mapSourceListView()->titleLabel().text(), "陈思远文字简历");
    EXPECT_EQ(screen->wordResumesArray().size(), 3u);
    advance(0.5);
    EXPECT_TRUE(shows("2014年4月 西安碑林讲授丝绸之路专题"));
    EXPECT_TRUE(shows("日期:2014-04-20"));

    ui::TableView& table = screen->mapSourceListView()->sourceTab();
    screen->didSelectRowAtIndexPath(table, {0, 1});
    advance(0.5);
    ASSERT_TRUE(pushed());
    const foundation::Value& row = screen->wordResumesArray()[size_t(1)];
    EXPECT_EQ(pushed()->setup["dataId"], row["id"]);
    EXPECT_EQ(pushed()->name, row["type"].intValue() == 7 || row["type"].intValue() == 6
                                  ? shell::screen_names::kNewsDetail
                                  : shell::screen_names::kVideo);
    navigation_->popViewControllerAnimated(false);
    screen->closeBtnPressed();
    EXPECT_EQ(screen->mapSourceListView(), nullptr);
}

// The person buttons stay above an open text résumé: a switch shows the new person's résumé, and a
// person with none gets the notice, not an empty panel.
TEST_F(TridimensionalMapViewControllerTest, AnOpenTextResumeFollowsThePersonSwitch) {
    open(1, "Qadon地标简历");
    driver_->tap({320 - 30, 41});   // the résumé icon
    ASSERT_TRUE(waitFor([&] { return shows("陈思远文字简历"); }));

    ASSERT_TRUE(driver_->tap(*screen->buttonArray()[1]));
    ASSERT_TRUE(waitForCalls(992, 2));
    EXPECT_EQ(lastDataOf(992), json(R"({"columnId":"42","pageSize":"40","pageNo":"1"})"));
    ASSERT_TRUE(waitFor([&] { return shows("林晓华文字简历"); }));
    EXPECT_FALSE(shows("陈思远文字简历"));
    EXPECT_EQ(screen->wordResumesArray().size(), 2u);

    ASSERT_TRUE(driver_->tap(*screen->buttonArray()[2]));
    ASSERT_TRUE(waitForCalls(992, 3));
    ASSERT_TRUE(waitFor([&] { return shows("暂无数据!"); }));
    EXPECT_EQ(screen->mapSourceListView(), nullptr);
    EXPECT_FALSE(shows("林晓华文字简历"));
}

// A selected place is flown to close enough to read, but not so close that the view holds only
// the inside of a block: the streets around the callout stay in sight. A level the user zoomed
// past already is kept.
TEST_F(TridimensionalMapViewControllerTest, ASelectedPinIsShownWithTheStreetsAroundIt) {
    MapEngine engine;
    open(0, "足迹地图");
    sdk::TVQMapView& map = *screen->mymapview();
    const auto settle = [&] {
        return waitFor([&] {
            advance(0.1);   // display refreshes: the flight runs its frames
            return !map.glMapView()->animationIsRunning();
        });
    };
    ASSERT_TRUE(settle());
    std::vector<std::shared_ptr<CustomPointAnnotation>> pins;
    for (const auto& annotation : map.annotations())
        if (auto pin = std::dynamic_pointer_cast<CustomPointAnnotation>(annotation)) pins.push_back(pin);
    ASSERT_GE(pins.size(), 2u);
    EXPECT_LT(map.zoomLevel(), 16);   // the overview

    struct Case { float levelBefore; float levelAfter; };
    const Case cases[] = {{0, 17}, {18.5, 18.5}};   // 0: from the overview
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& pin = pins[i];
        if (cases[i].levelBefore > 0) {
            map.setCenterCoordinate(pin->coordinate());
            map.setZoomLevel(cases[i].levelBefore);
            ASSERT_TRUE(settle());
        }
        map.selectAnnotation(pin, true);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(screen->calloutMapAnnotation());
        EXPECT_NEAR(map.zoomLevel(), cases[i].levelAfter, 0.05);
        EXPECT_NEAR(map.centerCoordinate().latitude, pin->coordinate().latitude, 1e-4);
        EXPECT_NEAR(map.centerCoordinate().longitude, pin->coordinate().longitude, 1e-4);
        map.deselectAnnotation(pin, true);
        ASSERT_TRUE(settle());
    }
    closeBeforeTheEngine();
}

TEST_F(TridimensionalMapViewControllerTest, PinsStandForThePlacesAndTheSelectedOneOpensItsCallout) {
    open(0, "足迹地图");
    sdk::TVQMapView& map = *screen->mymapview();
    std::shared_ptr<CustomPointAnnotation> stele;
    size_t pins = 0;
    for (const auto& annotation : map.annotations())
        if (auto pin = std::dynamic_pointer_cast<CustomPointAnnotation>(annotation)) {
            ++pins;
            EXPECT_TRUE(std::dynamic_pointer_cast<sdk::TVQPinAnnotationView>(map.viewForAnnotation(pin)));
            if (pin->childDic()["ocaddr"] == "明都·碑林博物馆") stele = pin;
        }
    EXPECT_EQ(pins, 12u);
    ASSERT_TRUE(stele);
    EXPECT_EQ(stele->coordinate().latitude, 39.9154);

    map.selectAnnotation(stele, true);
    advance(0.5);
    ASSERT_TRUE(screen->calloutMapAnnotation());
    EXPECT_EQ(screen->calloutMapAnnotation()->locationInfo(), stele->pointCalloutInfo());
    auto bubble = std::dynamic_pointer_cast<CalloutAnnotationView>(map.viewForAnnotation(screen->calloutMapAnnotation()));
    ASSERT_TRUE(bubble && bubble->headInfoView());
    HeadInfoCell& cell = *bubble->headInfoView();
    EXPECT_EQ(cell.title().text(), stele->pointCalloutInfo()["title"].string());
    EXPECT_FALSE(cell.typeLab().text().empty());
    auto* date = cell.viewWithTagAs<ui::Label>(HeadInfoCell::kDateLabelTag);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->text(), "日期:2014-04-20");
    // Its pin selected again while the callout is open: the same callout.
    const auto opened = screen->calloutMapAnnotation();
    screen->didSelectAnnotationView(map, *map.viewForAnnotation(stele));
    EXPECT_EQ(screen->calloutMapAnnotation(), opened);

    // The count button: the place's three resources.
    auto* count = cell.viewWithTagAs<ui::Button>(HeadInfoCell::kCountButtonTag);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->titleLabel().text(), "3");
    // Touches reach the bubble's buttons (a button outside its parent's bounds gets none).
    const auto centreIn = [&](const ui::View& v) {
        return v.convertPointTo({v.bounds().width / 2, v.bounds().height / 2}, bubble.get());
    };
    EXPECT_EQ(bubble->hitTest(centreIn(*count), nullptr), count);
    ASSERT_TRUE(cell.relatedBtn());
    EXPECT_EQ(bubble->hitTest(centreIn(*cell.relatedBtn()), nullptr), cell.relatedBtn());
    count->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(screen->mapSourceListView());
    EXPECT_EQ(screen->mapSourceListView()->titleLabel().text(), "资源列表");
    EXPECT_FALSE(map.isUserInteractionEnabled());
    ui::TableView& table = screen->mapSourceListView()->sourceTab();
    EXPECT_EQ(screen->numberOfRowsInSection(table, 0), 3);
    advance(0.5);

    const foundation::Value resources = resourcesOf(stele->childDic());
    for (int row = 0; row < 3; ++row) {
        const foundation::Value& resource = resources[size_t(row)];
        screen->didSelectRowAtIndexPath(table, {0, row});
        advance(0.5);
        ASSERT_TRUE(pushed());
        const int type = resource["type"].intValue();
        EXPECT_EQ(pushed()->name, type == 6 || type == 7 ? shell::screen_names::kNewsDetail : shell::screen_names::kVideo);
        EXPECT_EQ(pushed()->setup["dataId"], resource["id"]);
        EXPECT_EQ(pushed()->setup["title"], resource["title"]);
        navigation_->popViewControllerAnimated(false);
    }
    ASSERT_TRUE(driver_->tapTag(TridimensionalMapViewController::kFirstRelatedButtonTag + 1));
    advance(0.5);
    ASSERT_TRUE(pushed());
    EXPECT_EQ(pushed()->name, shell::screen_names::kInterrelated);
    EXPECT_EQ(pushed()->setup["dataId"], resources[size_t(1)]["id"]);
    navigation_->popViewControllerAnimated(false);
    screen->closeBtnPressed();
    EXPECT_TRUE(map.isUserInteractionEnabled());

    // A touch on the bubble, outside its buttons, opens its resource.
    ui::View* touched = bubble->hitTest(centreIn(cell.title()), nullptr);
    ASSERT_TRUE(touched);
    auto touch = std::make_shared<ui::Touch>(nullptr, ui::Point{}, 0);
    touched->touchesBegan({touch}, ui::Event{});
    advance(0.5);
    ASSERT_TRUE(pushed());
    EXPECT_EQ(pushed()->setup["dataId"], resources[size_t(0)]["id"]);
    navigation_->popViewControllerAnimated(false);

    // A new reply replaces the pins and forgets the callout.
    screen->choseSearchCondition("2014-04-20", kDateCondition);
    ASSERT_TRUE(waitForCalls(982, 2));
    EXPECT_EQ(map.annotations().size(), 1u);
    EXPECT_FALSE(screen->calloutMapAnnotation());
}

// Escape closes what lies on top first: the place list, then the callout, then the map.
TEST_F(FootprintEscapeTest, EscapeClosesThePlaceListThenTheCalloutThenTheMap) {
    openOverHome();
    sdk::TVQMapView& map = *screen->mymapview();
    std::shared_ptr<CustomPointAnnotation> stele;
    for (const auto& annotation : map.annotations())
        if (auto pin = std::dynamic_pointer_cast<CustomPointAnnotation>(annotation);
            pin && pin->childDic()["ocaddr"] == "明都·碑林博物馆")
            stele = pin;
    ASSERT_TRUE(stele);
    map.selectAnnotation(stele, true);   // as a tap on its pin selects it
    std::shared_ptr<CalloutAnnotationView> bubble;
    ASSERT_TRUE(framesUntil([&] {
        bubble = std::dynamic_pointer_cast<CalloutAnnotationView>(map.viewForAnnotation(screen->calloutMapAnnotation()));
        return bubble && bubble->headInfoView();
    }));
    auto* count = bubble->headInfoView()->viewWithTagAs<ui::Button>(HeadInfoCell::kCountButtonTag);
    ASSERT_TRUE(count);
    count->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(waitFor([&] { return shows("资源列表"); }));

    escapeUntil([&] { return !shows("资源列表"); });
    EXPECT_FALSE(shows("资源列表"));
    EXPECT_EQ(screen->mapSourceListView(), nullptr);
    EXPECT_TRUE(map.isUserInteractionEnabled());
    EXPECT_TRUE(screen->calloutMapAnnotation());
    EXPECT_TRUE(mapOnTop());

    escapeUntil([&] { return !screen->calloutMapAnnotation(); });
    EXPECT_FALSE(screen->calloutMapAnnotation());
    EXPECT_TRUE(mapOnTop());

    escapeUntil([&] { return homeOnTop(); });
    EXPECT_EQ(navigation_->topViewController(), home.get());
}

TEST_F(FootprintEscapeTest, EscapeClosesTheSearchPanelAndItsKeyboardBeforeTheMap) {
    openOverHome();
    driver_->tap({320 - 30, 41});   // the search icon
    ASSERT_NE(screen->view().viewWithTag(TridimensionalMapViewController::kSearchPanelTag), nullptr);
    ASSERT_TRUE(ui::Keyboard::isVisible());

    escapeUntil([&] { return !screen->view().viewWithTag(TridimensionalMapViewController::kSearchPanelTag); });
    EXPECT_EQ(screen->view().viewWithTag(TridimensionalMapViewController::kSearchPanelTag), nullptr);
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_TRUE(mapOnTop());

    escapeUntil([&] { return homeOnTop(); });
    EXPECT_EQ(navigation_->topViewController(), home.get());
}

TEST(HeadInfoCell, CountButtonFromTwoResourcesAndAnUnnamedTypeKeepsTheLine) {
    ui::Screen::setMain({320, 568});
    HeadInfoCell cell({0, 0, 30, 50});
    cell.showCallout(json(R"({"title":"丝绸之路","type":3,"octime":"2014-04-20","courseId":203})"), 1, {}, {});
    EXPECT_EQ(cell.viewWithTag(HeadInfoCell::kCountButtonTag), nullptr);
    EXPECT_EQ(cell.typeLab().text(), "类型:视频");
    auto* date = cell.viewWithTagAs<ui::Label>(HeadInfoCell::kDateLabelTag);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->text(), "日期:2014-04-20");
    EXPECT_EQ(cell.couseId(), "203");

    int listed = 0;
    cell.showCallout(json(R"({"title":"x","type":4,"octime":"2014-05-16"})"), 2, [&] { ++listed; }, {});
    EXPECT_EQ(cell.typeLab().text(), "类型:视频");   // type 4 has no name: the old line stays
    auto* count = cell.viewWithTagAs<ui::Button>(HeadInfoCell::kCountButtonTag);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->titleLabel().text(), "2");
    count->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(listed, 1);
    // One date label and one related button, however often the bubble is filled.
    int dates = 0, related = 0;
    for (const auto& child : cell.subviews()) {
        dates += child->tag() == HeadInfoCell::kDateLabelTag;
        if (auto* b = dynamic_cast<ui::Button*>(child.get())) related += b->titleLabel().text() == "相关资源";
    }
    EXPECT_EQ(dates, 1);
    EXPECT_EQ(related, 1);
}

// The bubble's content lies within the bubble drawn under it at every screen width the program
// takes: the head picture ends above the bubble's lower edge, and every solid pixel of the
// "相关资源" badge lies on the bubble.
TEST(CalloutBubble, ItsContentLiesWithinTheBubbleAtEveryScreenWidth) {
    shell::addImageResources();
    constexpr double kScale = 2;
    for (const double width : {320.0, 375.0, 414.0, 768.0}) {
        SCOPED_TRACE(width);
        ui::Screen::setMain({width, 1024}, kScale);
        const BubbleMetrics metrics = BubbleMetrics::forMainScreen();
        CalloutAnnotationView bubble(nullptr, CalloutAnnotationView::kReuseIdentifier);
        const ui::ImagePtr back = bubble.contentView().image();
        ASSERT_TRUE(back);
        HeadInfoCell cell({0, 0, metrics.width, metrics.height});
        cell.showCallout(json(R"({"title":"丝绸之路","type":3,"octime":"2014-04-20"})"), 3, {}, {});
        ASSERT_TRUE(cell.relatedBtn());
        const ui::Size size{metrics.width, metrics.height};
        const ui::ImagePtr under = ui::Image::render(size, kScale, false, [&](ui::Context& c) {
            c.drawImage(*back, {0, 0, size.width, size.height});
        });
        ui::Button& badge = *cell.relatedBtn();
        const ui::ImagePtr over =
            ui::Image::render(size, kScale, false, [&](ui::Context& c) { ui::drawViewTree(badge, c); });
        int outside = 0, solid = 0;
        for (int y = 0; y < over->pixelHeight(); ++y)
            for (int x = 0; x < over->pixelWidth(); ++x) {
                if (over->rgbaAt(x, y).a < 128) continue;
                ++solid;
                outside += under->rgbaAt(x, y).a < 128;
            }
        EXPECT_GT(solid, 0);
        EXPECT_EQ(outside, 0) << "badge pixels off the bubble";
        // The head picture's lower edge, clear of the bubble's rounded corner.
        const int row = int(std::ceil(metrics.contentHeight * kScale)) - 1;
        int hanging = 0;
        for (int x = int(metrics.width * kScale * 0.05); x < int(metrics.contentHeight * kScale); ++x)
            hanging += under->rgbaAt(x, row).a < 255;
        EXPECT_EQ(hanging, 0) << "pixels of the head picture's lower edge off the bubble";
    }
    ui::Screen::setMain({320, 568}, 2);
}

}  // namespace
}  // namespace footprint
