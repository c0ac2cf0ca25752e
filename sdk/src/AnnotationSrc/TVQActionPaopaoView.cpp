/*
 * Builds the map callout from a PaopaoButton and a TVQActionPaopaoView that hosts it. The button
 * is a control holding two stretchable image halves and two centred labels; its setText measures
 * the title and detail, keeps the width between minWidth_ and maxWidth_, and adjustPaopaoForWidth
 * spreads the halves over that width. The bubble narrows the button's maximum by its accessory
 * views, sizes the button, and then widens itself and shifts the labels right to make room. Taps
 * on the button, or on a custom view's clear button, reach the delegate through
 * onClickContentButton. A custom bubble has no button, so setText does nothing on it.
 */
#include "AnnotationSrc/TVQActionPaopaoView.h"

#include <algorithm>
#include <cmath>

#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/TextMeasurer.h"

namespace sdk {

namespace {

const ui::Color kTextColor = ui::Color::withRGB(59 / 255.0, 59 / 255.0, 59 / 255.0, 1);
// Room taken beside the text by an accessory view of this width.
double accessoryRoom(const std::shared_ptr<ui::View>& view) {
    // No view takes no room; a view wider than 32 takes a fixed 35, otherwise its width plus 3 (20
    // wide gives 23, 40 wide gives 35).
    if (!view) return 0;
    const double w = view->frame().width;
    return w > 32 ? 35 : w + 3;
}

std::shared_ptr<ui::Label> makeLabel(double fontSize) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextColor(kTextColor);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace

// --- PaopaoButton ---

PaopaoButton::PaopaoButton(const std::string& leftImage, const std::string& highlightedLeftImage,
                           const ui::Rect& leftStretchRect, const std::string& rightImage,
                           const std::string& highlightedRightImage, const ui::Rect& rightStretchRect) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    leftImage_ = StretchImageUtil::getStretchImageViewWithImageName(leftImage, highlightedLeftImage, leftStretchRect);
    rightImage_ =
        StretchImageUtil::getStretchImageViewWithImageName(rightImage, highlightedRightImage, rightStretchRect);
    addSubview(leftImage_);
    addSubview(rightImage_);
    initElements();
}

void PaopaoButton::initElements() {
    // The labels are added after the two halves, so they draw over them.
    label_ = makeLabel(15);
    detailLabel_ = makeLabel(13);
    addSubview(label_);
    addSubview(detailLabel_);
}

void PaopaoButton::setText(const std::string& text, const std::optional<std::string>& detail) {
    const ui::TextMeasurer& measurer = ui::TextMeasurer::current();
    const ui::Size textSize = measurer.measure(text, label_->font());
    const ui::Size detailSize = detail ? measurer.measure(*detail, detailLabel_->font()) : ui::Size{0, 0};
    // The widest text plus padding on both sides. A 40-point title gives 50, which is raised to
    // minWidth_ 86; a 320-point title gives 330, which is cut to maxWidth_ 300.
    double width = std::max(textSize.width, detailSize.width) + 2 * textPadding_;
    width = width > maxWidth_ ? maxWidth_ : std::max(width, minWidth_);
    // Centres both lines together inside paopaoHeight_. With 41, an 18-point title and a 16-point
    // detail give floor(3.5) = 3; without a detail, the detail size is 0, so the title alone is
    // centred at floor(11.5) = 11.
    const double titleY = std::floor((paopaoHeight_ - (textSize.height + detailSize.height)) / 2);
    label_->setFrame({textPadding_, titleY, width - 2 * textPadding_, textSize.height});
    label_->setText(text);
    if (detail) {
        detailLabel_->setHidden(false);
        detailLabel_->setFrame({textPadding_, titleY + textSize.height, width - 2 * textPadding_, detailSize.height});
        detailLabel_->setText(*detail);
    } else {
        detailLabel_->setHidden(true);
    }
    // No label offset here; the bubble calls this again with its left room.
    adjustPaopaoForWidth(width, 0);
}

void PaopaoButton::adjustPaopaoForWidth(double w, double offset) {
    // Splits the width so the halves meet without a gap: a width of 87 gives a left half of 43 and
    // a right half of 44.
    const double half = std::floor(float(w / 2));
    // Each half keeps the height it got from its image or stretch rect, and the button takes the
    // left half's height.
    const double leftHeight = leftImage_->frame().height;
    leftImage_->setFrame({0, 0, half, leftHeight});
    rightImage_->setFrame({half, 0, w - half, rightImage_->frame().height});
    const ui::Rect f = frame();
    setFrame({f.x, f.y, w, leftHeight});
    // The shift is relative to the labels' current frames. setText resets those frames first, so
    // the shifts do not pile up across a setText and adjust pair.
    if (offset <= 1e-5) return;
    for (const auto& label : {label_, detailLabel_}) {
        // A hidden detail line keeps its old frame.
        if (label == detailLabel_ && label->isHidden()) continue;
        const ui::Rect l = label->frame();
        label->setFrame({l.x + offset, l.y, l.width, l.height});
    }
}

void PaopaoButton::setHighlighted(bool highlighted) {
    // Both halves follow, so each one switches to its highlighted image when it has one.
    ui::Control::setHighlighted(highlighted);
    leftImage_->setHighlighted(highlighted);
    rightImage_->setHighlighted(highlighted);
}

// --- TVQActionPaopaoView ---

std::shared_ptr<TVQActionPaopaoView> TVQActionPaopaoView::make(std::shared_ptr<ui::View> leftView,
                                                               std::shared_ptr<ui::View> rightView) {
    auto bubble = std::make_shared<TVQActionPaopaoView>();
    bubble->setBackgroundColor(std::nullopt);
    bubble->setOpaque(false);
    // Left caps of 10 and 9 points. A zero width and height keep each half at its image's own
    // size.
    bubble->paopaoButton_ = std::make_shared<PaopaoButton>(
        "icon_paopao_middle_left", "icon_paopao_middle_left_highlighted", ui::Rect{10, 0, 0, 0},
        "icon_paopao_middle_right", "icon_paopao_middle_right_highlighted", ui::Rect{9, 0, 0, 0});
    // The handler holds the bubble weakly, because the bubble already owns the button. The cast
    // holds because this pointer is only ever made from a TVQActionPaopaoView.
    std::weak_ptr<ui::View> weak = bubble;
    bubble->paopaoButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) static_cast<TVQActionPaopaoView&>(*self).onClickContentButton();
        },
        ui::ControlEventTouchUpInside);
    bubble->addSubview(bubble->paopaoButton_);
    for (const auto& side : {leftView, rightView})
        if (side) bubble->addSubview(side);
    // Summed once, and truncated to int; later changes to the accessories' frames do not update
    // it.
    bubble->leftViewRightViewWidth_ =
        int((leftView ? leftView->frame().width : 0) + (rightView ? rightView->frame().width : 0));
    bubble->leftView_ = std::move(leftView);
    bubble->rightView_ = std::move(rightView);
    return bubble;
}

