// The callout bubble ("paopao") over a selected annotation view: a stretchable two-half
// button with a title and a detail line, optional accessory views left and right, or an
// application view in their place. A tap on it tells its delegate.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AnnotationSrc/StretchImageUtil.h"
#include "ui/Control.h"
#include "ui/Label.h"

namespace sdk {

// Told when the bubble is tapped.
class TVQActionPaopaoViewDelegate {
public:
    virtual ~TVQActionPaopaoViewDelegate() = default;
    virtual void onMoreButtonClicked() = 0;
};

// The bubble's body: two stretched halves and two centred labels. Width between minWidth
// and maxWidth, height paopaoHeight (points).
class PaopaoButton : public ui::Control {
public:
    PaopaoButton(const std::string& leftImage, const std::string& highlightedLeftImage, const ui::Rect& leftStretchRect,
                 const std::string& rightImage, const std::string& highlightedRightImage,
                 const ui::Rect& rightStretchRect);

    // Sizes the button to the texts; no detail hides the detail line.
    void setText(const std::string& text, const std::optional<std::string>& detail);
    // Spreads the halves over width w; labels move right by offset (room for a left view).
    void adjustPaopaoForWidth(double w, double offset);
    void setHighlighted(bool highlighted) override;

    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double w) { maxWidth_ = w; }
    double minWidth() const { return minWidth_; }
    void setMinWidth(double w) { minWidth_ = w; }
    double paopaoHeight() const { return paopaoHeight_; }
    void setPaopaoHeight(double h) { paopaoHeight_ = h; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }
    const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<StretchImageView>& leftImage() const { return leftImage_; }
    const std::shared_ptr<StretchImageView>& rightImage() const { return rightImage_; }

private:
    void initElements();

    std::shared_ptr<StretchImageView> leftImage_;
    std::shared_ptr<StretchImageView> rightImage_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::Label> detailLabel_;
    double minWidth_ = 86.0;
    double maxWidth_ = 300.0;
    double textPadding_ = 5.0;
    double paopaoHeight_ = 41.0;
};

// Main thread only; kept by its annotation view (paopaoView) across deselection.
class TVQActionPaopaoView : public ui::View {
public:
    static constexpr double kMaxWidth = 300.0;

    // The standard bubble with optional accessory views (either may be null).
    static std::shared_ptr<TVQActionPaopaoView> make(std::shared_ptr<ui::View> leftView = nullptr,
                                                     std::shared_ptr<ui::View> rightView = nullptr);
    // The application's view as the whole bubble; a null view makes the standard one.
    static std::shared_ptr<TVQActionPaopaoView> makeWithCustomView(std::shared_ptr<ui::View> view);
    ~TVQActionPaopaoView() override;

    // Title and optional detail; the bubble sizes itself around them and its accessories.
    void setText(const std::string& text, const std::optional<std::string>& detail);
    // Puts the bubble's bottom centre on p.
    void showAtPoint(ui::Point p);

    void setDelegate(std::weak_ptr<TVQActionPaopaoViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<TVQActionPaopaoViewDelegate> delegate() const { return delegate_.lock(); }
    bool getIsCustom() const { return isCustom_; }
    void setIsCustom(bool custom) { isCustom_ = custom; }
    // Null for a custom bubble.
    const std::shared_ptr<PaopaoButton>& getPaopaoButton() const { return paopaoButton_; }
    // The title and detail shown (empty for a custom bubble).
    std::string text() const { return paopaoButton_ ? paopaoButton_->label()->text() : std::string{}; }
    std::optional<std::string> detailText() const;
    void onClickContentButton();

private:
    void adjustLeftRightPaopaos(double leftWidth, double rightWidth);

    std::shared_ptr<ui::View> leftView_;
    std::shared_ptr<ui::View> rightView_;
    int leftViewRightViewWidth_ = 0;
    std::shared_ptr<PaopaoButton> paopaoButton_;
    std::weak_ptr<TVQActionPaopaoViewDelegate> delegate_;
    bool isCustom_ = false;
};

}  // namespace sdk
