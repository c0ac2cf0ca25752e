// The footprint map: a search's or a person's dated places on the map, a pin each, a red line from
// each place to the next, a callout with the place's first resource, the list of a place's
// resources and, for a person, the text résumé. Opened by the home screen.
#pragma once

#include <foundation/Value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <shell/BackNavigation.h>
#include <shell/BaseViewController.h>
#include <shell/ChoseConditionProtocol.h>

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include "MapViewSrc/TVQMapView.h"
#include "MapViewSrc/TVQMapViewDelegate.h"
#include "footprint/FootprintAnnotations.h"
#include "footprint/FootprintReplies.h"
#include "footprint/MapSourceListView.h"
#include "footprint/MapLeftovers.h"
#include "ui/Button.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace shell {
class ProgressHUD;
}

namespace footprint {

// Main thread only. Replies reach it weakly through the content service, which it cancels when it
// goes.
class TridimensionalMapViewController : public shell::BaseViewController,
                                        public shell::ChoseConditionProtocol,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public sdk::TVQMapViewDelegate,
                                        public shell::OverlayCloser {
public:
    static constexpr int kTitleBarTag = 223;
    static constexpr int kTitleLabelTag = 224;
    static constexpr int kSearchPanelTag = 1874;
    static constexpr int kFirstPersonButtonTag = 1234;   // + the person's index in "resumes"
    static constexpr int kListImageTag = 10;
    static constexpr int kResumeDateTag = 1129;
    static constexpr int kFirstRelatedButtonTag = 1000;   // + the row
    static constexpr int kPinViewTagBase = 1105;
    // The work on a reply's places goes a slice a display refresh, each slice a batch at a time
    // until its time is spent (SliceTime). A batch is kItemsPerBatch items: a place read or an item
    // let go of (a pin, a line, a place) is one, a place put on the map (its pin, its line, its
    // view made) kPlacingCost. Ten thousand pins and lines put on the map at once held a step for
    // over 100 ms; so did taking forty thousand off it on a loaded machine.
    static constexpr size_t kItemsPerBatch = 256;
    static constexpr size_t kPlacingCost = 4;
    // Said when a reply passed what a call keeps in memory, instead of a network failure.
    static constexpr const char* kTooManyPlacesMessage = "地点太多,无法在地图上显示";

    TridimensionalMapViewController();
    ~TridimensionalMapViewController() override;

    // The clock the slices of the work on the places are timed on (SliceTime); null, the main
    // loop's. Tests give one that moves as the work goes.
    void setSliceClock(std::shared_ptr<const foundation::Clock> clock) { sliceClock_ = std::move(clock); }

    // 0: search mode (places of a search over the footprint column); anything else: person mode.
    void setTypeId(int32_t typeId) { typeId_ = typeId; }
    int32_t typeId() const { return typeId_; }
    bool isSearchMode() const { return typeId_ == 0; }
    // Sets the title and, loading the view, draws it in the header.
    void setCustomerTitle(const std::string& title);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Replies: 982 and a person switch; the first 989; 992. The places' replies are taken over.
    void requestFinish(foundation::Value reply);
    void requestFinishResume(foundation::Value reply);
    void requestWordResumeFinish(const foundation::Value& reply);
    void requestFail() override;
    // A reply of more places than a call keeps: said so, the map keeps what it showed.
    void replyTooLarge() override;

    // A condition from the search panel (3 title, 4 place) or the date search (2 a date).
    void choseSearchCondition(const std::string& condition, int type) override;

    // Header actions: the date search, the search panel, the text résumé, back.
    void searchBtnClick();
    void searchBtnClickView();
    void wordResume();
    void btnBack();
    // The search panel's radios, cancel and search.
    void typeChange(ui::Button& sender);
    void closeSearch();
    void gotoSearch();
    // Another person's places; `sender` is one of the person buttons.
    void changePerson(ui::Button& sender);

    // The resources of the place whose callout is open, and closing a list.
    void showSourceList();
    void closeBtnPressed();
    // "相关资源" of the open callout, and of a row of the place list.
    void relatedBtnPressed();
    void openRelated(const std::string& title, const std::string& id);
    // Opens a resource ("title", "id", "type", "resourceUrl") in its screen.
    void openResource(const std::string& title, const std::string& id, int type, const std::string& resourceUrl);

    // The map's views: a pin per place, the bubble of the open callout.
    std::shared_ptr<sdk::TVQAnnotationView> viewForAnnotation(sdk::TVQMapView& map,
                                                             const std::shared_ptr<sdk::TVQAnnotation>& annotation) override;
    // A red line between consecutive places.
    std::shared_ptr<sdk::TVQOverlayView> viewForOverlay(sdk::TVQMapView& map,
                                                       const std::shared_ptr<sdk::TVQOverlay>& overlay) override;
    void didSelectAnnotationView(sdk::TVQMapView& map, sdk::TVQAnnotationView& view) override;
    void didDeselectAnnotationView(sdk::TVQMapView& map, sdk::TVQAnnotationView& view) override;
    // A bubble was touched: its resource opens.
    void addDeleteBtn(CalloutAnnotationView& bubble);

    // A step back closes the search panel, else the open callout (as a tap beside it on the map
    // does), before the screen goes. The list panels close by their close icons.
    bool closeTopOverlay() override;

    // The list panel's table.
    int numberOfRowsInSection(ui::TableView&, int section) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    // The places shown: the last reply's that can stand on the map.
    const std::vector<SharedPlace>& sourceArray() const { return sourceArray_; }
    const foundation::Value& resumArray() const { return resumArray_; }
    const foundation::Value& wordResumesArray() const { return wordResumesArray_; }
    const foundation::Value& currentPersonResume() const { return currentPersonResume_; }
    const PlaceRegion& currentRegeon() const { return currentRegeon_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttonArray() const { return buttonArray_; }
    MapSourceListView* mapSourceListView() const { return mapSourceListView_.get(); }
    ui::TextField* searchTextField() const { return searchTextFielf_.get(); }
    sdk::TVQMapView* mymapview() const { return mymapview_.get(); }
    const std::shared_ptr<CalloutMapAnnotation>& calloutMapAnnotation() const { return calloutMapAnnotation_; }
    // Whether a reply's places are still being read, the places before taken off the map, or
    // places still to come on it: a slice a display refresh.
    bool isPlacingPlaces() const { return placing_.isPending(); }

private:
    void buildHeader();
    void showLoading();
    void showNotice(const std::string& text);
    // A reply's places, read a slice a display refresh; with `keepsMapWhenEmpty`, a reply without
    // places says so and the map keeps what it showed, else the map is emptied in any case.
    void readPlaces(foundation::Value reply, bool keepsMapWhenEmpty);
    // What the map shows leaves it, over the display refreshes after.
    void leaveMap();
    // A display refresh's slice of the work on the places: reading, taking the places before off
    // the map, putting the new ones on it, freeing the places before, in that order.
    void workOnPlaces();
    bool hasWorkOnPlacesLeft() const;
    // The next batch of that work, in its order.
    void workOnABatch();
    // Whether this refresh's slice waits for the map's frame of the slice before.
    bool awaitsTheMapsFrame();
    // The places read in place of those before, the map moving to show them.
    void showPlacesRead();
    // Up to `count` more places on the map; how many.
    size_t addNextPlaces(size_t count);
    PlaceRegion regionWithRoomForPins(const PlaceRegion& box) const;
    void placePersonButtons();
    void showList(int32_t type, const std::string& title);
    void removePinTaggedViews();
    const foundation::Value& rowsOf(int32_t listType) const;

    int32_t typeId_ = 0;
    std::vector<SharedPlace> sourceArray_;
    // The last reply's places while they are read, and whether it keeps the map when it has none.
    std::optional<PlacesReading> reading_;
    bool readingKeepsMapWhenEmpty_ = true;
    // The pins, lines and places of the replies before, and at the end all the screen showed.
    MapLeftovers leftovers_;
    foundation::Value resumArray_ = foundation::Value::array();
    foundation::Value wordResumesArray_ = foundation::Value::array();
    foundation::Value currentPersonResume_;
    // The open callout's resources, kept while its list is shown.
    foundation::Value calloutResources_ = foundation::Value::array();
    PlaceRegion currentRegeon_;
    // The places of sourceArray_ before this one are on the map; the rest come a slice a display
    // refresh (placing_, which does all the work on the places), from the last one placed.
    size_t nextPlace_ = 0;
    std::optional<sdk::CLLocationCoordinate2D> lastPlaced_;
    foundation::TaskToken placing_;
    std::shared_ptr<const foundation::Clock> sliceClock_;
    // Whether the batches of this slice changed the map.
    bool sliceChangedMap_ = false;
    // After a slice that changed the map on screen, the next slice comes a refresh after the one
    // that found the map's frame of it drawn: the frame, and the composition after it, each have
    // a step of their own, without a slice. A slice in the pass that drew the frame of the slice
    // before made one step of the three, over 100 ms at 40,000 places on a loaded machine.
    struct AwaitedFrame {
        uint64_t framesBefore = 0;   // the map's frames drawn when the slice ended
        bool drawn = false;          // found drawn at a refresh before this one
        int refreshes = 0;
    };
    std::optional<AwaitedFrame> awaitedFrame_;
    std::shared_ptr<sdk::TVQMapView> mymapview_;
    std::shared_ptr<CalloutMapAnnotation> calloutMapAnnotation_;
    foundation::ObserverToken bubbleTouches_;
    std::shared_ptr<MapSourceListView> mapSourceListView_;
    std::shared_ptr<ui::Button> backBtn_;
    std::vector<std::shared_ptr<ui::Button>> buttonArray_;
    std::shared_ptr<ui::TextField> searchTextFielf_;
    std::shared_ptr<ui::Button> titleBtn_, positionBtn_;
    std::shared_ptr<shell::ProgressHUD> hud_;
    // A person switch made while the text résumé was open: it asks for the new résumé next.
    bool resumeFollowsPlaces_ = false;
};

}  // namespace footprint
