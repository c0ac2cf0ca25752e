/*
 * Table row view that creates its text label, detail label and image view inside content_ on first
 * use, and lays them out by style_. Selection and highlight both feed refreshSelection, which
 * shows or removes a selected background under content_ and tints the labels for the Blue style.
 * TableView drives setSelected, setHighlighted and setSeparator. layoutSubviews shrinks content_
 * to make room for an accessory, and draw strokes the built-in checkmark or chevron.
 */
#include "ui/TableViewCell.h"

#include "ui/Context.h"

namespace ui {

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::whiteColor());
    content_ = View::make(bounds());
    // Autoresizing keeps content_ at the cell's size, and layoutSubviews then narrows it when
    // there is an accessory.
    content_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(content_);
}

Label& TableViewCell::textLabel() {
    if (!text_) {
        text_ = std::make_shared<Label>();
        // Subtitle style uses a larger title and a small detail font; the other styles use 17 for
        // both.
        text_->setFont(Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 18 : 17));
        content_->addSubview(text_);
        setNeedsLayout();
    }
    return *text_;
}

Label& TableViewCell::detailTextLabel() {
    if (!detail_) {
        detail_ = std::make_shared<Label>();
        detail_->setFont(Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 12 : 17));
        detail_->setTextColor(style_ == TableViewCellStyle::Value1 ? Color::withRGB255(142, 142, 147)
                                                                   : Color::blackColor());
        if (style_ == TableViewCellStyle::Value1) detail_->setTextAlignment(TextAlignment::Right);
        content_->addSubview(detail_);
        setNeedsLayout();
    }
    return *detail_;
}

ImageView& TableViewCell::imageView() {
    if (!image_) {
        image_ = std::make_shared<ImageView>();
        // Index 0 keeps the image behind any labels already in content_.
        content_->insertSubview(image_, 0);
        setNeedsLayout();
    }
    return *image_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (background_) background_->removeFromSuperview();
    background_ = std::move(view);
    // Background views go at index 0, beneath the selected background and content_.
    if (background_) insertSubview(background_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackground_) selectedBackground_->removeFromSuperview();
    selectedBackground_ = std::move(view);
    refreshSelection();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    refreshSelection();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    refreshSelection();
}

void TableViewCell::refreshSelection() {
    // SelectionStyle None suppresses every visual change, even while the cell is selected.
    const bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    // A default gray view is created on first need, so passing nullptr to
    // setSelectedBackgroundView falls back to it the next time the cell lights up.
    if (lit && !selectedBackground_) {
        selectedBackground_ = View::make();
        selectedBackground_->setBackgroundColor(Color::withWhite(217 / 255.0));
    }
    if (selectedBackground_) {
        if (lit && selectedBackground_->superview() != this) {
            // Placed just below content_ so it covers the background view but not the labels.
            insertSubviewBelow(selectedBackground_, content_.get());
            selectedBackground_->setFrame(bounds());
        }
        if (!lit) selectedBackground_->removeFromSuperview();
    }
    if (text_) text_->setHighlighted(lit && selectionStyle_ == TableViewCellSelectionStyle::Blue);
    if (detail_) detail_->setHighlighted(lit && selectionStyle_ == TableViewCellSelectionStyle::Blue);
    setNeedsDisplay();
}

void TableViewCell::setSeparator(bool visible, const Color& color, const EdgeInsets& inset) {
    separatorInset_ = inset;
    if (!visible) {
        if (separator_) separator_->removeFromSuperview();
        return;
    }
    if (!separator_) separator_ = View::make();
    separator_->setBackgroundColor(color);
    if (separator_->superview() != this) addSubview(separator_);
    // Raised above any accessory or background views added after it.
    bringSubviewToFront(separator_.get());
    setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
    const Rect b = bounds();
    const bool hasAccessory = accessoryView_ || accessoryType_ != TableViewCellAccessoryType::None;
    // A custom accessory view reserves its width plus 15, a built-in accessory type a fixed 33,
    // and no accessory 0.
    const double accessoryWidth = accessoryView_ ? accessoryView_->frame().width + 15 : hasAccessory ? 33 : 0;
    content_->setFrame({0, 0, b.width - accessoryWidth, b.height});
    if (accessoryView_) {
        const Rect f = accessoryView_->frame();
        accessoryView_->setFrame({b.width - 15 - f.width, (b.height - f.height) / 2, f.width, f.height});
    }
    if (background_) background_->setFrame(b);
    if (selectedBackground_) selectedBackground_->setFrame(b);
    // The separator is a half-point line along the bottom edge, inset from both sides.
    if (separator_) separator_->setFrame({separatorInset_.left, b.height - 0.5, b.width - separatorInset_.left - separatorInset_.right, 0.5});

    const Rect c = content_->bounds();
    double x = 15;
    if (image_ && image_->image()) {
        const Size s = image_->image()->size();
        image_->setFrame({15, (c.height - s.height) / 2, s.width, s.height});
        // Example: a 29-wide image puts the text at x 59, so in a 320-wide content view the labels
        // get 320 - 59 - 15 = 246.
        x = 15 + s.width + 15;
    }
    const double width = c.width - x - 15;
    const bool hasDetail = detail_ && !detail_->text().empty();
    switch (style_) {
        case TableViewCellStyle::Subtitle:
            // Stacking needs a detail label with text; otherwise Subtitle falls through to Default
            // and the title fills the full height.
            if (text_ && hasDetail) {
                const double th = text_->sizeThatFits({width, 0}).height;
                const double dh = detail_->sizeThatFits({width, 0}).height;
                // The title and detail are centered vertically as one block.
                const double top = (c.height - th - dh) / 2;
                text_->setFrame({x, top, width, th});
                detail_->setFrame({x, top + th, width, dh});
                break;
            }
            [[fallthrough]];
        case TableViewCellStyle::Default:
            if (text_) text_->setFrame({x, 0, width, c.height});
            break;
        case TableViewCellStyle::Value1:
        case TableViewCellStyle::Value2:
            // Value1 and Value2 split the width evenly between title and detail.
            if (text_) text_->setFrame({x, 0, width / 2, c.height});
            if (detail_) detail_->setFrame({x + width / 2, 0, width / 2, c.height});
            break;
    }
}

void TableViewCell::draw(Context& context, const Rect&) {
    // A custom accessory view draws itself, so only built-in types are stroked here, centered 20
    // points from the right edge.
    if (accessoryView_ || accessoryType_ == TableViewCellAccessoryType::None) return;
    const Rect b = bounds();
    const double cx = b.width - 20, cy = b.height / 2;
    context.setStrokeColor(accessoryType_ == TableViewCellAccessoryType::Checkmark ? Color::withRGB(0, 122 / 255.0, 1)
                                                                                   : Color::withRGB255(199, 199, 204));
    context.setLineWidth(2);
    context.beginPath();
    if (accessoryType_ == TableViewCellAccessoryType::Checkmark) {
        context.moveTo({cx - 6, cy});
        context.lineTo({cx - 2, cy + 4});
        context.lineTo({cx + 6, cy - 5});
    } else {
        context.moveTo({cx - 3, cy - 6});
        context.lineTo({cx + 3, cy});
        context.lineTo({cx - 3, cy + 6});
    }
    context.strokePath();
}

}  // namespace ui
