/*
 * Lays out a white panel with a 30-high image header, a centered white title over it, and a table
 * filling the rest from y 30 down. type_ keeps the list kind the caller passed.
 */
#include "footprint/MapSourceListView.h"

#include "ui/ImageView.h"

namespace footprint {

MapSourceListView::MapSourceListView(const ui::Rect& frame, int32_t type, const std::string& title)
    : ui::View(frame), type_(type) {
    const double w = frame.width, h = frame.height;
    setBackgroundColor(ui::Color::whiteColor());
    auto header = std::make_shared<ui::ImageView>(ui::Rect{0, 0, w, 30});
    header->setImage(ui::Image::named("菜单栏选中@2x.png"));
    addSubview(header);
    title_ = std::make_shared<ui::Label>(ui::Rect{0, 0, w, 30});
    title_->setText(title);
    title_->setTextColor(ui::Color::whiteColor());
    title_->setTextAlignment(ui::TextAlignment::Center);
    title_->setBackgroundColor(ui::Color::clearColor());
    addSubview(title_);
    sourceTab_ = std::make_shared<ui::TableView>(ui::Rect{0, 30, w, h - 30});
    addSubview(sourceTab_);
}

}  // namespace footprint
