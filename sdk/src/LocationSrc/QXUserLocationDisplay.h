// The user's own position on a public map view: fixes handed in by the application, the
// location icon over its accuracy circle kept at the fix every frame, the tracking modes
// (0 only shows, 1 follows and turns the icon with the heading, 2 tilts the map and turns it
// with the heading behind a phone icon), and the compass's heading mode.
#pragma once

#include <memory>
#include <string>

#include "LocationSrc/UserLocationViews.h"
#include "MapViewSrc/TVQMapValues.h"
#include "framework/map/status/MapStatus.h"

namespace sdk {

class TVQMapView;

enum TVQUserTrackingMode : int {
    TVQUserTrackingModeNone = 0,
    TVQUserTrackingModeFollow = 1,
    TVQUserTrackingModeFollowWithHeading = 2,
};

// Owned by its map view; main thread only.
class QXUserLocationDisplay {
public:
    // The circle's largest diameter in points.
    static constexpr double kMaxCircleDiameter = 300.0;
    // Heading mode ignores headings this long after it was entered (ms).
    static constexpr double kHeadingSettleMs = 1001;

    explicit QXUserLocationDisplay(TVQMapView& map);
    ~QXUserLocationDisplay();
    QXUserLocationDisplay(const QXUserLocationDisplay&) = delete;
    QXUserLocationDisplay& operator=(const QXUserLocationDisplay&) = delete;

    // The diameter of the accuracy circle of a fix this accurate (metres) at a level; 0 for an
    // unknown (negative) accuracy.
    static double accuracyCircleDiameter(double horizontalAccuracy, float zoomLevel);

    // A fix (null: only the fix object is made).
    void updateLocationData(const TVQUserLocation* fix);
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool shows);
    int userTrackingMode() const { return userTrackingMode_; }
    void setUserTrackingMode(int mode);
    // Null: the standard display values.
    void updateLocationViewWithParam(const TVQLocationViewDisplayParam* param);
    bool isUserLocationVisible();

    // Each frame (flag false) and after each fix (true): icon and circle at the fix.
    void updateLocationPosition(bool flag);
    void onUpdateMap();
    void onUpdateLocationHeading();
    void updateCenterImgRotate(float radians);
    void updateLocationImageWithImg(const std::string& name, int mode);
    void updateLocationImageWithMode(int mode);

    // The map view appears: the phone icon of heading mode goes back over the map.
    void viewWillAppear();
    // The map view disappears: the phone icon, the circle and the icon leave the map (the icon
    // deselected first); the next fix makes the circle and the icon again.
    void viewWillDisappear();

    // Heading mode and the compass (QXHeadingMode.cpp).
    void playCompassAnimation();
    void stopCompassAnimation();
    void enterToCompass();
    void returnTo2D();
    // The first move of a one-finger drag.
    void moveToCancelCompass();
    // The compass was touched.
    void onClickCompass();

    const std::shared_ptr<TVQUserLocation>& userLocation() const { return userLocation_; }
    const std::shared_ptr<LocationView>& locationView() const { return locationView_; }
    const std::shared_ptr<SingleCircleView>& circleView() const { return tmpCircleView_; }
    const std::shared_ptr<PhoneIconView>& cellphone() const { return cellphone_; }
    float lastAngle() const { return fLastAngle_; }
    float locationTrueAngle() const { return fLoctionTrueAngle_; }

private:
    // The map status of the control, all zero without one.
    _tavin_framework::CMapStatus controlStatus() const;
    ui::ImagePtr imageOfMode(int mode) const;
    std::vector<ui::ImagePtr> headingImages() const;
    // Circle to the back, the icon (or the phone icon) to the front.
    void restack(ui::View* front);
    double nowMs() const;

    TVQMapView& map_;
    bool showsUserLocation_ = false;
    std::shared_ptr<LocationView> locationView_;
    std::shared_ptr<SingleCircleView> tmpCircleView_;
    std::shared_ptr<PhoneIconView> cellphone_;
    int userTrackingMode_ = TVQUserTrackingModeNone;
    float fLastAngle_ = 0;
    float fLastMapAngle_ = 0;
    float fLoctionTrueAngle_ = 0;
    double tStartFrom3DToCompass_ = 0;
    TVQLocationViewDisplayParam displayParam_;
    std::shared_ptr<TVQUserLocation> userLocation_;
    std::string noneImage_ = "icon_center_point";
    std::string followImage_ = "qorin_icon_location_fixed";
    std::string headingImage1_ = "icon_cellphone";
    std::string headingImage2_ = "icon_cellphone2";
    // Animations that end after the display went find it gone.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace sdk
