// A view that shows an image, placed by its content mode.
#pragma once

#include "ui/Image.h"
#include "ui/View.h"

namespace ui {

// Not interactive by default. A null image shows nothing.
class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    explicit ImageView(ImagePtr image);

    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image);
    const ImagePtr& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImagePtr image) { highlightedImage_ = std::move(image); setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }

    Size sizeThatFits(Size size) const override;
    void draw(Context& context, const Rect& rect) override;

    // Where an image of `imageSize` lands in `bounds` under `mode`.
    static Rect placement(ContentMode mode, Size imageSize, const Rect& bounds);

private:
    ImagePtr image_;
    ImagePtr highlightedImage_;
    bool highlighted_ = false;
};

}  // namespace ui
