/*
 * Draws the standard pin, picking its image by colour index into a three-name table.
 */
#include "AnnotationSrc/TVQPinAnnotationView.h"

#include "AnnotationSrc/StretchImageUtil.h"

namespace sdk {

namespace {
constexpr const char* kPinImages[] = {"pin_red", "pin_green", "pin_purple"};
}

TVQPinAnnotationView::TVQPinAnnotationView(std::shared_ptr<TVQAnnotation> annotation, std::string reuseIdentifier)
    : TVQAnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    setImage(BundleUtil::getImageSource(kPinImages[TVQPinAnnotationColorRed]));
    // setImage has just sized the frame, so half its height lifts the pin's foot onto the
    // coordinate: a 40-point-high image gets -20.
    setCenterOffset({0, -0.5 * frame().height});
}

void TVQPinAnnotationView::setPinColor(uint64_t color) {
    if (color > TVQPinAnnotationColorPurple) return;
    pinColor_ = color;
    setImage(BundleUtil::getImageSource(kPinImages[color]));
    setNeedsDisplay();
}

}  // namespace sdk
