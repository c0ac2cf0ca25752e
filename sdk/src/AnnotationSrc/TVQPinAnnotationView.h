// The standard pin: a red, green or purple pin image standing on its coordinate, which can
// drop from the top of the map when it is added.
#pragma once

#include "AnnotationSrc/TVQAnnotationView.h"

namespace sdk {

enum TVQPinAnnotationColor : uint64_t {
    TVQPinAnnotationColorRed = 0,
    TVQPinAnnotationColorGreen = 1,
    TVQPinAnnotationColorPurple = 2,
};

// Main thread only.
class TVQPinAnnotationView : public TVQAnnotationView {
public:
    TVQPinAnnotationView(std::shared_ptr<TVQAnnotation> annotation, std::string reuseIdentifier);

    uint64_t pinColor() const { return pinColor_; }
    // 0, 1 or 2 take the matching image; any other value is ignored.
    void setPinColor(uint64_t color);
    bool animatesDrop() const { return animatesDrop_; }
    void setAnimatesDrop(bool on) { animatesDrop_ = on; }

private:
    uint64_t pinColor_ = TVQPinAnnotationColorRed;
    bool animatesDrop_ = false;
};

}  // namespace sdk
