// Images of the SDK's bundle, and images that stretch between fixed caps (the callout's
// two halves).
#pragma once

#include <memory>
#include <string>

#include "ui/Image.h"
#include "ui/View.h"

namespace sdk {

// The bundle's images ("vozori.bundle/images/NAME@2x.png" on a screen of scale above 1,
// else ".../NAME.png").
struct BundleUtil {
    // Empty when the bundle or the name is missing.
    static std::string getMyBundlePath(const std::string& imageName);
    // Nullptr when there is no such image. Views showing the same image share it.
    static ui::ImagePtr getImageSource(const std::string& imageName);
};

// An image that keeps its left leftCapWidth and top topCapHeight points (and as much on the
// far side, less the one stretched row or column) and stretches the column (row) between.
// A cap of 0 stretches the whole image along that axis.
struct StretchImage {
    ui::ImagePtr image;
    int leftCapWidth = 0;
    int topCapHeight = 0;
    ui::Size size() const { return image ? image->size() : ui::Size{0, 0}; }
    void drawIn(ui::Context& context, const ui::Rect& rect) const;
};

// An image view that draws a stretch image over its bounds, or its highlighted one.
class StretchImageView : public ui::View {
public:
    StretchImageView(StretchImage image, StretchImage highlighted);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; setNeedsDisplay(); }
    const StretchImage& image() const { return image_; }
    ui::Size sizeThatFits(ui::Size) const override { return image_.size(); }
    void draw(ui::Context& context, const ui::Rect& rect) override;

private:
    StretchImage image_;
    StretchImage highlightedImage_;
    bool highlighted_ = false;
};

// A stretch rectangle: x the left cap, y the top cap; a width or height above 0 replaces
// the image's own.
struct StretchImageUtil {
    static StretchImage getStretchImage(const std::string& name, ui::Point stretchPoint);
    static std::shared_ptr<StretchImageView> getStretchImageViewWithImageName(const std::string& name,
                                                                             const std::string& highlightedName,
                                                                             const ui::Rect& stretchRect);
};

}  // namespace sdk
