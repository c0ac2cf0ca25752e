/*
 * Builds a table cell for one tree item: a thin separator, a tap area for the icon, a non-editable
 * title field indented by depth, and a count label used as the accessory view. setLevel lays out
 * the tap area and the indent from treeItem_. A tap on that area is forwarded, with the item, to
 * the weakly held delegate.
 */
#include "shell/widgets/TreeTableViewCell.h"

#include <foundation/Log.h>

#include "ui/Screen.h"

namespace shell {

TreeTableViewCell::TreeTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    const ui::Rect cell = frame();
    // Its y comes from the frame at construction and sits 19.5 points below that frame's height; a
    // 44-point frame puts it at 63.5.
    auto separator = std::make_shared<ui::Label>(ui::Rect{0, cell.height - 0.5 + 20, cell.width, 0.5});
    separator->setBackgroundColor(ui::Color::withRGB(0.7647, 0.7647, 0.7647));
    contentView().addSubview(separator);

    iconButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 0, 65}, ui::ButtonType::Custom);
    iconButton_->setAdjustsImageWhenHighlighted(false);
    iconButton_->addTarget([this](ui::Control&) { iconButtonAction(); }, ui::ControlEventTouchUpInside);
    contentView().addSubview(iconButton_);

    titleTextField_ = std::make_shared<ui::TextField>(ui::Rect{0, 17, 0, 0});
    titleTextField_->setFont(ui::Font::named("HelveticaNeue", 24));
    titleTextField_->setTextColor(ui::Color::withRGB(0.554, 0.357, 0.325));
    titleTextField_->layer().setShadowColor(ui::Color::withWhite(1, 0.5));
    titleTextField_->layer().setShadowOffset({0, 1});
    titleTextField_->layer().setShadowOpacity(1);
    titleTextField_->layer().setShadowRadius(0);
    // Touches fall through to the cell; the field only displays text.
    titleTextField_->setUserInteractionEnabled(false);
    titleTextField_->setBackgroundColor(ui::Color::clearColor());
    titleTextField_->sizeToFit();
    // Keeps the fitted size but puts the origin back at (0, 17).
    titleTextField_->setFrame({0, 17, titleTextField_->frame().width, titleTextField_->frame().height});
    contentView().addSubview(titleTextField_);

    const double screenWidth = ui::Screen::main().bounds().width;
    countLabel_ = std::make_shared<ui::Label>(ui::Rect{screenWidth - 150, 28, 47, 28});
    countLabel_->setTextAlignment(ui::TextAlignment::Center);
    countLabel_->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    countLabel_->setFont(ui::Font::named("HelveticaNeue-Bold", 12));
    countLabel_->setTextColor(ui::Color::withRGB(0.608, 0.376, 0.251));
    countLabel_->setShadowColor(ui::Color::withWhite(1, 0.35));
    countLabel_->setShadowOffset({0, 1});
    countLabel_->setBackgroundColor(ui::Color::clearColor());
    setAccessoryView(countLabel_);
    countLabel_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleBottomMargin);

    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setClipsToBounds(true);
}

void TreeTableViewCell::setLevel(int64_t level) {
    // With no item, or an item without subitems, the tap area gets kLeafTapWidth; items with
    // subitems get zero width.
    const bool leaf = !treeItem_ || treeItem_->numberOfSubitems() == 0;
    const ui::Rect button = iconButton_->frame();
    iconButton_->setFrame({0, button.y, leaf ? kLeafTapWidth : 0, button.height});
    const ui::Rect title = titleTextField_->frame();
    // The indent is 10 plus 20 per level, so level 2 starts the title at 50.
    titleTextField_->setFrame({10 + double(level) * 20, title.y, title.width, title.height});
}

void TreeTableViewCell::iconButtonAction() {
    foundation::log::debug("iconButtonAction:");
    if (auto delegate = delegate_.lock()) delegate->didTapIconWithTreeItem(*this, treeItem_);
}

}  // namespace shell
