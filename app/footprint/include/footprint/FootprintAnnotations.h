// What the footprint map puts on the map view: a pin model per place, the model of the open
// callout and its bubble view.
#pragma once

#include <foundation/Value.h>

#include <memory>
#include <string>

#include "AnnotationSrc/TVQAnnotation.h"
#include "AnnotationSrc/TVQAnnotationView.h"
#include "OverlaySrc/TVQShape.h"
#include "footprint/FootprintReplies.h"
#include "footprint/HeadInfoCell.h"
#include "ui/ImageView.h"

namespace footprint {

// Posted on the default centre, with the bubble as object, when a bubble is touched.
inline constexpr const char* kAddDeleteBtnNotification = "addDeleteBtn";

// A place's pin: the whole place, and the record its callout shows.
class CustomPointAnnotation : public sdk::TVQPointAnnotation {
public:
    // `place` is never null.
    CustomPointAnnotation(sdk::CLLocationCoordinate2D coordinate, SharedPlace place) : place_(std::move(place)) {
        setCoordinate(coordinate);
    }
    const foundation::Value& childDic() const { return *place_; }
    foundation::Value pointCalloutInfo() const { return calloutRecord(*place_); }

private:
    SharedPlace place_;
};

// The open callout, standing at its pin's coordinate.
class CalloutMapAnnotation : public sdk::TVQAnnotation {
public:
    CalloutMapAnnotation(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {}
    sdk::CLLocationCoordinate2D coordinate() const override { return {latitude_, longitude_}; }
    const foundation::Value& locationInfo() const { return locationInfo_; }
    void setLocationInfo(foundation::Value info) { locationInfo_ = std::move(info); }
    const foundation::Value& totalDicInfo() const { return totalDicInfo_; }
    void setTotalDicInfo(foundation::Value info) { totalDicInfo_ = std::move(info); }

private:
    double latitude_, longitude_;
    foundation::Value locationInfo_;
    foundation::Value totalDicInfo_;
};

// The bubble: the background picture over its pin, the content the screen fills.
class CalloutAnnotationView : public sdk::TVQAnnotationView {
public:
    static constexpr const char* kReuseIdentifier = "calloutview";

    CalloutAnnotationView(std::shared_ptr<sdk::TVQAnnotation> annotation, std::string reuseIdentifier);

    ui::ImageView& contentView() { return *contentView_; }
    HeadInfoCell* headInfoView() const { return headInfoView_.get(); }
    void setHeadInfoView(std::shared_ptr<HeadInfoCell> cell) { headInfoView_ = std::move(cell); }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    std::shared_ptr<ui::ImageView> contentView_;
    std::shared_ptr<HeadInfoCell> headInfoView_;
};

}  // namespace footprint
