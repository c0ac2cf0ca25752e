/*
 * Displays an image, or the highlighted image while highlighted, clipped to the bounds and placed
 * by the content mode. placement computes the image's rect from a mode, an image size and the
 * bounds. draw uses that rect between saving and restoring the context, so the clip does not leak.
 * Image views take no touches and are not opaque.
 */
#include "ui/ImageView.h"

#include <algorithm>

#include "ui/Context.h"

namespace ui {

ImageView::ImageView(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

// Sizes the view to the image at the origin; a null image gives an empty frame.
ImageView::ImageView(ImagePtr image) : ImageView(image ? Rect{{0, 0}, image->size()} : Rect{}) {
    image_ = std::move(image);
}

void ImageView::setImage(ImagePtr image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

Rect ImageView::placement(ContentMode mode, Size s, const Rect& b) {
    // An empty or negative image size fills the bounds whatever the mode.
    if (s.width <= 0 || s.height <= 0) return b;
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            const double sx = b.width / s.width, sy = b.height / s.height;
            // Fit takes the smaller scale so the whole image shows; fill takes the larger and is
            // clipped in draw. A 200x100 image in 100x100 bounds becomes 100x50 for fit and
            // 200x100 for fill, both centered.
            const double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            const double w = s.width * k, h = s.height * k;
            return {b.midX() - w / 2, b.midY() - h / 2, w, h};
        }
        case ContentMode::Center: return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
        case ContentMode::Top: return {b.midX() - s.width / 2, b.y, s.width, s.height};
        case ContentMode::Bottom: return {b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height};
        case ContentMode::Left: return {b.x, b.midY() - s.height / 2, s.width, s.height};
        case ContentMode::Right: return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
        case ContentMode::TopLeft: return {b.x, b.y, s.width, s.height};
        case ContentMode::TopRight: return {b.maxX() - s.width, b.y, s.width, s.height};
        case ContentMode::BottomLeft: return {b.x, b.maxY() - s.height, s.width, s.height};
        case ContentMode::BottomRight: return {b.maxX() - s.width, b.maxY() - s.height, s.width, s.height};
    }
    return b;
}

void ImageView::draw(Context& context, const Rect&) {
    // The highlighted image is used only when one is set; otherwise the normal image stays.
    const ImagePtr& shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    if (!shown) return;
    const Rect b = bounds();
    context.save();
    context.clipToRect(b);
    context.drawImage(*shown, placement(contentMode(), shown->size(), b));
    context.restore();
}

}  // namespace ui
