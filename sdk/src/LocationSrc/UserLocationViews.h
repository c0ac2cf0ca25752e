// What the map view shows of the user's own position: the fix as an annotation model, the
// location icon, the accuracy circle and the phone icon of heading mode.
#pragma once

#include <foundation/RunLoop.h>

#include <optional>
#include <string>
#include <vector>

#include "AnnotationSrc/TVQAnnotation.h"
#include "AnnotationSrc/TVQAnnotationView.h"
#include "location/Location.h"
#include "ui/ImageView.h"

namespace sdk {

// The last fix handed to the map view. Its title is the callout's text when the location icon
// is selected.
class TVQUserLocation : public TVQAnnotation {
public:
    static constexpr const char* kDefaultTitle = "我的位置";

    CLLocationCoordinate2D coordinate() const override {
        return location ? CLLocationCoordinate2D{location->coordinate.latitude, location->coordinate.longitude}
                        : CLLocationCoordinate2D{0, 0};
    }
    std::optional<std::string> title() const override { return title_; }
    std::optional<std::string> subtitle() const override { return subtitle_; }

    std::optional<location::Location> location;
    std::optional<location::Heading> heading;
    std::optional<std::string> title_ = kDefaultTitle;
    std::optional<std::string> subtitle_;
    bool isUpdating = false;
};

// The location icon: an annotation view for the fix. When its frame is wider than its image (the
// icon turned with the heading), a tap outside the image's centred square clears the callout
// instead of selecting the icon.
class LocationView : public TVQAnnotationView {
public:
    explicit LocationView(std::shared_ptr<TVQAnnotation> fix);

protected:
    void singleTapEnded(const ui::TouchSet& touches) override;
};

// The accuracy circle, drawn inside its frame.
class SingleCircleView : public ui::View {
public:
    explicit SingleCircleView(const ui::Rect& frame);
    void draw(ui::Context& context, const ui::Rect& rect) override;
    // Turned and tilted like the map (degrees); flat and north up is the identity.
    void update3DView(float rotation, float overlook);
};

// The phone icon of heading mode: its images in turn while animating, with the direction
// wheel (tag kWheelTag) centred in it.
class PhoneIconView : public ui::ImageView {
public:
    static constexpr int kWheelTag = 1024;

    PhoneIconView();
    void setAnimationImages(std::vector<ui::ImagePtr> images);
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    // Each image shows for the duration over the image count, on the main loop's timers.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    ui::ImageView* wheel() const { return wheel_.get(); }

private:
    void showFrame(size_t index);

    std::vector<ui::ImagePtr> animationImages_;
    double animationDuration_ = 0;
    bool animating_ = false;
    size_t frame_ = 0;
    foundation::Timer timer_;
    std::shared_ptr<ui::ImageView> wheel_;
};

}  // namespace sdk