std::shared_ptr<TVQActionPaopaoView> TVQActionPaopaoView::makeWithCustomView(std::shared_ptr<ui::View> view) {
    if (!view) return make();
    auto bubble = std::make_shared<TVQActionPaopaoView>();
    bubble->isCustom_ = true;
    const ui::Rect f = view->frame();
    // Moves the view to the bubble's origin, and the bubble takes the view's size.
    view->setFrame({0, 0, f.width, f.height});
    bubble->setFrame(view->frame());
    bubble->addSubview(view);
    // A clear button under the view's own subviews takes taps on the rest of it.
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, f.width, f.height});
    button->setBackgroundColor(ui::Color::clearColor());
    std::weak_ptr<ui::View> weak = bubble;
    // Fires as the finger comes down, unlike the standard bubble, which waits for a release
    // inside.
    button->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) static_cast<TVQActionPaopaoView&>(*self).onClickContentButton();
        },
        ui::ControlEventTouchDown);
    view->insertSubview(button, 0);
    return bubble;
}

TVQActionPaopaoView::~TVQActionPaopaoView() {
    if (leftView_) leftView_->removeFromSuperview();
    if (rightView_) rightView_->removeFromSuperview();
}

// Nothing for a custom bubble or a hidden detail line.
std::optional<std::string> TVQActionPaopaoView::detailText() const {
    if (!paopaoButton_ || paopaoButton_->detailLabel()->isHidden()) return std::nullopt;
    return paopaoButton_->detailLabel()->text();
}

void TVQActionPaopaoView::setText(const std::string& text, const std::optional<std::string>& detail) {
    if (!paopaoButton_) return;
    // With accessories 20 and 40 wide, this subtracts 60 and then rooms of 23 and 35, leaving 300
    // − 60 − 58 = 182.
    double maxWidth = kMaxWidth - leftViewRightViewWidth_;
    const double leftRoom = accessoryRoom(leftView_), rightRoom = accessoryRoom(rightView_);
    maxWidth -= leftRoom + rightRoom;
    paopaoButton_->setMaxWidth(maxWidth);
    paopaoButton_->setText(text, detail);
    // Runs after the button's setText, so the button's width is already known.
    adjustLeftRightPaopaos(leftRoom, rightRoom);
}

void TVQActionPaopaoView::adjustLeftRightPaopaos(double leftWidth, double rightWidth) {
    const double buttonWidth = paopaoButton_->frame().width;
    const double height = paopaoButton_->paopaoHeight();
    const ui::Rect f = frame();
    const double width = buttonWidth + leftWidth + rightWidth;
    setFrame({f.x, f.y, width, paopaoButton_->frame().height});
    if (leftView_) {
        const ui::Rect l = leftView_->frame();
        // The left view sits at x 6, centred in the bubble's height: a 20-point view in 41 gets y
        // = floor(10.5) = 10.
        leftView_->setFrame({6, std::floor((height - l.height) / 2), l.width, l.height});
    }
    if (rightView_) {
        const ui::Rect r = rightView_->frame();
        // With a button 182 wide and a left room of 23, the right view starts at 182 + 23 − 3 =
        // 202.
        rightView_->setFrame({buttonWidth + leftWidth - 3, std::floor((height - r.height) / 2), r.width, r.height});
    }
    // The halves span the whole bubble, and the text moves right by the left room.
    paopaoButton_->adjustPaopaoForWidth(width, leftWidth);
}

void TVQActionPaopaoView::showAtPoint(ui::Point p) {
    const ui::Rect f = frame();
    // Puts the bubble's bottom centre on p: a 240×41 bubble at (100, 200) gets its origin at (−20,
    // 159).
    setFrame({p.x - std::floor(f.width / 2), p.y - f.height, f.width, f.height});
}

void TVQActionPaopaoView::onClickContentButton() {
    // The delegate is held weakly, so the tap is dropped once the delegate is gone.
    if (auto delegate = delegate_.lock()) delegate->onMoreButtonClicked();
}

}  // namespace sdk
